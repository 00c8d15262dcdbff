// Tests of the window's listeners: drops, the close request and the context menu.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { listenForCloseRequest, listenForDrops, suppressContextMenu } from "./listeners.ts";

const ws = () => useWorkspaceStore.getState();
const settle = () => new Promise((r) => setTimeout(r, 0));

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  let next = 0;
  bridge = installBridge((cmd, args) => {
    if (cmd === "open_document") return docInfo(next++, args.path as string);
    if (cmd === "recent_add") return [];
    return null;
  });
});
afterEach(removeBridge);

describe("drops", () => {
  it("follow the drag and open every dropped file at once, in order", async () => {
    const dragging = vi.fn();
    const stop = listenForDrops(dragging);
    await settle();
    bridge.emit("shell://drag-enter", { paths: ["/a.json"], position: { x: 1, y: 1 } });
    bridge.emit("shell://drag-leave", null);
    bridge.emit("shell://drag-over", { position: { x: 2, y: 2 } });
    bridge.emit("shell://drag-drop", { paths: ["/a.json", "/b.json", "/c.json"] });
    expect(dragging.mock.calls).toEqual([[true], [false], [true], [false]]);
    // All three opens are sent before any answer is in.
    expect(bridge.commands()).toEqual(["open_document", "open_document", "open_document"]);
    await vi.waitFor(() => expect(ws().tabs).toHaveLength(3));
    expect(ws().tabs.map((t) => t.name)).toEqual(["a.json", "b.json", "c.json"]);
    expect(ws().activeTab()?.name).toBe("c.json");

    stop();
    await settle();
    bridge.emit("shell://drag-drop", { paths: ["/d.json"] });
    expect(bridge.commands().filter((c) => c === "open_document")).toHaveLength(3);
  });

  it("a registration that completes after the stop is removed at once", async () => {
    const stop = listenForDrops(() => {});
    stop();
    await settle();
    bridge.emit("shell://drag-drop", { paths: ["/a.json"] });
    expect(bridge.commands()).toEqual([]);
  });
});

describe("the close request", () => {
  const destroyed = () => bridge.calls.some((c) => c.cmd === "shell:window.destroy");

  it("with pasted text asks first and keeps the window", async () => {
    ws().openTab(docInfo(1, "pasted-1.json"), "{}");
    listenForCloseRequest();
    await settle();
    bridge.emit("shell://close-requested", null);
    await settle();
    expect(ws().quitting).toBe(true);
    expect(destroyed()).toBe(false);
  });

  it("without pasted text lets the window go", async () => {
    ws().openTab(docInfo(1, "/a.json"));
    listenForCloseRequest();
    await settle();
    bridge.emit("shell://close-requested", null);
    await vi.waitFor(() => expect(destroyed()).toBe(true));
    expect(ws().quitting).toBe(false);
  });
});

describe("the web view's context menu", () => {
  it.each([
    ["<div>text</div>", true],
    ["<input>", false],
    ["<textarea></textarea>", false],
    ['<div contenteditable="true"><span>x</span></div>', false],
  ])("on %s is suppressed: %s", (html, suppressed) => {
    const stop = suppressContextMenu();
    document.body.innerHTML = html;
    const target = document.body.querySelector("span") ?? document.body.firstElementChild!;
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(suppressed);
    stop();
  });
});

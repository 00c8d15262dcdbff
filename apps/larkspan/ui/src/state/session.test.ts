// Tests of the session: what is stored, and autosave.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { AUTOSAVE_DELAY_MS, sessionOf, startSessionAutosave } from "./session.ts";
import { resetStores } from "./testStores.ts";
import { useWorkspaceStore } from "./workspace.ts";

const ws = () => useWorkspaceStore.getState();

let bridge: FakeBridge;
beforeEach(() => resetStores());
afterEach(() => {
  removeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("sessionOf", () => {
  it("leaves pasted tabs out of the paths but names an active pasted tab", () => {
    ws().openTab(docInfo(1, "/a.json"));
    ws().openTab(docInfo(2, "pasted-1.json"), "{}");
    ws().openTab(docInfo(3, "/b.json"));
    ws().setActive(2);
    expect(sessionOf(ws())).toEqual({ paths: ["/a.json", "/b.json"], active: "pasted-1.json" });
    expect(sessionOf({ tabs: [], activeId: null })).toEqual({ paths: [], active: null });
  });
});

describe("autosave", () => {
  it("stores once, 300 ms after the last of quick changes", () => {
    vi.useFakeTimers();
    bridge = installBridge();
    const stop = startSessionAutosave();
    ws().openTab(docInfo(1, "/a.json"));
    vi.advanceTimersByTime(200);
    ws().openTab(docInfo(2, "/b.json"));
    vi.advanceTimersByTime(200);
    ws().openTab(docInfo(3, "/c.json"));
    ws().toggleHelp(true); // neither the tabs nor the active tab: no new timer
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    expect(bridge.commands()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(bridge.calls).toEqual([
      {
        cmd: "session_save",
        args: { value: { paths: ["/a.json", "/b.json", "/c.json"], active: "/c.json" } },
      },
    ]);
    stop();
    ws().closeTab(3);
    vi.advanceTimersByTime(1000);
    expect(bridge.commands()).toEqual(["session_save", "close_document"]);
  });
  it("stores nothing before the restore has ended, then what changed meanwhile", async () => {
    vi.useFakeTimers();
    bridge = installBridge();
    let finish = () => {};
    const restored = new Promise<void>((resolve) => (finish = resolve));
    const stop = startSessionAutosave(restored);
    ws().openTab(docInfo(1, "/a.json"));
    vi.advanceTimersByTime(5 * AUTOSAVE_DELAY_MS);
    ws().openTab(docInfo(2, "/b.json"));
    vi.advanceTimersByTime(5 * AUTOSAVE_DELAY_MS);
    expect(bridge.commands()).toEqual([]);
    finish();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(bridge.calls).toEqual([
      {
        cmd: "session_save",
        args: { value: { paths: ["/a.json", "/b.json"], active: "/b.json" } },
      },
    ]);
    stop();
  });

  it("stores nothing after a restore that changed nothing, nor once stopped", async () => {
    vi.useFakeTimers();
    bridge = installBridge();
    const first = startSessionAutosave(Promise.reject(new Error("restore failed")));
    await vi.advanceTimersByTimeAsync(5 * AUTOSAVE_DELAY_MS);
    first();
    let finish = () => {};
    const stop = startSessionAutosave(new Promise<void>((resolve) => (finish = resolve)));
    ws().openTab(docInfo(1, "/a.json"));
    stop();
    finish();
    await vi.advanceTimersByTimeAsync(5 * AUTOSAVE_DELAY_MS);
    expect(bridge.commands()).toEqual([]);
  });
});

// Tests of the page's keyboard shortcuts.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { docInfo, installBridge, removeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { handleGlobalKey } from "./shortcuts.ts";

const ws = () => useWorkspaceStore.getState();

function press(init: KeyboardEventInit, target: Element = document.body) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  if (target instanceof HTMLElement) target.focus();
  handleGlobalKey(event);
  return event.defaultPrevented;
}

function field(html: string) {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.append(host);
  return host.firstElementChild as HTMLElement;
}

beforeEach(() => {
  resetStores();
  installBridge();
  document.body.innerHTML = "";
});
afterEach(removeBridge);

describe("the ? key", () => {
  it.each([
    ["the page", null, true],
    ["a button", "<button>b</button>", true],
    ["a check box", '<input type="checkbox">', true],
    ["a one-line field", '<input type="text">', false],
    ["a search field", '<input type="search">', false],
    ["a multi-line field", "<textarea></textarea>", false],
    ["an editable element", '<div contenteditable="true" tabindex="0"></div>', false],
  ])("in %s opens the shortcuts: %s", (_where, html, opens) => {
    const target = html ? field(html) : document.body;
    if (html?.includes("contenteditable")) {
      // jsdom has no isContentEditable; the page's engine does.
      Object.defineProperty(target, "isContentEditable", { value: true });
    }
    expect(press({ key: "?" }, target)).toBe(opens);
    expect(ws().helpOpen).toBe(opens);
  });
});

describe("command keys", () => {
  it("need an active tab, except the open key", () => {
    for (const key of ["f", "w", "D"]) {
      expect(press({ key, ctrlKey: true, shiftKey: key === "D" })).toBe(false);
    }
    expect(press({ key: "o", metaKey: true })).toBe(true);
  });

  it("search, close and diff act on the active tab, also from a field", () => {
    ws().openTab(docInfo(1, "/a.json"));
    ws().openTab(docInfo(2, "pasted-1.json"), "{}");
    const area = field("<textarea></textarea>");
    expect(press({ key: "F", ctrlKey: true, shiftKey: true }, area)).toBe(true);
    expect(ws().searchOpen).toBe(true);
    expect(press({ key: "D", metaKey: true, shiftKey: true }, area)).toBe(true);
    expect(ws().activeTab()?.viewMode).toBe("diff");
    expect(press({ key: "Escape" })).toBe(false);
    expect(ws().searchOpen).toBe(false);
    expect(press({ key: "w", ctrlKey: true }, area)).toBe(true);
    expect(ws().closingTab).toBe(2); // pasted text: asked first
  });
});

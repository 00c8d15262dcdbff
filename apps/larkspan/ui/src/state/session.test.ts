// Tests of the session: what is stored, autosave, and restoring it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { AUTOSAVE_DELAY_MS, restoreSession, sessionOf, startSessionAutosave } from "./session.ts";
import { resetStores } from "./testStores.ts";
import { useWorkspaceStore } from "./workspace.ts";

const ws = () => useWorkspaceStore.getState();

/** Answers opens of the files in `present` with fresh ids; others fail as a missing file does. */
function files(present: string[], stored: unknown) {
  let next = 0;
  return (cmd: string, args: Record<string, unknown>) => {
    if (cmd === "session_load") return stored;
    if (cmd === "open_document") {
      if (!present.includes(args.path as string)) throw new Error("No such file or directory");
      return docInfo(next++, args.path as string);
    }
    if (cmd === "recent_add") return [];
    return null;
  };
}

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

describe("restoreSession", () => {
  it("opens the stored files in order, skips a missing one and activates the stored tab", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge = installBridge(
      files(["/a.json", "/c.json"], {
        paths: ["/a.json", "/gone.json", "/c.json"],
        active: "/a.json",
      }),
    );
    await restoreSession();
    expect(ws().tabs.map((t) => t.path)).toEqual(["/a.json", "/c.json"]);
    expect(ws().activeTab()?.path).toBe("/a.json");
    expect(bridge.commands()).toEqual([
      "session_load",
      "open_document",
      "recent_add",
      "open_document",
      "open_document",
      "recent_add",
    ]);
    // A silent open: no message box.
    expect(bridge.calls.some((c) => c.cmd === "shell:dialog.message")).toBe(false);
  });

  it.each([
    ["no stored session", null],
    ["no paths", { active: "/a.json" }],
    ["empty paths", { paths: [], active: null }],
  ])("opens nothing with %s", async (_name, stored) => {
    bridge = installBridge(files(["/a.json"], stored));
    await restoreSession();
    expect(bridge.commands()).toEqual(["session_load"]);
  });

  it("leaves the last opened tab active when the stored active path is not open", async () => {
    bridge = installBridge(
      files(["/a.json", "/b.json"], { paths: ["/a.json", "/b.json"], active: "x" }),
    );
    await restoreSession();
    expect(ws().activeTab()?.path).toBe("/b.json");
  });
});

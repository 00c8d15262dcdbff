// Tests of restoring the stored session.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { restoreSession } from "./restore.ts";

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
  vi.restoreAllMocks();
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
    // The stored active file first, the others in order, then the recent files in order.
    expect(bridge.calls.map((c) => [c.cmd, c.args.path])).toEqual([
      ["session_load", undefined],
      ["open_document", "/a.json"],
      ["open_document", "/gone.json"],
      ["open_document", "/c.json"],
      ["recent_add", "/a.json"],
      ["recent_add", "/c.json"],
    ]);
    // A silent open: no message box.
    expect(bridge.calls.some((c) => c.cmd === "shell:dialog.message")).toBe(false);
  });

  it("opens the stored tab's file first, then puts every tab in at once", async () => {
    const paths = Array.from({ length: 12 }, (_, k) => `/d/${k}.json`);
    bridge = installBridge(files(paths, { paths, active: paths[7] }));
    // Each change of the tab list or the active tab: the names, the active one starred.
    const changes: string[][] = [];
    const stop = useWorkspaceStore.subscribe((s, p) => {
      if (s.tabs === p.tabs && s.activeId === p.activeId) return;
      changes.push(s.tabs.map((t) => (t.docId === s.activeId ? `${t.name}*` : t.name)));
    });
    await restoreSession();
    stop();
    const asked = (cmd: string) =>
      bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args.path);
    expect(asked("open_document")).toEqual([paths[7], ...paths.filter((_, k) => k !== 7)]);
    expect(changes).toEqual([
      ["7.json*"],
      paths.map((_, k) => (k === 7 ? "7.json*" : `${k}.json`)),
    ]);
    expect(asked("recent_add")).toEqual(paths);
  });

  it("gives a file stored under two names one tab and closes its second document", async () => {
    let next = 0;
    bridge = installBridge((cmd, args) => {
      if (cmd === "session_load")
        return { paths: ["/a.json", "/link.json", "/b.json"], active: null };
      if (cmd === "open_document")
        return docInfo(next++, args.path === "/link.json" ? "/a.json" : (args.path as string));
      return cmd === "recent_add" ? [] : null;
    });
    await restoreSession();
    expect(ws().tabs.map((t) => [t.docId, t.path])).toEqual([
      [1, "/a.json"],
      [0, "/b.json"],
    ]);
    expect(ws().activeTab()?.path).toBe("/b.json");
    expect(bridge.calls.filter((c) => c.cmd === "close_document")).toEqual([
      { cmd: "close_document", args: { id: 2 } },
    ]);
  });

  it("leaves the first tab closed when the user closes it while the others open", async () => {
    const open = files(["/a.json", "/b.json"], {
      paths: ["/a.json", "/b.json"],
      active: "/a.json",
    });
    bridge = installBridge((cmd, args) => {
      // The stored tab, drawn first, is closed before the second file's open answers.
      if (cmd === "open_document" && args.path === "/b.json") ws().closeTab(ws().tabs[0].docId);
      return open(cmd, args);
    });
    await restoreSession();
    expect(ws().tabs.map((t) => [t.docId, t.path])).toEqual([[1, "/b.json"]]);
    expect(ws().activeTab()?.path).toBe("/b.json");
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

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

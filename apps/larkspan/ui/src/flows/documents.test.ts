// Tests of the document flows: opening by dialog, by path, pasted text, and saving as.
import { render } from "@testing-library/react";
import { createElement, useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { exportQuery, getTreeWindow } from "../native/commands.ts";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import {
  distinctName,
  documentChanged,
  openPasted,
  openPath,
  openWithDialog,
  reloadTab,
  saveAs,
} from "./documents.ts";
import { saveWithDialog } from "./copyAndSave.ts";

const ws = () => useWorkspaceStore.getState();
const names = () => ws().tabs.map((t) => t.name);

interface Native {
  chosen?: string[] | string | null;
  savePath?: string | null;
  failOpen?: string;
  failSave?: boolean;
  failText?: boolean;
}

function nativeSide(native: Native) {
  let next = 0;
  return (cmd: string, args: Record<string, unknown>) => {
    switch (cmd) {
      case "shell:dialog.open":
        return native.chosen ?? null;
      case "shell:dialog.save":
        return native.savePath ?? null;
      case "open_document":
        if (args.path === native.failOpen) throw new Error("No such file or directory");
        return docInfo(next++, args.path as string);
      case "open_text":
        if (native.failText) throw new Error("out of memory");
        return docInfo(next++, args.name as string);
      case "save_text":
        if (native.failSave) throw new Error("Permission denied");
        return null;
      case "recent_add":
        return [{ path: args.path, name: "x", pinned: false, opened_at: 1 }];
      default:
        return null;
    }
  };
}

const alerts = () =>
  bridge.calls.filter((c) => c.cmd === "shell:dialog.message").map((c) => c.args.message);

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  removeBridge();
  vi.restoreAllMocks();
});

describe("openWithDialog", () => {
  it("opens every chosen file in order; the last one is active", async () => {
    bridge = installBridge(nativeSide({ chosen: ["/c.json", "/a.json", "/b.json"] }));
    await openWithDialog();
    expect(names()).toEqual(["c.json", "a.json", "b.json"]);
    expect(ws().activeTab()?.name).toBe("b.json");
    const open = bridge.calls.find((c) => c.cmd === "shell:dialog.open");
    expect(open?.args).toEqual({
      multiple: true,
      filters: [
        { name: "JSON", extensions: ["json", "jsonl", "ndjson"] },
        { name: "All files", extensions: ["*"] },
      ],
    });
  });

  it.each([null, []])("changes nothing when the dialog answers %j", async (chosen) => {
    bridge = installBridge(nativeSide({ chosen }));
    await openWithDialog();
    expect(ws().tabs).toEqual([]);
    expect(bridge.commands()).toEqual([]);
  });
});

describe("openPath", () => {
  it("adds the file to the recent list, also when its tab is already open", async () => {
    bridge = installBridge(nativeSide({}));
    await openPath("/a.json");
    await openPath("/b.json");
    await openPath("/a.json");
    expect(names()).toEqual(["a.json", "b.json"]);
    expect(ws().activeTab()?.docId).toBe(0);
    // The second document of the same file is closed again, so the first one keeps the events.
    expect(bridge.commands().slice(-3)).toEqual(["open_document", "close_document", "recent_add"]);
    expect(bridge.calls.find((c) => c.cmd === "close_document")?.args).toEqual({ id: 2 });
    expect(ws().recent.map((e) => e.path)).toEqual(["/a.json"]);
  });

  it("lets the new tab's view ask for its rows before the recent-files list is written", async () => {
    bridge = installBridge(nativeSide({}));
    // A view that asks for rows when it is first drawn, drawn by React from the store.
    function View() {
      const id = useWorkspaceStore((s) => s.activeId);
      useEffect(() => {
        if (id !== null) getTreeWindow(id, 0, 200).catch(() => {});
      }, [id]);
      return null;
    }
    render(createElement(View));
    await openPath("/a.json");
    expect(bridge.commands()).toEqual(["open_document", "get_tree_window", "recent_add"]);
  });

  it.each([
    [false, ["Could not open /gone.json\n\nNo such file or directory"]],
    [true, []],
  ])("reports a failed open (silent: %s) and changes nothing", async (silent, shown) => {
    bridge = installBridge(nativeSide({ failOpen: "/gone.json" }));
    await openPath("/gone.json", silent);
    expect(ws().tabs).toEqual([]);
    expect(alerts()).toEqual(shown);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to open /gone.json:",
      "No such file or directory",
    );
    expect(bridge.commands()).toEqual(["open_document"]);
  });
});

describe("openPasted", () => {
  it("names unnamed texts by a running number that also counts failures", async () => {
    const native: Native = {};
    bridge = installBridge(nativeSide(native));
    await openPasted("[1]");
    await openPasted("[2]", "  named.jsonl ");
    native.failText = true;
    await openPasted("[3]");
    native.failText = false;
    await openPasted("[4]", "   ");
    const [first, named, , fourth] = bridge.calls
      .filter((c) => c.cmd === "open_text")
      .map((c) => c.args.name as string);
    const n = Number(/pasted-(\d+)/.exec(first)?.[1]);
    expect(named).toBe("named.jsonl");
    expect(fourth).toBe(`pasted-${n + 3}.json`);
    expect(names()).toEqual([first, "named.jsonl", fourth]);
    expect(ws().tabs.every((t) => t.scratch && !t.watching)).toBe(true);
    expect(alerts()).toEqual(["Could not open pasted JSON\n\nout of memory"]);
    expect(bridge.commands()).not.toContain("recent_add");
  });
  it("opens a text under a name a tab has as a tab of its own, under a distinct name", async () => {
    bridge = installBridge(nativeSide({}));
    ws().openTab(docInfo(90, "/d/data.jsonl"));
    // Two at once, the first still opening while the second picks its name.
    await Promise.all([openPasted("{}", "data.jsonl"), openPasted("[]", "data.jsonl")]);
    await openPasted("1", "data.jsonl");
    await openPasted("2", "/d/data.jsonl");
    expect(ws().tabs.map((t) => [t.path, t.scratchText])).toEqual([
      ["/d/data.jsonl", ""],
      ["data.jsonl", "{}"],
      ["data (2).jsonl", "[]"],
      ["data (3).jsonl", "1"],
      ["/d/data (2).jsonl", "2"],
    ]);
    expect(bridge.commands()).not.toContain("close_document");
  });

  it("closes a document that found its name taken meanwhile and opens the text again", async () => {
    let first = true;
    bridge = installBridge((cmd, args) => {
      if (cmd !== "open_text") return null;
      // A file of that very path opened while the text was being opened.
      if (first) ws().openTab(docInfo(70, "/d/x.json"));
      first = false;
      return docInfo(71 + bridge.calls.length, args.name as string);
    });
    await openPasted("[5]", "/d/x.json");
    const closed = bridge.calls.filter((c) => c.cmd === "close_document").map((c) => c.args.id);
    const opened = bridge.calls.filter((c) => c.cmd === "open_text").map((c) => c.args.name);
    expect(opened).toEqual(["/d/x.json", "/d/x (2).json"]);
    expect(closed).toHaveLength(1);
    expect(ws().tabs.map((t) => t.path)).toEqual(["/d/x.json", "/d/x (2).json"]);
    expect(ws().tabs.map((t) => t.docId)).not.toContain(closed[0]);
  });
});

describe("distinctName", () => {
  it.each([
    ["data.jsonl", ["data.jsonl"], "data (2).jsonl"],
    ["data.jsonl", ["data.jsonl", "data (2).jsonl"], "data (3).jsonl"],
    ["free.json", ["data.json"], "free.json"],
    ["notes", ["notes"], "notes (2)"],
    [".env", [".env"], ".env (2)"],
    ["a.b/c", ["a.b/c"], "a.b/c (2)"],
    ["/x.y/a.tar.gz", ["/x.y/a.tar.gz"], "/x.y/a.tar (2).gz"],
  ])("%s among %j is %s", (name, taken, expected) => {
    expect(distinctName(name, (n) => taken.includes(n))).toBe(expected);
  });
});

describe("saveAs", () => {
  beforeEach(() => {
    useWorkspaceStore.getState().openTab(docInfo(50, "pasted-1.json"), "[1]");
  });

  it("replaces the pasted tab by a watched tab of the saved file", async () => {
    bridge = installBridge(nativeSide({ savePath: "/out/saved.json" }));
    expect(await saveAs("[1]", "pasted-1.json", 50)).toBe(true);
    expect(bridge.calls.find((c) => c.cmd === "save_text")?.args).toEqual({
      path: "/out/saved.json",
      contents: "[1]",
    });
    expect(ws().tabs.map((t) => [t.name, t.watching])).toEqual([["saved.json", true]]);
    const dialog = bridge.calls.find((c) => c.cmd === "shell:dialog.save");
    expect(dialog?.args).toEqual({
      defaultPath: "pasted-1.json",
      filters: [{ name: "JSON", extensions: ["json", "jsonl", "ndjson"] }],
    });
  });

  it.each([
    ["a cancelled dialog", { savePath: null }, []],
    [
      "a failed write",
      { savePath: "/ro/x.json", failSave: true },
      ["Could not save file\n\nPermission denied"],
    ],
  ])("answers false after %s and keeps the tab", async (_name, native, shown) => {
    bridge = installBridge(nativeSide(native));
    expect(await saveAs("[1]", "pasted-1.json", 50)).toBe(false);
    expect(names()).toEqual(["pasted-1.json"]);
    expect(alerts()).toEqual(shown);
  });

  it("neither closes nor reopens when asked not to", async () => {
    bridge = installBridge(nativeSide({ savePath: "/out/a.json" }));
    expect(await saveAs("[1]", "pasted-1.json", undefined, false)).toBe(true);
    expect(names()).toEqual(["pasted-1.json"]);
    expect(bridge.commands()).toEqual(["save_text"]);
  });
});

describe("documentChanged", () => {
  it("marks a tab, or reloads it when it reloads by itself; other ids are ignored", async () => {
    bridge = installBridge((cmd, args) =>
      cmd === "reload_document" ? docInfo(args.id as number, "/b.json") : null,
    );
    ws().openTab(docInfo(1, "/a.json"));
    ws().openTab(docInfo(2, "/b.json"));
    ws().setAutoReload(2, true);
    documentChanged(1);
    documentChanged(2);
    documentChanged(7);
    await vi.waitFor(() => expect(ws().tabs[1].rev).toBe(1));
    expect(ws().tabs.map((t) => t.modifiedOnDisk)).toEqual([true, false]);
    expect(bridge.commands()).toEqual(["reload_document"]);
  });

  it.each([false, true])(
    "shows a failed reload (auto-reload: %s) and leaves the tab marked",
    async (auto) => {
      bridge = installBridge((cmd) => {
        if (cmd === "reload_document") throw new Error("No such file or directory (os error 2)");
        return null;
      });
      ws().openTab(docInfo(1, "/d/gone.json"));
      ws().setAutoReload(1, auto);
      if (auto) documentChanged(1);
      else await reloadTab(1);
      await vi.waitFor(() =>
        expect(alerts()).toEqual([
          "Could not reload /d/gone.json\n\nNo such file or directory (os error 2)",
        ]),
      );
      expect(ws().tabs[0]).toMatchObject({ modifiedOnDisk: true, rev: 0 });
    },
  );

  it("says nothing of a failed reload whose tab closed meanwhile", async () => {
    bridge = installBridge((cmd) => {
      if (cmd === "reload_document") {
        ws().closeTab(1);
        throw new Error("gone");
      }
      return null;
    });
    ws().openTab(docInfo(1, "/d/a.json"));
    await reloadTab(1);
    expect(alerts()).toEqual([]);
  });
});

describe("message boxes", () => {
  // A right-to-left override in a file's name: drawn as it is, "inv\u202Eabc.json" reads
  // "invnosj.cba". The native errors repeat the path.
  const PATH = "/d/inv\u202Eabc.json";
  const SHOWN = "/d/inv\uFFFDabc.json";
  const JSON_FILTER = { name: "JSON", extensions: ["json"] };
  const FAILED = (path: string) => `${path}: No such file or directory (os error 2)`;
  const failing = (cmd: string, args: Record<string, unknown>) => {
    if (cmd === "shell:dialog.save") return PATH;
    if (cmd.startsWith("shell:")) return null;
    throw new Error(FAILED((args.path ?? args.name ?? PATH) as string));
  };

  it.each<[string, () => Promise<unknown>, string]>([
    ["a failed open", () => openPath(PATH), `Could not open ${SHOWN}\n\n${FAILED(SHOWN)}`],
    [
      "a failed paste",
      () => openPasted("{", "inv\u202Eabc.json"),
      `Could not open pasted JSON\n\n${FAILED("inv\uFFFDabc.json")}`,
    ],
    [
      "a failed reload",
      async () => {
        ws().openTab(docInfo(1, PATH));
        await reloadTab(1);
      },
      `Could not reload ${SHOWN}\n\n${FAILED(SHOWN)}`,
    ],
    ["a failed save", () => saveAs("[1]", "x.json"), `Could not save file\n\n${FAILED(SHOWN)}`],
    [
      "a failed export",
      () => saveWithDialog("x.json", JSON_FILTER, (path) => exportQuery(1, "$", "json", { path })),
      `Could not save ${SHOWN}\n\n${FAILED(SHOWN)}`,
    ],
  ])("draw the direction controls of %s inertly", async (_, fail, shown) => {
    bridge = installBridge(failing);
    await fail();
    expect(alerts()).toEqual([shown]);
  });
});

// Tests of the workspace store: tab names, opening and closing tabs.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { useSettingsStore } from "./settings.ts";
import { resetStores } from "./testStores.ts";
import { QUERY_HISTORY_LIMIT, baseName, useWorkspaceStore } from "./workspace.ts";

const ws = () => useWorkspaceStore.getState();
const ids = () => ws().tabs.map((t) => t.docId);

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  bridge = installBridge();
});
afterEach(removeBridge);

describe("baseName", () => {
  it.each([
    ["/home/a/data.json", "data.json"],
    ["C:\\Users\\a\\data.json", "data.json"],
    ["mixed/dir\\file.jsonl", "file.jsonl"],
    ["pasted-1.json", "pasted-1.json"],
    ["/home/a/dir/", "/home/a/dir/"],
    ["", ""],
  ])("%s gives %s", (path, name) => expect(baseName(path)).toBe(name));
});

describe("openTab", () => {
  it.each([
    ["a parse error opens raw", docInfo(1, "/a.json", { parseError: true }), "raw", "tree"],
    ["jsonl opens records", docInfo(1, "/a.jsonl", { format: "jsonl" }), "records", "raw"],
    ["ndjson opens records", docInfo(1, "/a.ndjson", { format: "ndjson" }), "records", "tree"],
    ["parsed json opens the default view", docInfo(1, "/a.json"), "raw", "raw"],
    ["parsed json opens tree by default", docInfo(1, "/a.json"), "tree", "tree"],
  ] as const)("%s", (_name, reply, view, defaultView) => {
    useSettingsStore.setState({ defaultView });
    ws().openTab(reply);
    expect(ws().tabs[0].viewMode).toBe(view);
  });

  it("builds a file tab and a pasted tab from the reply", () => {
    useSettingsStore.setState({ autoReload: true });
    ws().openTab(docInfo(4, "/dir/a.json"));
    ws().openTab(docInfo(5, "pasted-1.json"), "[1]");
    const [file, pasted] = ws().tabs;
    expect(file).toMatchObject({
      docId: 4,
      name: "a.json",
      path: "/dir/a.json",
      watching: true,
      scratch: false,
      scratchText: "",
      autoReload: true,
      modifiedOnDisk: false,
      rev: 0,
    });
    expect(pasted).toMatchObject({ watching: false, scratch: true, scratchText: "[1]" });
    expect(ws().activeId).toBe(5);
  });

  it("only activates the tab that already shows the path", () => {
    ws().openTab(docInfo(1, "/a.json"));
    ws().openTab(docInfo(2, "/b.json"));
    ws().openTab(docInfo(3, "/a.json"));
    expect(ids()).toEqual([1, 2]);
    expect(ws().activeId).toBe(1);
  });
});

describe("restoreTabs", () => {
  // Tabs open before, as [id, path], and the replies, as [id, path]: the tabs after, as
  // [id, path], and the active id.
  it.each([
    [
      "adds the tabs in order and activates the stored one",
      [],
      [
        [1, "/a"],
        [2, "/b"],
        [3, "/c"],
      ],
      "/b",
      [
        [1, "/a"],
        [2, "/b"],
        [3, "/c"],
      ],
      2,
    ],
    [
      "activates the last reply's tab when the stored one is not open",
      [],
      [
        [1, "/a"],
        [2, "/b"],
      ],
      "pasted-1.json",
      [
        [1, "/a"],
        [2, "/b"],
      ],
      2,
    ],
    [
      "puts the tab opened ahead in its reply's place",
      [[2, "/b"]],
      [
        [1, "/a"],
        [2, "/b"],
        [3, "/c"],
      ],
      "/b",
      [
        [1, "/a"],
        [2, "/b"],
        [3, "/c"],
      ],
      2,
    ],
    [
      "gives a path opened twice one tab, the first",
      [],
      [
        [1, "/a"],
        [2, "/b"],
        [3, "/a"],
      ],
      null,
      [
        [1, "/a"],
        [2, "/b"],
      ],
      1,
    ],
    [
      "keeps a tab of no reply after the restored ones",
      [[9, "/x"]],
      [
        [1, "/a"],
        [2, "/b"],
      ],
      "/x",
      [
        [1, "/a"],
        [2, "/b"],
        [9, "/x"],
      ],
      9,
    ],
  ] as [
    string,
    [number, string][],
    [number, string][],
    string | null,
    [number, string][],
    number,
  ][])("%s", (_name, before, replies, active, after, activeId) => {
    for (const [id, path] of before) ws().openTab(docInfo(id, path));
    const kept = ws().tabs.slice();
    const changes: unknown[] = [];
    const stop = useWorkspaceStore.subscribe((s, p) => {
      if (s.tabs !== p.tabs || s.activeId !== p.activeId) changes.push(s.tabs.length);
    });
    ws().restoreTabs(
      replies.map(([id, path]) => docInfo(id, path)),
      active,
    );
    stop();
    expect(changes).toHaveLength(1);
    expect(ws().tabs.map((t) => [t.docId, t.path])).toEqual(after);
    expect(ws().activeId).toBe(activeId);
    // A tab open before keeps its record: nothing that draws it draws again.
    for (const tab of kept) expect(ws().tabs).toContain(tab);
  });

  it("without replies leaves the tab list as it was", () => {
    ws().openTab(docInfo(1, "/a"));
    const before = ws().tabs;
    ws().restoreTabs([], "/a");
    expect(ws().tabs).toBe(before);
  });
});

describe("closeTab", () => {
  it.each([
    ["the active middle tab activates the next", [1, 2, 3], 2, 2, 3],
    ["the active last tab activates the one before", [1, 2, 3], 3, 3, 2],
    ["a tab that is not active keeps the active one", [1, 2, 3], 3, 1, 3],
    ["the only tab leaves none active", [1], 1, 1, null],
    ["an unknown id changes nothing", [1, 2], 2, 9, 2],
  ])("%s", (_name, open, active, closed, next) => {
    for (const id of open) ws().openTab(docInfo(id, `/${id}.json`));
    ws().setActive(active);
    ws().closeTab(closed);
    expect(ids()).toEqual(open.filter((id) => id !== closed));
    expect(ws().activeId).toBe(next);
    expect(bridge.calls.at(-1)).toEqual({ cmd: "close_document", args: { id: closed } });
  });
});

describe("requestCloseTab", () => {
  it("asks about pasted text and closes a file tab at once", () => {
    ws().openTab(docInfo(1, "/a.json"));
    ws().openTab(docInfo(2, "pasted-1.json"), "{}");
    ws().requestCloseTab(2);
    expect(ws().closingTab).toBe(2);
    expect(ids()).toEqual([1, 2]);
    ws().requestCloseTab(1);
    expect(ids()).toEqual([2]);
    expect(bridge.commands()).toEqual(["close_document"]);
  });
});

describe("pushQuery", () => {
  it("puts the newest first, once, and keeps 25", () => {
    for (let i = 0; i < QUERY_HISTORY_LIMIT; ++i) ws().pushQuery(1, `$[${i}]`);
    ws().pushQuery(1, "$[3]");
    expect(ws().queryHistory.get(1)?.slice(0, 3)).toEqual(["$[3]", "$[24]", "$[23]"]);
    expect(ws().queryHistory.get(1)).toHaveLength(25);
    ws().pushQuery(1, "$.new");
    const list = ws().queryHistory.get(1) ?? [];
    expect(list).toHaveLength(25);
    expect(list[0]).toBe("$.new");
    expect(list).not.toContain("$[0]");
    expect(ws().queryHistory.get(2)).toBeUndefined();
  });
});

describe("changes of one tab", () => {
  it("applyReload takes the reply, clears the mark and counts the reload", () => {
    ws().openTab(docInfo(1, "/a.json"));
    ws().setViewMode(1, "raw");
    ws().markChanged(1);
    ws().applyReload(docInfo(1, "/a.json", { parseError: true, size: 99 }));
    expect(ws().tabs[0]).toMatchObject({
      viewMode: "raw",
      modifiedOnDisk: false,
      rev: 1,
      name: "a.json",
      parseError: { line: 2, column: 5 },
      metadata: { size_bytes: 99 },
    });
  });

  it("gotoLine and gotoNode activate, switch the view and leave the request in one change", () => {
    ws().openTab(docInfo(1, "/a.json"));
    ws().openTab(docInfo(2, "/b.json"));
    const seen: unknown[] = [];
    const stop = useWorkspaceStore.subscribe((s) =>
      seen.push([s.activeId, s.tabs[0].viewMode, s.rawGoto, s.treeReveal?.nodeId ?? null]),
    );
    ws().gotoLine(1, 40);
    ws().gotoNode(1, 7);
    stop();
    expect(seen).toEqual([
      [1, "raw", 40, null],
      [1, "tree", 40, 7],
    ]);
    const first = ws().treeReveal?.nonce;
    const tabs = ws().tabs;
    ws().gotoNode(1, 7);
    // A second reveal of the same node, even within the same millisecond, is a new one.
    expect(ws().treeReveal?.nonce).not.toBe(first);
    // The tab was in the tree already: the list of tabs stays the same, and nothing that draws
    // it draws again.
    expect(ws().tabs).toBe(tabs);
  });
});

// Tests of the replies the native side gives ahead of the page's start.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  closeDocument,
  expandToDepth,
  getTreeWindow,
  openDocument,
  openText,
  recentList,
  sessionLoad,
  settingsLoad,
  updateText,
} from "./commands.ts";
import { docInfo, installBridge, installPageData, removeBridge } from "./testBridge.ts";

afterEach(() => removeBridge());

const settled = (p: Promise<unknown>) =>
  p.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );

describe("replies given ahead", () => {
  it("answers each one once, to the same command with the same arguments, and asks anew after", async () => {
    const bridge = installBridge((cmd, args) =>
      cmd === "open_document" ? docInfo(7, args.path as string) : { native: cmd },
    );
    installPageData([
      { cmd: "settings_load", args: {}, value: { theme: "light" } },
      { cmd: "session_load", args: {}, value: null },
      { cmd: "open_document", args: { path: "/a.json" }, value: docInfo(0, "/a.json") },
      { cmd: "open_document", args: { path: "/b.json" }, error: "cannot open path: gone" },
    ]);
    expect(await settingsLoad()).toEqual({ theme: "light" });
    expect(await sessionLoad()).toBeNull();
    expect(await settled(openDocument("/c.json"))).toEqual({ value: docInfo(7, "/c.json") });
    expect(await settled(openDocument("/a.json"))).toEqual({ value: docInfo(0, "/a.json") });
    expect(await settled(openDocument("/b.json"))).toEqual({ error: "cannot open path: gone" });
    expect(bridge.commands()).toEqual(["open_document"]);

    // Taken: the same calls go to the native side now.
    expect(await settingsLoad()).toEqual({ native: "settings_load" });
    expect(await settled(openDocument("/a.json"))).toEqual({ value: docInfo(7, "/a.json") });
    expect(await recentList()).toEqual({ native: "recent_list" });
    expect(bridge.commands()).toEqual([
      "open_document",
      "settings_load",
      "open_document",
      "recent_list",
    ]);
  });

  it("holds a document's replies only while its calls follow them, each document on its own", async () => {
    const bridge = installBridge((cmd) => ({ native: cmd }));
    const rows = (id: number) => ({ nodes: [], total: id });
    const expand = (id: number, depth: number) => ({
      cmd: "expand_to_depth",
      args: { id, depth },
      value: null,
    });
    const window = (id: number) => ({
      cmd: "get_tree_window",
      args: { id, offset: 0, limit: 200 },
      value: rows(id),
    });
    installPageData([expand(1, 13), window(1), expand(2, 3), window(2), window(3), window(4)]);
    // Another depth than the one given: the expansion and the rows given with it are refused.
    expect(await expandToDepth(1, 2)).toEqual({ native: "expand_to_depth" });
    expect(await getTreeWindow(1, 0, 200)).toEqual({ native: "get_tree_window" });
    // Those of another document are still taken, in their order.
    expect(await expandToDepth(2, 3)).toBeNull();
    expect(await getTreeWindow(2, 0, 200)).toEqual(rows(2));
    // Rows asked for with another block, or after another call for the document, are refused.
    expect(await getTreeWindow(3, 0, 400)).toEqual({ native: "get_tree_window" });
    expect(await getTreeWindow(3, 0, 200)).toEqual({ native: "get_tree_window" });
    void closeDocument(4);
    expect(await getTreeWindow(4, 0, 200)).toEqual({ native: "get_tree_window" });
    expect(bridge.commands()).toEqual([
      "expand_to_depth",
      "get_tree_window",
      "get_tree_window",
      "get_tree_window",
      "close_document",
      "get_tree_window",
    ]);
  });

  it("never writes out the arguments of a command that nothing was given ahead for", async () => {
    installBridge(() => docInfo(1, "pasted"));
    installPageData([
      { cmd: "open_document", args: { path: "/a.json" }, value: docInfo(0, "/a.json") },
      { cmd: "expand_to_depth", args: { id: 0, depth: 2 }, value: null },
    ]);
    const text = "x".repeat(1000);
    const stringify = vi.spyOn(JSON, "stringify");
    await openText("pasted", text);
    await updateText(0, text);
    const values = stringify.mock.calls.map(([value]) => value as unknown);
    stringify.mockRestore();
    expect(values.filter((value) => JSON.stringify(value).includes(text))).toEqual([]);
  });

  it.each([
    ["no page data", null],
    ["data that is not JSON", '{"replies":['],
    ["data without replies", '{"other":1}'],
    ["replies that are not a list", '{"replies":{"cmd":"settings_load"}}'],
  ])("asks the native side with %s", async (_name, text) => {
    const bridge = installBridge((cmd) => ({ native: cmd }));
    if (text !== null) installPageData(text);
    expect(await settingsLoad()).toEqual({ native: "settings_load" });
    expect(bridge.commands()).toEqual(["settings_load"]);
  });
});

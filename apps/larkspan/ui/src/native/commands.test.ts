// Tests of the replies the native side gives ahead of the page's start.
import { afterEach, describe, expect, it } from "vitest";
import { openDocument, recentList, sessionLoad, settingsLoad } from "./commands.ts";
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

// Names and paths holding direction controls: drawn inert and isolated wherever they show.
import { render } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { docInfo } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { inertBidi } from "../controls/bidi.ts";
import { RecentList } from "./RecentList.tsx";
import { StatusBar } from "./StatusBar.tsx";
import { TabStrip } from "./TabStrip.tsx";

// "invoice" + RIGHT-TO-LEFT OVERRIDE + "fdp.exe": shown as is, it reads "invoiceexe.pdf".
const TRICK = "/d/invoice\u202Efdp.exe";

beforeEach(() => resetStores());

describe("inertBidi", () => {
  it.each([
    ["a\u202Eb\u202Cc", "a\uFFFDb\uFFFDc"],
    ["\u2066x\u2069 \u202Ay\u202B\u202D", "\uFFFDx\uFFFD \uFFFDy\uFFFD\uFFFD"],
    ["שלום.json", "שלום.json"],
    ["plain.json", "plain.json"],
  ])("%j shows as %j", (text, shown) => {
    expect(inertBidi(text)).toBe(shown);
  });
});

describe("names and paths on screen", () => {
  it("draw direction controls inert, each in an isolating element", () => {
    useWorkspaceStore.getState().openTab(docInfo(1, TRICK));
    useWorkspaceStore
      .getState()
      .setRecent([{ path: TRICK, name: "invoice\u202Efdp.exe", pinned: false, opened_at: 1 }]);
    const { container } = render(
      <>
        <TabStrip />
        <RecentList />
        <StatusBar />
      </>,
    );
    const shown = [".tab-name", ".recent-name", ".recent-path", ".status-path"].map((css) => {
      const el = container.querySelector(css);
      return [el?.textContent?.includes("\u202E"), el?.getAttribute("dir")];
    });
    expect(shown).toEqual(Array(4).fill([false, "auto"]));
    expect(container.querySelector(".tab-name")).toHaveTextContent("invoice\uFFFDfdp.exe");
    expect(container.querySelector(".tab")?.getAttribute("title")).toBe("/d/invoice\uFFFDfdp.exe");
  });
});

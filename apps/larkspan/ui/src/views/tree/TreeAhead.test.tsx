// The tree view's first rows when the native side answered them ahead of the page's start.
import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge, installPageData, removeBridge } from "../../native/testBridge.ts";
import rowBlock from "../common/rowBlock.json";
import { useSettingsStore } from "../../state/settings.ts";
import { testTab } from "../../testing/testTab.ts";
import { FakeTree } from "./fakeTree.ts";
import { TreeView } from "./TreeView.tsx";

beforeEach(() => useSettingsStore.setState({ collapseDepth: 2, indentWidth: 14 }));
afterEach(() => removeBridge());

describe("TreeView started ahead", () => {
  it("asks the native side for nothing of its first rows", async () => {
    const fake = new FakeTree({ a: { b: 1 }, c: [true] });
    fake.toDepth(2);
    // Nothing but the detail strip's path and value is answered natively.
    const bridge = installBridge((cmd, args) =>
      cmd === "get_node_path" ? fake.path(args.nodeId as number) : "{}",
    );
    // As the native side writes them: the expansion, then the rows' first block.
    installPageData([
      { cmd: "expand_to_depth", args: { id: 3, depth: 2 }, value: null },
      {
        cmd: "get_tree_window",
        args: { id: 3, offset: 0, limit: rowBlock.rows },
        value: fake.window(0, rowBlock.rows),
      },
    ]);
    render(<TreeView tab={testTab(3, "doc.json")} />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem")).toHaveLength(5));
    expect(screen.getAllByRole("treeitem").map((el) => el.textContent)).toEqual([
      "{ 2 keys }L1",
      "a:{ 1 key }L2",
      "b:1L3",
      "c:[ 1 item ]L4",
      "0:trueL5",
    ]);
    expect(bridge.commands().filter((c) => !c.startsWith("get_node_"))).toEqual([]);
  });
});

// The tree view's first rows when the native side answered them ahead of the page's start.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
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

  it("shows the native side's rows when it refused the expansion given with them", async () => {
    const fake = new FakeTree({ a: { b: { c: { d: { e: 1 } } } }, z: [1, [2, [3]]] });
    // Given ahead: every level open, as a start that took a depth the page does not take.
    fake.toDepth(13);
    const ahead = fake.window(0, rowBlock.rows);
    installPageData([
      { cmd: "expand_to_depth", args: { id: 3, depth: 13 }, value: null },
      { cmd: "get_tree_window", args: { id: 3, offset: 0, limit: rowBlock.rows }, value: ahead },
    ]);
    const bridge = installBridge((cmd, args) => {
      if (cmd === "expand_to_depth") fake.toDepth(args.depth as number);
      if (cmd === "set_node_expanded") {
        if (args.expanded) fake.expanded.add(args.nodeId as number);
        else fake.expanded.delete(args.nodeId as number);
      }
      if (cmd === "get_tree_window")
        return fake.window(args.offset as number, args.limit as number);
      if (cmd === "get_node_value") return fake.nodes[args.nodeId as number].text;
      return cmd === "get_node_path" ? fake.path(args.nodeId as number) : null;
    });
    render(<TreeView tab={testTab(3, "doc.json")} />);
    const texts = () => screen.queryAllByRole("treeitem").map((el) => el.textContent);
    // The default depth of 2, as the page took the settings; collapsing z closes z alone.
    const upToZ = ["{ 2 keys }L1", "a:{ 1 key }L2", "b:{ 1 key }L3", "z:[ 2 items ]L7"];
    await waitFor(() => expect(texts()).toEqual([...upToZ, "0:1L8", "1:[ 2 items ]L9"]));
    expect(bridge.commands().filter((c) => !c.startsWith("get_node_"))).toEqual([
      "expand_to_depth",
      "get_tree_window",
    ]);
    const z = screen.getAllByRole("treeitem")[3];
    fireEvent.click(z.querySelector(".twisty") as Element);
    await waitFor(() => expect(texts()).toEqual(upToZ));
  });
});

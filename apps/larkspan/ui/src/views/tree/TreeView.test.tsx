// The tree view's tests: rows, expanding, keys and the node menu.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import { writeClipboard } from "../../native/clipboard.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { testTab } from "../../testing/testTab.ts";
import { FakeTree } from "./fakeTree.ts";
import { showAlert } from "../../native/alerts.ts";
import { IMAGE_HEAD_BYTES } from "./imageLoad.ts";
import { COPY_LIMIT_BYTES, DETAIL_BYTES, EXPAND_ALL_DEPTH, TreeView } from "./TreeView.tsx";

vi.mock("../../native/commands.ts");
vi.mock("../../native/alerts.ts", () => ({ showAlert: vi.fn() }));
vi.mock("../../native/clipboard.ts", () => {
  const writeClipboard = vi.fn<(text: string) => Promise<void>>(() => Promise.resolve());
  return {
    writeClipboard,
    writeClipboardLater: vi.fn((text: Promise<string>) => text.then(writeClipboard)),
  };
});

const PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

let fake: FakeTree;
const m = vi.mocked(commands);

beforeEach(() => {
  vi.clearAllMocks();
  useSettingsStore.setState({ collapseDepth: 2, indentWidth: 14 });
  fake = new FakeTree({ a: { b: 1, c: "x" }, d: [10, 20, 30, 40], img: PNG });
  m.getTreeWindow.mockImplementation(async (_id, offset, limit) => fake.window(offset, limit));
  m.expandToDepth.mockImplementation(async (_id, depth) => (fake.toDepth(depth), null));
  m.collapseAll.mockImplementation(async () => ((fake.expanded = new Set([0])), null));
  m.setNodeExpanded.mockImplementation(async (_id, node, on) => {
    if (on) fake.expanded.add(node);
    else fake.expanded.delete(node);
    return null;
  });
  m.setSubtreeExpanded.mockImplementation(async (_id, node, on) => (fake.subtree(node, on), null));
  m.getNodePath.mockImplementation(async (_id, node, cutKeys) => fake.path(node, cutKeys));
  m.getNodeValue.mockImplementation(async (_id, node, max) => fake.nodes[node].text.slice(0, max));
  m.revealTreeWindow.mockImplementation(async (_id, node, before, limit, bytes) =>
    fake.reveal(node, before, limit, bytes),
  );
});

const tree = () => screen.getByRole("tree", { name: "JSON tree" });
const items = () => screen.queryAllByRole("treeitem");
const texts = () => items().map((el) => el.textContent);
const selectedText = () =>
  items().find((el) => el.getAttribute("aria-selected") === "true")?.textContent;

async function renderTree() {
  render(<TreeView tab={testTab(1, "doc.json")} />);
  await waitFor(() => expect(items()).toHaveLength(10));
}

describe("TreeView", () => {
  it("opens expanded to the configured depth and draws each row's parts", async () => {
    await renderTree();
    expect(m.expandToDepth).toHaveBeenCalledWith(1, 2);
    expect(texts()).toEqual([
      "{ 3 keys }L1",
      "a:{ 2 keys }L2",
      "b:1L3",
      'c:"x"L4',
      "d:[ 4 items ]L5",
      "0:10L6",
      "1:20L7",
      "2:30L8",
      "3:40L9",
      `img:"${PNG}"L10`,
    ]);
    const [root, a, b] = items();
    expect(root).toHaveAttribute("id", "tnode-0");
    expect(root).toHaveAttribute("aria-level", "1");
    expect(root).toHaveAttribute("aria-expanded", "true");
    expect(b).toHaveAttribute("aria-level", "3");
    expect(b).not.toHaveAttribute("aria-expanded");
    expect(a).toHaveStyle({ paddingLeft: "18px" });
    expect(b.querySelector(".tree-val")).toHaveClass("tree-val", "number");
    expect(a.querySelector(".tree-val")).toHaveClass("tree-val", "preview");
    expect(items()[5].querySelector(".tree-index")).toHaveTextContent("0");
    expect(within(items()[9]).getByTitle("Preview image")).toBeInTheDocument();
    expect(within(items()[3]).queryByTitle("Preview image")).toBeNull();
    expect(tree()).toHaveAttribute("aria-activedescendant", "tnode-0");
  });

  it("asks for the expanded rows at once, not after the expansion's answer", async () => {
    // The native side answers in order: rows asked for after the expansion are expanded ones.
    m.expandToDepth.mockImplementation((_id, depth) => {
      fake.toDepth(depth);
      return new Promise<null>(() => {});
    });
    await renderTree();
    expect(m.getTreeWindow.mock.invocationCallOrder.at(-1)).toBeGreaterThan(
      m.expandToDepth.mock.invocationCallOrder[0],
    );
  });

  it("moves and toggles by the keys", async () => {
    await renderTree();
    const key = (k: string) => fireEvent.keyDown(tree(), { key: k });
    key("ArrowRight"); // expanded root: to its first child
    expect(selectedText()).toBe("a:{ 2 keys }L2");
    key("ArrowDown");
    key("ArrowLeft"); // a scalar: to its parent
    expect(selectedText()).toBe("a:{ 2 keys }L2");
    key("ArrowLeft"); // expanded: collapses
    await waitFor(() => expect(items()).toHaveLength(8));
    expect(m.setNodeExpanded).toHaveBeenLastCalledWith(1, 1, false);
    expect(items()[1]).toHaveAttribute("aria-expanded", "false");
    key("ArrowRight"); // collapsed: expands
    await waitFor(() => expect(items()).toHaveLength(10));
    key("End");
    expect(selectedText()).toMatch(/^img:/);
    key("Home");
    key("ArrowUp");
    expect(selectedText()).toBe("{ 3 keys }L1");
    key("ArrowLeft"); // the expanded root collapses, and then stays
    await waitFor(() => expect(items()).toHaveLength(1));
    key("ArrowLeft");
    expect(m.setNodeExpanded).toHaveBeenCalledTimes(3);
    key("Enter"); // the other nodes kept their expansion
    await waitFor(() => expect(items()).toHaveLength(10));
  });

  it("keeps the selection's index when a node above it collapses", async () => {
    await renderTree();
    fireEvent.click(within(tree()).getByText("30"));
    expect(selectedText()).toBe("2:30L8");
    fireEvent.click(items()[1].querySelector(".twisty")!);
    await waitFor(() => expect(items()).toHaveLength(8));
    // Index 7 now shows another node; the twisty's click did not select.
    expect(items()[7]).toHaveAttribute("aria-selected", "true");
    expect(selectedText()).toMatch(/^img:/);
  });

  it("shows the selected node's path and a bounded value, copying the whole value", async () => {
    await renderTree();
    fireEvent.click(within(tree()).getByText("a"));
    await waitFor(() => expect(screen.getByTitle("$.a")).toHaveClass("nd-path"));
    expect(m.getNodeValue).toHaveBeenLastCalledWith(1, 1, DETAIL_BYTES);
    expect(screen.getByTitle('{"b":1,"c":"x"}')).toHaveClass("nd-value");
    // The copy buttons draw an icon, named by their tooltips.
    const copyValue = screen.getByRole("button", { name: "Copy value" });
    expect(copyValue).toHaveAttribute("title", "Copy value");
    expect(copyValue.querySelector("svg")).not.toBeNull();
    expect(copyValue).toHaveTextContent(/^$/);
    fireEvent.click(copyValue);
    await waitFor(() => expect(writeClipboard).toHaveBeenCalledWith('{"b":1,"c":"x"}'));
    expect(m.getNodeValue).toHaveBeenLastCalledWith(1, 1);
    fireEvent.click(screen.getByRole("button", { name: "Copy path" }));
    await waitFor(() => expect(writeClipboard).toHaveBeenLastCalledWith("$.a"));
  });

  it("shows a long key cut in the row and the strip, and copies it whole", async () => {
    const key = "k".repeat(300);
    fake = new FakeTree({ [key]: 1 });
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(items()).toHaveLength(2));
    fireEvent.click(items()[1]);
    const shown = `$.${"k".repeat(200)}…`;
    await waitFor(() => expect(document.querySelector(".nd-path")?.textContent).toBe(shown));
    fireEvent.click(screen.getByRole("button", { name: "Copy path" }));
    await waitFor(() => expect(writeClipboard).toHaveBeenLastCalledWith(`$.${key}`));
    for (const [entry, text] of [
      ["Copy JSON Pointer", `/${key}`],
      ["Copy JSONPath", `$.${key}`],
      ["Copy key", key],
    ]) {
      fireEvent.contextMenu(items()[1]);
      fireEvent.click(await screen.findByRole("menuitem", { name: entry }));
      await waitFor(() => expect(writeClipboard).toHaveBeenLastCalledWith(text));
    }
    expect(within(tree()).getByText(`${"k".repeat(200)}…`)).toHaveClass("tree-key");
  });

  it("refuses to copy a value above the copy limit, saying so", async () => {
    await renderTree();
    const big = fake.window(0, 1).nodes[0];
    m.getTreeWindow.mockImplementation(async (_id, offset, limit) => {
      const page = fake.window(offset, limit);
      return {
        ...page,
        nodes: page.nodes.map((r) => (r.id === 0 ? { ...big, byte_end: COPY_LIMIT_BYTES * 2 } : r)),
      };
    });
    fireEvent.click(screen.getByRole("button", { name: "Collapse all" }));
    await waitFor(() => expect(items()).toHaveLength(4));
    m.getNodeValue.mockClear();
    fireEvent.click(screen.getByRole("button", { name: "Copy value" }));
    expect(showAlert).toHaveBeenCalledWith(
      "Could not copy value\n\nIt is 64 MB; at most 32 MB can be copied.",
    );
    expect(m.getNodeValue).not.toHaveBeenCalledWith(1, 0);
    expect(writeClipboard).not.toHaveBeenCalled();
  });

  it("cuts a long value with an ellipsis in the strip", async () => {
    fake = new FakeTree({ long: "y".repeat(DETAIL_BYTES * 2) });
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(items()).toHaveLength(2));
    fireEvent.click(items()[1]);
    await waitFor(() => expect(document.querySelector(".nd-value")?.textContent).toMatch(/^"y+…$/));
    expect(document.querySelector(".nd-value")?.textContent).toHaveLength(DETAIL_BYTES + 1);
  });

  it("runs the bar's actions and refreshes after each", async () => {
    await renderTree();
    fireEvent.click(screen.getByRole("button", { name: "Collapse all" }));
    await waitFor(() => expect(items()).toHaveLength(4));
    expect(items()[0]).toHaveAttribute("aria-expanded", "true");
    fireEvent.click(screen.getByRole("button", { name: "Expand to 3" }));
    await waitFor(() => expect(items()).toHaveLength(10));
    expect(m.expandToDepth).toHaveBeenLastCalledWith(1, 3);
    fireEvent.click(screen.getByTitle("Expand every node"));
    await waitFor(() => expect(m.expandToDepth).toHaveBeenLastCalledWith(1, EXPAND_ALL_DEPTH));
  });

  it("opens the context menu within the page and runs its entries", async () => {
    await renderTree();
    Object.assign(window, { innerWidth: 1000, innerHeight: 800 });
    fireEvent.contextMenu(within(tree()).getByText("40"), { clientX: 990, clientY: 790 });
    const menu = screen.getByRole("menu");
    expect(menu).toHaveStyle({ left: "780px", top: "520px" });
    expect(selectedText()).toBe("3:40L9");
    expect(
      within(menu)
        .getAllByRole("menuitem")
        .map((b) => b.textContent),
    ).toEqual([
      "Copy value",
      "Copy key",
      "Copy object",
      "Copy raw value",
      "Copy JSONPath",
      "Copy JSON Pointer",
      "Expand subtree",
      "Collapse subtree",
      "Compare subtree with…",
    ]);
    expect(menu.querySelectorAll(".sep")).toHaveLength(2);
    expect(within(menu).getByRole("menuitem", { name: "Compare subtree with…" })).toBeDisabled();

    const choose = async (label: string, row: string, copied?: string) => {
      fireEvent.contextMenu(within(tree()).getByText(row));
      fireEvent.click(screen.getByRole("menuitem", { name: label }));
      expect(screen.queryByRole("menu")).toBeNull();
      if (copied !== undefined)
        await waitFor(() => expect(writeClipboard).toHaveBeenLastCalledWith(copied));
    };
    await choose("Copy key", "40", "3");
    await choose("Copy key", "{ 3 keys }", "");
    await choose("Copy JSONPath", "40", "$.d[3]");
    await choose("Copy JSON Pointer", "40", "/d/3");
    await choose("Copy value", "[ 4 items ]", "[10,20,30,40]");
    await choose("Collapse subtree", "{ 3 keys }");
    await waitFor(() => expect(items()).toHaveLength(1));
    await choose("Expand subtree", "{ 3 keys }");
    await waitFor(() => expect(items()).toHaveLength(10));
    expect(m.setSubtreeExpanded).toHaveBeenLastCalledWith(1, 0, true);

    fireEvent.contextMenu(within(tree()).getByText("40"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(within(tree()).getByText("40"));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it.each([
    ["Copy JSONPath", "node lookup", "Could not copy JSONPath\n\nunknown node id"],
    ["Copy JSON Pointer", "node lookup", "Could not copy JSON Pointer\n\nunknown node id"],
    ["Copy value", "node lookup", "Could not copy value\n\nunknown node id"],
    ["Copy key", "clipboard", "Could not copy key\n\nNotAllowedError"],
  ])("tells a failed %s (the %s failing) with its reason", async (label, failing, told) => {
    await renderTree();
    fireEvent.contextMenu(within(tree()).getByText("40"));
    // The selection's own lookups are made by now; the copy's are the next.
    await waitFor(() => expect(screen.getByTitle("$.d[3]")).toHaveClass("nd-path"));
    if (failing === "clipboard") vi.mocked(writeClipboard).mockRejectedValueOnce("NotAllowedError");
    else {
      m.getNodePath.mockRejectedValueOnce("unknown node id");
      m.getNodeValue.mockRejectedValueOnce("unknown node id");
    }
    vi.mocked(writeClipboard).mockClear();
    fireEvent.click(screen.getByRole("menuitem", { name: label }));
    await waitFor(() => expect(showAlert).toHaveBeenCalledExactlyOnceWith(told));
    if (failing !== "clipboard") expect(writeClipboard).not.toHaveBeenCalled();
  });

  it("previews an image string", async () => {
    await renderTree();
    fireEvent.click(screen.getByTitle("Preview image"));
    const img = await screen.findByRole("img", { name: "img" });
    expect(img).toHaveAttribute("src", `data:image/png;base64,${PNG}`);
    expect(selectedText()).toBe("{ 3 keys }L1");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("img")).toBeNull();
  });

  it("refuses an image above the pixel budget from its header, fetching only the head", async () => {
    // A PNG header that claims 16,000 x 16,000 pixels, and a long rest that is never needed.
    const header = Uint8Array.from([
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0,
      0x3e, 0x80, 0, 0, 0x3e, 0x80, 8, 2, 0, 0, 0,
    ]);
    const huge = btoa(String.fromCharCode(...header)) + "A".repeat(200_000);
    fake = new FakeTree({ huge });
    render(<TreeView tab={testTab(1, "doc.json")} />);
    fireEvent.click(await screen.findByTitle("Preview image"));
    expect(await screen.findByText(/16,000 × 16,000 pixels, too large to preview/)).toHaveClass(
      "image-error",
    );
    expect(screen.queryByRole("img")).toBeNull();
    expect(m.getNodeValue.mock.calls.filter(([, node]) => node === 1)).toEqual([
      [1, 1, IMAGE_HEAD_BYTES],
    ]);
  });

  it("reveals the node a search asked for", async () => {
    const { useWorkspaceStore } = await import("../../state/workspace.ts");
    useSettingsStore.setState({ collapseDepth: 1 });
    act(() => useWorkspaceStore.setState({ treeReveal: { docId: 1, nodeId: 3, nonce: 1 } }));
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(selectedText()).toBe('c:"x"L4'));
    expect(document.querySelector(".nd-path")).toHaveTextContent("$.a.c");
    expect(useWorkspaceStore.getState().treeReveal).toBeNull();
    // Sent once, though the list's element is attached after the first draw.
    expect(m.revealTreeWindow).toHaveBeenCalledTimes(1);
  });

  it("expands to the configured depth before it reveals", async () => {
    const { useWorkspaceStore } = await import("../../state/workspace.ts");
    act(() => useWorkspaceStore.setState({ treeReveal: { docId: 1, nodeId: 3, nonce: 1 } }));
    await renderTree();
    await waitFor(() => expect(selectedText()).toBe('c:"x"L4'));
    expect(m.expandToDepth.mock.invocationCallOrder[0]).toBeLessThan(
      m.revealTreeWindow.mock.invocationCallOrder[0],
    );
  });

  it("selects a revealed node without waiting for a frame to be drawn", async () => {
    // A frame can be long in coming while the page is busy; the selection must not wait for it.
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    const { useWorkspaceStore } = await import("../../state/workspace.ts");
    await renderTree();
    act(() => useWorkspaceStore.setState({ treeReveal: { docId: 1, nodeId: 8, nonce: 2 } }));
    await waitFor(() => expect(selectedText()).toBe("3:40L9"));
    vi.mocked(window.requestAnimationFrame).mockRestore();
  });

  it("shows only a placeholder for a document that did not parse", () => {
    const tab = {
      ...testTab(1, "bad.json"),
      parseError: { message: "x", line: 3, column: 7, byte_offset: 9 },
    };
    render(<TreeView tab={tab} />);
    expect(screen.queryByRole("tree")).toBeNull();
    expect(document.querySelector(".placeholder")).toHaveTextContent(
      "This document could not be parsed as a single JSON value.Open the Raw view to inspect it (error at line 3, column 7).",
    );
  });
});

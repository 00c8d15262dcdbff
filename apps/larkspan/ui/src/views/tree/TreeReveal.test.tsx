// The tree view's reveals: each one scrolls its row to the centre exactly once.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { SearchPanel } from "../search/SearchPanel.tsx";
import { FakeTree } from "./fakeTree.ts";
import { DETAIL_BYTES, TreeView } from "./TreeView.tsx";

vi.mock("../../native/commands.ts");

const VIEWPORT = 440;
sizedElements(VIEWPORT);

const m = vi.mocked(commands);
let fake: FakeTree;

beforeEach(() => {
  vi.clearAllMocks();
  useSettingsStore.setState({ collapseDepth: 1, indentWidth: 14, fontSize: 13, lineHeight: 1.5 });
  // The root and 500 numbers: node k + 1 is row k + 1.
  fake = new FakeTree(Array.from({ length: 500 }, (_, k) => k));
  m.getTreeWindow.mockImplementation(async (_id, offset, limit) => fake.window(offset, limit));
  m.revealTreeWindow.mockImplementation(async (_id, node, before, limit, bytes) =>
    fake.reveal(node, before, limit, bytes),
  );
  m.getNodePath.mockImplementation(async (_id, node) => fake.path(node));
  m.getNodeValue.mockImplementation(async (_id, node) => fake.nodes[node].text);
});

const scroller = () => document.querySelector(".tree-scroll") as HTMLElement;
const selectedText = () =>
  screen.queryAllByRole("treeitem").find((el) => el.getAttribute("aria-selected") === "true")
    ?.textContent;
/** Where row `row` is centred in the viewport, with rows of 22 pixels. */
const centred = (row: number) => row * 22 + 11 - VIEWPORT / 2;

function reveal(nodeId: number, nonce: number) {
  act(() => useWorkspaceStore.setState({ treeReveal: { docId: 1, nodeId, nonce } }));
}

function scrollTo(top: number) {
  const el = scroller();
  el.scrollTop = top;
  fireEvent.scroll(el);
}

describe("TreeView reveal", () => {
  it("scrolls to the revealed row every time, also when it is already selected", async () => {
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem").length).toBeGreaterThan(0));
    for (const [nonce, node] of [
      [1, 300],
      [2, 300],
      [3, 300],
      [4, 120],
      [5, 120],
    ]) {
      scrollTo(0);
      reveal(node, nonce);
      await waitFor(() => expect(scroller().scrollTop).toBe(centred(node)), { timeout: 5000 });
      await waitFor(() => expect(selectedText()).toBe(`${node - 1}:${node - 1}L${node + 1}`));
    }
  });

  it("shows the node selected, its rows and its detail from the one reply", async () => {
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem").length).toBeGreaterThan(0));
    // The middle of the list, and its last row, which the list's end keeps off the centre.
    for (const [nonce, node, top] of [
      [1, 300, centred(300)],
      [2, 500, 501 * 22 - VIEWPORT],
    ]) {
      m.getTreeWindow.mockClear();
      m.getNodePath.mockClear();
      m.getNodeValue.mockClear();
      reveal(node, nonce);
      await waitFor(() => expect(selectedText()).toBe(`${node - 1}:${node - 1}L${node + 1}`));
      expect(scroller().scrollTop).toBe(top);
      expect(document.querySelector(".nd-path")).toHaveTextContent(`$[${node - 1}]`);
      expect(document.querySelector(".tree-row.pending")).toBeNull();
      expect(m.getTreeWindow).not.toHaveBeenCalled();
      expect(m.getNodePath).not.toHaveBeenCalled();
      expect(m.getNodeValue).not.toHaveBeenCalled();
    }
    expect(m.revealTreeWindow).toHaveBeenLastCalledWith(1, 500, 44, 89, DETAIL_BYTES);
  });

  it("sends the reveal the moment it is asked for, before anything is drawn", async () => {
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem").length).toBeGreaterThan(0));
    // Outside act: React has drawn nothing of the change yet.
    useWorkspaceStore.setState({ treeReveal: { docId: 1, nodeId: 300, nonce: 1 } });
    expect(m.revealTreeWindow).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(selectedText()).toBe("299:299L301"));
    // The next request after one was answered (and cleared) may carry the same nonce again.
    scrollTo(0);
    act(() => useWorkspaceStore.getState().gotoNode(1, 120));
    await waitFor(() => expect(selectedText()).toBe("119:119L121"));
    expect(m.revealTreeWindow).toHaveBeenCalledTimes(2);
    // A request for another document is not this view's.
    act(() => useWorkspaceStore.setState({ treeReveal: { docId: 2, nodeId: 3, nonce: 2 } }));
    expect(m.revealTreeWindow).toHaveBeenCalledTimes(2);
  });

  it("fetches the detail of a node selected after a revealed one", async () => {
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem").length).toBeGreaterThan(0));
    reveal(300, 1);
    await waitFor(() => expect(document.querySelector(".nd-path")).toHaveTextContent("$[299]"));
    const row = (text: string) =>
      screen.getAllByRole("treeitem").find((el) => el.textContent === text) as HTMLElement;
    fireEvent.click(row("300:300L302"));
    await waitFor(() => expect(document.querySelector(".nd-path")).toHaveTextContent("$[300]"));
    fireEvent.click(row("299:299L301"));
    await waitFor(() => expect(document.querySelector(".nd-path")).toHaveTextContent("$[299]"));
  });

  it("leaves no scroll waiting for a later selection", async () => {
    render(<TreeView tab={testTab(1, "doc.json")} />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem").length).toBeGreaterThan(0));
    reveal(300, 1);
    await waitFor(() => expect(scroller().scrollTop).toBe(centred(300)));
    reveal(300, 2);
    await waitFor(() => expect(useWorkspaceStore.getState().treeReveal).toBeNull());
    await waitFor(() => expect(scroller().scrollTop).toBe(centred(300)));
    // The user scrolls away and clicks a row there: the list stays where the user put it.
    scrollTo(22 * 10);
    // Rows away from the revealed one come in as they are scrolled to.
    const row = await waitFor(() => {
      const found = screen.getAllByRole("treeitem").find((el) => el.textContent === "12:12L14");
      if (!found) throw new Error("row 12 is not drawn");
      return found;
    });
    fireEvent.click(row);
    await waitFor(() => expect(selectedText()).toBe("12:12L14"));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(scroller().scrollTop).toBe(220);
  });
});

describe("TreeView focus after a search", () => {
  const tab = testTab(1, "doc.json");
  /** The tree with the search panel over it while the store has it open, as the frame draws them. */
  function Frame() {
    const open = useWorkspaceStore((s) => s.searchOpen);
    return (
      <>
        <TreeView tab={tab} />
        {open && <SearchPanel tab={tab} />}
      </>
    );
  }
  const tree = () => screen.getByRole("tree", { name: "JSON tree" });
  const field = () => screen.getByRole("textbox", { name: "Search keys and values" });

  async function searchFor(nodes: number[]) {
    useWorkspaceStore.setState({ tabs: [tab], activeId: 1, searchOpen: false, treeReveal: null });
    render(<Frame />);
    await waitFor(() => expect(screen.queryAllByRole("treeitem").length).toBeGreaterThan(0));
    m.runSearch.mockResolvedValue({
      results: nodes.map((node_id) => ({
        node_id,
        path: `$[${node_id - 1}]`,
        pointer: `/${node_id - 1}`,
        value_type: "number",
        preview: String(node_id - 1),
        line: node_id + 1,
        match_kind: "value",
      })),
      truncated: false,
      duration_ms: 1,
    });
    act(() => useWorkspaceStore.getState().toggleSearch(true));
    await userEvent.type(field(), "9{Enter}");
    await waitFor(() =>
      expect(selectedText()).toBe(`${nodes[0] - 1}:${nodes[0] - 1}L${nodes[0] + 1}`),
    );
  }

  it.each([
    ["Escape in the field", () => userEvent.keyboard("{Escape}")],
    [
      "the close button",
      () => userEvent.click(screen.getByRole("button", { name: "Close search" })),
    ],
  ])("gives the tree the keyboard on the revealed row after %s", async (_, close) => {
    await searchFor([300, 120]);
    // Enter steps on from the field, which keeps the focus meanwhile.
    await userEvent.keyboard("{Enter}");
    await waitFor(() => expect(selectedText()).toBe("119:119L121"));
    expect(field()).toHaveFocus();
    await close();
    expect(screen.queryByRole("dialog", { name: "Search" })).toBeNull();
    expect(tree()).toHaveFocus();
    await userEvent.keyboard("{ArrowDown}");
    expect(selectedText()).toBe("120:120L122");
    await userEvent.keyboard("{ArrowUp}{ArrowUp}");
    expect(selectedText()).toBe("118:118L120");
  });

  it("gives the tree the keyboard when a hit is clicked", async () => {
    await searchFor([300, 120]);
    await userEvent.click(screen.getByRole("button", { name: /^V\$\[119\]/ }));
    await waitFor(() => expect(selectedText()).toBe("119:119L121"));
    await waitFor(() => expect(tree()).toHaveFocus());
    await userEvent.keyboard("{ArrowDown}");
    expect(selectedText()).toBe("120:120L122");
    // The panel stays open over the tree.
    expect(screen.getByRole("dialog", { name: "Search" })).toBeInTheDocument();
  });

  it("leaves a focus the user put elsewhere when the panel closes", async () => {
    await searchFor([300]);
    const elsewhere = document.createElement("button");
    document.body.append(elsewhere);
    elsewhere.focus();
    act(() => useWorkspaceStore.getState().toggleSearch(false));
    expect(elsewhere).toHaveFocus();
    elsewhere.remove();
  });
});

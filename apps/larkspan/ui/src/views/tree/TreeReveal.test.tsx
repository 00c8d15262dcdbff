// The tree view's reveals: each one scrolls its row to the centre exactly once.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { FakeTree } from "./fakeTree.ts";
import { TreeView } from "./TreeView.tsx";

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
  m.revealNode.mockImplementation(async (_id, node) => node);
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
      const calls = m.getTreeWindow.mock.calls.length;
      reveal(node, nonce);
      await waitFor(() => expect(scroller().scrollTop).toBe(centred(node)), { timeout: 5000 });
      expect(m.getTreeWindow.mock.calls.length).toBeGreaterThan(calls);
      await waitFor(() => expect(selectedText()).toBe(`${node - 1}:${node - 1}L${node + 1}`));
    }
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
    const row = screen.getAllByRole("treeitem").find((el) => el.textContent === "12:12L14");
    fireEvent.click(row as HTMLElement);
    await waitFor(() => expect(selectedText()).toBe("12:12L14"));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(scroller().scrollTop).toBe(220);
  });
});

// The search panel's tests.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import type { SearchReply, SearchResult } from "../../native/types.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { SearchPanel } from "./SearchPanel.tsx";

vi.mock("../../native/commands.ts");

const hit = (node_id: number, match_kind: "key" | "value" = "value"): SearchResult => ({
  node_id,
  path: `$.items[${node_id}].name`,
  pointer: `/items/${node_id}/name`,
  value_type: "string",
  preview: `"item ${node_id}"`,
  line: node_id + 1,
  match_kind,
});

const reply = (results: SearchResult[], truncated = false): SearchReply => ({
  results,
  truncated,
  duration_ms: 4,
});

const tab = testTab(3, "items.json");
sizedElements();

beforeEach(() => {
  vi.resetAllMocks();
  useWorkspaceStore.setState({ tabs: [tab], activeId: 3, searchOpen: true, treeReveal: null });
  useSettingsStore.setState({ searchLimit: 1000 });
});

const input = () => screen.getByRole("textbox", { name: "Search keys and values" });
const revealed = () => useWorkspaceStore.getState().treeReveal?.nodeId;
const counter = () => document.querySelector(".search-count")?.textContent;

describe("SearchPanel", () => {
  it("opens focused with the five options and sends them with the limit", async () => {
    useSettingsStore.setState({ searchLimit: 300 });
    render(<SearchPanel tab={tab} />);
    expect(screen.getByRole("dialog", { name: "Search" })).toBeInTheDocument();
    expect(input()).toHaveFocus();
    const opts = Array.from(document.querySelectorAll(".search-opts .opt"), (b) => [
      b.textContent,
      b.getAttribute("title"),
      b.getAttribute("aria-pressed"),
    ]);
    expect(opts).toEqual([
      ["Keys", "Keys", "true"],
      ["Values", "Values", "true"],
      ["Aa", "Case sensitive", "false"],
      ["Exact", "Exact", "false"],
      [".*", "Regular expression", "false"],
    ]);
    await userEvent.click(screen.getByRole("button", { name: "Keys" }));
    await userEvent.click(screen.getByRole("button", { name: "Regular expression" }));
    expect(screen.getByRole("button", { name: "Keys" })).not.toHaveClass("on");
    expect(commands.runSearch).not.toHaveBeenCalled(); // options apply to the next search
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([hit(1)]));
    await userEvent.type(input(), "na.e{Enter}");
    await waitFor(() => expect(counter()).toBe("1/1"));
    expect(commands.runSearch).toHaveBeenCalledWith(3, {
      query: "na.e",
      in_keys: false,
      in_values: true,
      case_sensitive: false,
      exact: false,
      regex: true,
      subtree_root: null,
      limit: 300,
    });
    expect(screen.getByText("4 ms")).toHaveClass("search-meta");
  });

  it("jumps to the first hit, steps with Enter and Shift+Enter, wrapping at both ends", async () => {
    render(<SearchPanel tab={tab} />);
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([hit(10), hit(20, "key"), hit(30)]));
    await userEvent.type(input(), "item{Enter}");
    await waitFor(() => expect(counter()).toBe("1/3"));
    expect(revealed()).toBe(10);
    const seen = [];
    for (const key of ["{Enter}", "{Enter}", "{Enter}", "{Shift>}{Enter}{/Shift}"]) {
      await userEvent.type(input(), key);
      seen.push([counter(), revealed()]);
    }
    expect(seen).toEqual([
      ["2/3", 20],
      ["3/3", 30],
      ["1/3", 10],
      ["3/3", 30],
    ]);
    expect(commands.runSearch).toHaveBeenCalledTimes(1);
    await userEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(counter()).toBe("1/3");
    await userEvent.click(screen.getByRole("button", { name: "Previous" }));
    expect(counter()).toBe("3/3");
    const rows = document.querySelectorAll(".search-hit");
    expect(rows[2]).toHaveClass("selected");
    expect(rows[1].querySelector(".hit-kind.key")).toHaveTextContent("K");
    expect(rows[0]).toHaveAttribute("title", "$.items[10].name");
    expect(rows[0]).toHaveTextContent('V$.items[10].name"item 10"L11');
    await userEvent.click(rows[1]);
    expect([counter(), revealed()]).toEqual(["2/3", 20]);
  });

  it("searches again on Enter once the text was edited", async () => {
    render(<SearchPanel tab={tab} />);
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([hit(1), hit(2)]));
    await userEvent.type(input(), "a{Enter}");
    await waitFor(() => expect(counter()).toBe("1/2"));
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([], false));
    await userEvent.type(input(), "b{Enter}");
    await waitFor(() => expect(counter()).toBe("0"));
    expect(vi.mocked(commands.runSearch).mock.calls[1][1].query).toBe("ab");
  });

  it("shows a count only beside the text it was found for", async () => {
    render(<SearchPanel tab={tab} />);
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([]));
    await userEvent.type(input(), "zz{Enter}");
    await waitFor(() => expect(counter()).toBe("0"));
    await userEvent.type(input(), "z");
    expect(counter()).toBe("");
    await userEvent.type(input(), "{Backspace}");
    expect(counter()).toBe("0");
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([hit(1), hit(2)]));
    await userEvent.clear(input());
    await userEvent.type(input(), "item{Enter}");
    await waitFor(() => expect(counter()).toBe("1/2"));
    await userEvent.type(input(), "s");
    expect(counter()).toBe("");
  });

  it("takes the focus back, its text selected, at every request to open it", async () => {
    render(
      <>
        <button>elsewhere</button>
        <SearchPanel tab={tab} />
      </>,
    );
    await userEvent.type(input(), "price");
    screen.getByRole("button", { name: "elsewhere" }).focus();
    act(() => useWorkspaceStore.getState().toggleSearch(true));
    expect(input()).toHaveFocus();
    const field = input() as HTMLInputElement;
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 5]);
  });

  it("counts truncated hits with a plus, and an empty field searches nothing", async () => {
    render(<SearchPanel tab={tab} />);
    vi.mocked(commands.runSearch).mockResolvedValueOnce(
      reply(
        Array.from({ length: 1000 }, (_, i) => hit(i)),
        true,
      ),
    );
    await userEvent.type(input(), "item{Enter}");
    await waitFor(() => expect(counter()).toBe("1/1000+"));
    expect(document.querySelectorAll(".search-hit").length).toBeLessThan(100);
    await userEvent.clear(input());
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(commands.runSearch).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".search-results")).toBeNull();
    expect(counter()).toBe("");
  });

  it("shows a failure under the options and clears it at the next search", async () => {
    render(<SearchPanel tab={tab} />);
    vi.mocked(commands.runSearch).mockRejectedValueOnce("invalid regular expression: missing )");
    await userEvent.type(input(), "(a{Enter}");
    expect(await screen.findByText("invalid regular expression: missing )")).toHaveClass(
      "search-error",
    );
    expect(document.querySelector(".search-meta")).toBeNull();
    vi.mocked(commands.runSearch).mockResolvedValueOnce(reply([hit(1)]));
    await userEvent.click(screen.getByRole("button", { name: "Search" }));
    await waitFor(() => expect(document.querySelector(".search-error")).toBeNull());
  });

  it("refuses a document without a node table, and Escape closes the panel", async () => {
    render(<SearchPanel tab={testTab(4, "rows.jsonl", { format: "jsonl", node_count: 0 })} />);
    await userEvent.type(input(), "x{Enter}");
    expect(screen.getByText("Document has no parsed tree (open it in Raw view).")).toHaveClass(
      "search-error",
    );
    expect(commands.runSearch).not.toHaveBeenCalled();
    await userEvent.type(input(), "{Escape}");
    expect(useWorkspaceStore.getState().searchOpen).toBe(false);
  });
});

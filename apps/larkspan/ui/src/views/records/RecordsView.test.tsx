// The records view's tests: counts, columns, the field chooser and record rows of a JSON Lines
// document, reached by role and by keyboard.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import type { JsonlField } from "../../native/types.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { FIELD_CHIPS, lineCellChars, recordsKey, toggleColumn } from "./columns.ts";
import { RecordsView } from "./RecordsView.tsx";

vi.mock("../../native/commands.ts");
const m = vi.mocked(commands);
sizedElements(300);

const numbered = (n: number, prefix: string) =>
  Array.from({ length: n }, (_, i) => ({ name: `${prefix}${i + 1}`, count: 100 - (i % 100) }));

/** The native field pages over `fields`: those whose name holds the filter, case ignored. */
function servesFields(fields: JsonlField[]) {
  m.jsonlFieldsPage.mockImplementation(async (_id, filter, limit) => {
    const matching = fields.filter((f) => f.name.toLowerCase().includes(filter.toLowerCase()));
    return { fields: matching.slice(0, limit), matched: matching.length, total: fields.length };
  });
}

beforeEach(() => {
  vi.clearAllMocks();
  servesFields(numbered(30, "f"));
  // 50 records, one per line from line 1 but record 3 starts on line 40 and does not parse.
  m.jsonlWindow.mockImplementation(async (_id, columns, offset, limit) => {
    const rows = [];
    for (let i = offset; i < Math.min(50, offset + limit); i++) {
      const valid = i !== 3;
      rows.push({
        index: i,
        line: i === 3 ? 40 : i + 1,
        valid,
        cells: columns.map((c) => (valid ? `${c}=${i}` : null)),
      });
    }
    return { rows, total: 50, invalid: 1 };
  });
  useWorkspaceStore.setState({
    tabs: [{ ...tab, viewMode: "records" }],
    activeId: 1,
    rawGoto: null,
  });
});

const tab = testTab(1, "a.jsonl", { format: "jsonl", node_count: 0, line_count: 50 });
const grid = () => screen.getByRole("grid", { name: "Records" });
/** The headings of the chosen columns (the record and line columns have no text). */
const headings = () =>
  within(grid())
    .getAllByRole("columnheader")
    .map((h) => h.textContent)
    .filter((t) => t !== "");
const recordRows = () => within(grid()).getAllByRole("row").slice(1);
const opened = () => {
  const state = useWorkspaceStore.getState();
  return [state.rawGoto, state.tabs[0].viewMode];
};

describe("RecordsView", () => {
  it("starts with the first 12 fields and adds a 13th at the right end", async () => {
    render(<RecordsView tab={tab} />);
    await waitFor(() => expect(headings()).toHaveLength(12));
    expect(headings()[11]).toBe("f12");
    expect(m.jsonlFieldsPage).toHaveBeenCalledWith(1, "", FIELD_CHIPS);
    expect(m.jsonlWindow).toHaveBeenLastCalledWith(
      1,
      numbered(12, "f").map((f) => f.name),
      0,
      200,
    );
    const f13 = screen.getByRole("button", { name: "f13" });
    expect(f13).not.toHaveClass("on");
    expect(f13).toHaveAttribute("title", "88 records");
    fireEvent.click(f13);
    await waitFor(() => expect(headings()).toHaveLength(13));
    expect(headings()[12]).toBe("f13");
    expect(f13).toHaveClass("opt", "on");
    await waitFor(() => expect(recordRows()[0]).toHaveTextContent("f13=0"));
    expect(grid()).toHaveAttribute("aria-colcount", "15");
    // A document this small offers every field as a toggle: no filter, nothing left out.
    expect(screen.getAllByRole("button", { pressed: false })).toHaveLength(17);
    expect(screen.queryByRole("searchbox")).toBeNull();
    expect(screen.queryByText(/more$/)).toBeNull();
  });

  it("shows the counts, the invalid record and opens raw at a record's line", async () => {
    render(<RecordsView tab={tab} />);
    await waitFor(() =>
      expect(document.querySelector(".jsonl-bar")).toHaveTextContent("50 records · 1 invalid"),
    );
    expect(screen.getByText("50 records")).toHaveClass("jsonl-count");
    expect(document.querySelector(".jsonl-invalid")).toHaveTextContent("· 1 invalid");
    expect(grid()).toHaveAttribute("aria-rowcount", "51");
    const rows = recordRows();
    expect(rows[3]).toHaveClass("jsonl-row", "invalid");
    expect(rows[3]).toHaveAttribute("aria-rowindex", "5");
    const cells = within(rows[3]).getAllByRole("gridcell");
    expect(cells[1]).toHaveTextContent("L40");
    expect(cells[1]).toHaveClass("jsonl-ln");
    expect(cells.slice(2).every((c) => c.textContent === "")).toBe(true);
    fireEvent.click(rows[3]);
    expect(opened()).toEqual([40, "raw"]);
  });

  it("reaches every row by keyboard and opens the current one with Enter", async () => {
    render(<RecordsView tab={tab} />);
    await waitFor(() => expect(recordRows()[0]).toHaveTextContent("f1=0"));
    const g = grid();
    expect(g).toHaveAttribute("tabindex", "0");
    fireEvent.keyDown(g, { key: "ArrowDown" });
    expect(g).toHaveAttribute("aria-activedescendant", recordRows()[0].id);
    expect(recordRows()[0]).toHaveAttribute("aria-selected", "true");
    fireEvent.keyDown(g, { key: "ArrowDown" });
    fireEvent.keyDown(g, { key: "ArrowDown" });
    fireEvent.keyDown(g, { key: "ArrowDown" });
    expect(screen.getByRole("row", { selected: true })).toHaveTextContent(/^3L40/);
    fireEvent.keyDown(g, { key: "End" });
    await waitFor(() =>
      expect(screen.getByRole("row", { selected: true })).toHaveAttribute("aria-rowindex", "51"),
    );
    expect(g).toHaveAttribute(
      "aria-activedescendant",
      screen.getByRole("row", { selected: true }).id,
    );
    fireEvent.keyDown(g, { key: "Enter" });
    expect(opened()).toEqual([50, "raw"]);
  });

  it("draws a bounded chooser for a record of 100,000 fields, each reachable by the filter", async () => {
    servesFields(numbered(100_000, "k"));
    render(<RecordsView tab={tab} />);
    await waitFor(() => expect(headings()).toHaveLength(12));
    const chips = () => document.querySelectorAll(".jsonl-cols .opt");
    expect(chips()).toHaveLength(FIELD_CHIPS);
    expect(screen.getByText("and 99,800 more")).toHaveClass("jsonl-more");
    fireEvent.change(screen.getByRole("searchbox", { name: "Filter fields" }), {
      target: { value: "K99999" },
    });
    const last = await screen.findByRole("button", { name: "k99999" });
    expect(chips()).toHaveLength(1);
    expect(screen.queryByText(/more$/)).toBeNull();
    expect(m.jsonlFieldsPage).toHaveBeenLastCalledWith(1, "K99999", FIELD_CHIPS);
    fireEvent.click(last);
    await waitFor(() => expect(headings().at(-1)).toBe("k99999"));
    // The filter does not choose the starting columns again.
    expect(headings()).toHaveLength(13);
    // k1, k10 to k19, …, k100000: 11,112 names.
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "k1" } });
    await waitFor(() => expect(screen.getByText("and 10,912 more")).toBeInTheDocument());
  });

  it("sizes the line cell from the document's last line", async () => {
    render(<RecordsView tab={{ ...tab, metadata: { ...tab.metadata, line_count: 12_341 } }} />);
    await waitFor(() => expect(headings()).toHaveLength(12));
    expect(document.querySelector(".jsonl")).toHaveStyle({ "--jsonl-ln-chars": "6" });
  });

  it("shows a document without records and survives a failed field list", async () => {
    m.jsonlFieldsPage.mockRejectedValue("no");
    m.jsonlWindow.mockResolvedValue({ rows: [], total: 0, invalid: 0 });
    render(<RecordsView tab={tab} />);
    await waitFor(() => expect(m.jsonlWindow).toHaveBeenCalled());
    expect(document.querySelector(".jsonl-bar")).toHaveTextContent(/^0 records$/);
    expect(headings()).toHaveLength(0);
    expect(recordRows()).toHaveLength(0);
    expect(screen.queryAllByRole("button")).toHaveLength(0);
    fireEvent.keyDown(grid(), { key: "ArrowDown" });
    expect(grid()).not.toHaveAttribute("aria-activedescendant");
  });

  it.each([
    [["a", "b"], "b", ["a"]],
    [["a"], "c", ["a", "c"]],
    [[], "a", ["a"]],
    [["a", "b", "c"], "a", ["b", "c"]],
  ])("toggling %j with %s gives %j", (columns, name, expected) => {
    expect(toggleColumn(columns, name)).toEqual(expected);
  });

  it.each([
    [0, 2],
    [5, 2],
    [99, 3],
    [999, 4],
    [1000, 5],
    [12_341, 6],
    [1_234_567, 8],
  ])("a document of %i lines has line cells of %i characters", (lines, chars) => {
    expect(lineCellChars(lines)).toBe(chars);
  });

  it.each([
    ["ArrowDown", null, 0],
    ["ArrowUp", null, 0],
    ["ArrowDown", 49, 49],
    ["ArrowUp", 0, 0],
    ["PageDown", 5, 15],
    ["PageDown", 45, 49],
    ["PageUp", 5, 0],
    ["Home", 30, 0],
    ["End", null, 49],
    ["Tab", 3, undefined],
  ] as const)("%s from row %s of 50 (10 per page) goes to %s", (key, current, next) => {
    expect(recordsKey(key, current, 50, 10)).toBe(next);
  });
});

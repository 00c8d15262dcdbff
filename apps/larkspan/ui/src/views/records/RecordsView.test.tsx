// The records view's tests: counts, columns and record rows of a JSON Lines document.
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { toggleColumn } from "./columns.ts";
import { RecordsView } from "./RecordsView.tsx";

vi.mock("../../native/commands.ts");
const m = vi.mocked(commands);
sizedElements(300);

const FIELDS = Array.from({ length: 30 }, (_, i) => ({ name: `f${i + 1}`, count: 100 - i }));

beforeEach(() => {
  vi.clearAllMocks();
  m.jsonlFields.mockResolvedValue(FIELDS);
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
});

const tab = testTab(1, "a.jsonl", { format: "jsonl", node_count: 0 });
const headings = () => [...document.querySelectorAll(".jsonl-th")].map((h) => h.textContent);

describe("RecordsView", () => {
  it("starts with the first 12 fields and adds a 13th at the right end", async () => {
    render(<RecordsView tab={tab} />);
    await waitFor(() => expect(headings()).toHaveLength(12));
    expect(headings()[11]).toBe("f12");
    expect(m.jsonlWindow).toHaveBeenLastCalledWith(
      1,
      FIELDS.slice(0, 12).map((f) => f.name),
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
    await waitFor(() =>
      expect(document.querySelector(".jsonl-row")?.textContent).toContain("f13=0"),
    );
  });

  it("shows the counts, the invalid record and opens raw at a record's line", async () => {
    render(<RecordsView tab={tab} />);
    await waitFor(() =>
      expect(document.querySelector(".jsonl-bar")).toHaveTextContent("50 records · 1 invalid"),
    );
    expect(document.querySelector(".jsonl-invalid")).toHaveTextContent("· 1 invalid");
    const rows = document.querySelectorAll(".jsonl-row");
    expect(rows[3]).toHaveClass("jsonl-row", "invalid");
    expect(within(rows[3] as HTMLElement).getByText("L40")).toHaveClass("jsonl-ln");
    expect([...rows[3].querySelectorAll(".jsonl-td")].every((c) => c.textContent === "")).toBe(
      true,
    );
    useWorkspaceStore.setState({
      tabs: [{ ...tab, viewMode: "records" }],
      activeId: 1,
      rawGoto: null,
    });
    fireEvent.click(rows[3]);
    const state = useWorkspaceStore.getState();
    expect([state.rawGoto, state.tabs[0].viewMode]).toEqual([40, "raw"]);
  });

  it("shows a document without records and survives a failed field list", async () => {
    m.jsonlFields.mockRejectedValue("no");
    m.jsonlWindow.mockResolvedValue({ rows: [], total: 0, invalid: 0 });
    render(<RecordsView tab={tab} />);
    await waitFor(() => expect(m.jsonlWindow).toHaveBeenCalled());
    expect(document.querySelector(".jsonl-bar")).toHaveTextContent(/^0 records$/);
    expect(document.querySelectorAll(".jsonl-row, .jsonl-th, .opt")).toHaveLength(0);
  });

  it.each([
    [["a", "b"], "b", ["a"]],
    [["a"], "c", ["a", "c"]],
    [[], "a", ["a"]],
    [["a", "b", "c"], "a", ["b", "c"]],
  ])("toggling %j with %s gives %j", (columns, name, expected) => {
    expect(toggleColumn(columns, name)).toEqual(expected);
  });
});

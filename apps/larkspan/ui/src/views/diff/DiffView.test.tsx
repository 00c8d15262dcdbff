// The diff view's tests: its sides and a comparison.
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as commands from "../../native/commands.ts";
import type { DiffEntry, DiffReply } from "../../native/types.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { DiffView } from "./DiffView.tsx";
import { choose, optionNames } from "../../controls/testDropDown.ts";

vi.mock("../../native/commands.ts");

const a = testTab(1, "a.json");
const b = testTab(2, "b.json");
const c = testTab(3, "c.json");
const rows = testTab(4, "rows.jsonl", { format: "jsonl", node_count: 0 });

const entry = (kind: DiffEntry["kind"], path: string, l: number | null, r: number | null) =>
  ({
    kind,
    path,
    left: l === null ? null : `left ${path}`,
    right: r === null ? null : `right ${path}`,
    left_line: l,
    right_line: r,
  }) as DiffEntry;

const reply = (entries: DiffEntry[], truncated = false): DiffReply => ({
  entries,
  summary: {
    added: entries.filter((e) => e.kind === "added").length,
    removed: entries.filter((e) => e.kind === "removed").length,
    changed: entries.filter((e) => e.kind === "changed").length,
  },
  truncated,
});

sizedElements();
beforeEach(() => vi.resetAllMocks());

const picker = (name: string) => screen.getByRole("combobox", { name });
const sideNames = () => [picker("Left document").textContent, picker("Right document").textContent];
const chips = () =>
  Array.from(document.querySelectorAll(".diff-chip"), (el) => [el.textContent, el.className]);
const paths = () => Array.from(document.querySelectorAll(".diff-path"), (el) => el.textContent);

function show(active: typeof a, tabs = [a, b, c, rows]) {
  useWorkspaceStore.setState({ tabs, activeId: active.docId });
  return render(<DiffView tab={active} />);
}

describe("DiffView sides", () => {
  it("asks for two parseable documents while fewer than two can be compared", () => {
    show(a, [a, rows]);
    expect(document.querySelector(".diff .placeholder")).toHaveTextContent(
      "Open two parseable JSON documents to compare them here.(JSONL/NDJSON and files with " +
        "parse errors can't be diffed.)",
    );
    expect(screen.queryByRole("button", { name: "Compare" })).toBeNull();
  });

  it.each([
    ["an active candidate", b, ["b.json", "a.json"]],
    ["a JSON Lines tab", rows, ["a.json", "b.json"]],
  ])("starts from %s", async (_, active, sides) => {
    show(active);
    expect(sideNames()).toEqual(sides);
    expect(await optionNames("Left document")).toEqual(["a.json", "b.json", "c.json"]);
  });

  it("takes up a second document opened later and keeps the chosen sides", async () => {
    show(a, [a, rows]);
    act(() => useWorkspaceStore.setState({ tabs: [a, rows, c] }));
    expect(sideNames()).toEqual(["a.json", "c.json"]);
    act(() => useWorkspaceStore.setState({ tabs: [a, rows, c, b] }));
    expect(sideNames()).toEqual(["a.json", "c.json"]);
  });
});

describe("DiffView when the sides change", () => {
  async function compared() {
    vi.mocked(commands.runDiff).mockResolvedValueOnce(reply([entry("changed", "$.a", 2, 2)]));
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    await waitFor(() => expect(paths()).toEqual(["$.a"]));
  }

  it.each([
    ["the right", [a, c, rows], ["a.json", "c.json"], [1, 3]],
    ["the left", [b, c, rows], ["c.json", "b.json"], [3, 2]],
  ])(
    "falls back to an open document when %s side's tab closes, dropping the comparison",
    async (_, tabs, names, ids) => {
      show(a);
      await compared();
      act(() => useWorkspaceStore.setState({ tabs }));
      expect(sideNames()).toEqual(names);
      expect([paths(), chips()]).toEqual([[], []]);
      vi.mocked(commands.runDiff).mockResolvedValueOnce(reply([]));
      await userEvent.click(screen.getByRole("button", { name: "Compare" }));
      await screen.findByText("No differences for the current filter.");
      expect(commands.runDiff).toHaveBeenLastCalledWith(...ids, { mode: "by_index" });
    },
  );

  it("hides a comparison once the user picks another side", async () => {
    show(a);
    await compared();
    await choose("Right document", "c.json");
    expect([paths(), chips()]).toEqual([[], []]);
    expect(screen.queryByText("No differences for the current filter.")).toBeNull();
  });

  it("shows no late reply for sides that changed while it ran", async () => {
    show(a);
    let answer: (r: DiffReply) => void = () => {};
    vi.mocked(commands.runDiff).mockReturnValueOnce(new Promise((r) => (answer = r)));
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    expect(screen.getByRole("button", { name: "Comparing…" })).toBeDisabled();
    await choose("Right document", "c.json");
    await act(async () => answer(reply([entry("added", "$.x", null, 1)])));
    expect(screen.getByRole("button", { name: "Compare" })).toBeEnabled();
    expect([paths(), chips()]).toEqual([[], []]);
  });
});

describe("DiffView comparison", () => {
  it("refuses the same document on both sides", async () => {
    show(a);
    await choose("Right document", "a.json");
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    expect(screen.getByText("Pick two different documents.")).toHaveClass("parse-error-banner");
    expect(commands.runDiff).not.toHaveBeenCalled();
  });

  it("sends the key as typed in the by-key mode", async () => {
    show(a);
    vi.mocked(commands.runDiff).mockResolvedValue(reply([]));
    await choose("Array matching", "Arrays: by key");
    expect(picker("Array matching")).toHaveAttribute("title", "How array elements are matched");
    const key = screen.getByRole("textbox", { name: "Key field" });
    expect(key).toHaveValue("id");
    expect(key).toHaveAttribute("placeholder", "key");
    await userEvent.type(key, " ");
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    expect(commands.runDiff).toHaveBeenCalledWith(1, 2, { mode: "by_key", key: "id " });
    await choose("Array matching", "Arrays: by index");
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    expect(commands.runDiff).toHaveBeenLastCalledWith(1, 2, { mode: "by_index" });
  });

  it("shows zero chips and the empty message for identical documents", async () => {
    show(a);
    vi.mocked(commands.runDiff).mockResolvedValueOnce(reply([]));
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    await screen.findByText("No differences for the current filter.");
    expect(chips()).toEqual([
      ["Added 0", "diff-chip added on"],
      ["Removed 0", "diff-chip removed on"],
      ["Changed 0", "diff-chip changed on"],
    ]);
  });

  it("filters by chips, keeping the filter over a new comparison", async () => {
    show(a);
    const first = reply(
      [
        entry("changed", "$.a", 2, 2),
        entry("removed", "$.b", 3, null),
        entry("added", "$.c", null, 4),
      ],
      true,
    );
    vi.mocked(commands.runDiff).mockResolvedValueOnce(first);
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    await waitFor(() => expect(paths()).toEqual(["$.a", "$.b", "$.c"]));
    expect(screen.getByText("truncated")).toHaveClass("search-meta");
    await userEvent.click(screen.getByRole("button", { name: "Changed 1" }));
    expect(paths()).toEqual(["$.b", "$.c"]);
    expect(screen.getByRole("button", { name: "Changed 1" })).toHaveAttribute(
      "aria-pressed",
      "false",
    );

    vi.mocked(commands.runDiff).mockResolvedValueOnce(reply([entry("changed", "$.z", 1, 1)]));
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    await screen.findByText("No differences for the current filter.");
    expect(chips()[2]).toEqual(["Changed 1", "diff-chip changed"]);
  });

  it("jumps from each side to its line in its own document; an absent side is disabled", async () => {
    show(a);
    vi.mocked(commands.runDiff).mockResolvedValueOnce(
      reply([entry("changed", "$.a", 2, 5), entry("removed", "$.b", 3, null)]),
    );
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    const row = await waitFor(() => {
      const r = document.querySelectorAll(".diff-row");
      expect(r).toHaveLength(2);
      return r;
    });
    expect(row[1]).toHaveClass("diff-row removed");
    expect(row[1].querySelector(".diff-tag.removed")).toHaveTextContent("R");
    const absent = row[1].querySelector(".diff-side.right") as HTMLButtonElement;
    expect([absent.textContent, absent.title, absent.disabled]).toEqual(["—", "absent", true]);
    const right = screen.getByRole("button", { name: "right $.a" });
    expect(right).toHaveAttribute("title", "right line 5");
    expect(screen.getByRole("button", { name: "left $.a" })).toHaveAttribute(
      "title",
      "left line 2",
    );
    await userEvent.click(right);
    const s = useWorkspaceStore.getState();
    expect([s.activeId, s.rawGoto, s.tabs.find((t) => t.docId === 2)?.viewMode]).toEqual([
      2,
      5,
      "raw",
    ]);
  });

  it("shows a native failure in the banner and clears the result", async () => {
    show(a);
    vi.mocked(commands.runDiff).mockResolvedValueOnce(reply([entry("added", "$.x", null, 1)]));
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    await waitFor(() => expect(paths()).toEqual(["$.x"]));
    vi.mocked(commands.runDiff).mockRejectedValueOnce("unknown right document");
    await userEvent.click(screen.getByRole("button", { name: "Compare" }));
    expect(await screen.findByText("unknown right document")).toHaveClass("parse-error-banner");
    expect(paths()).toEqual([]);
    expect(chips()).toEqual([]);
  });
});

// Tests of the diff's candidate documents, the choice of sides and the shown entries.
import { describe, expect, it } from "vitest";
import { chooseSides, diffCandidates, initialLeft, kindLabel, shownEntries } from "./sides.ts";

const tab = (docId: number, format = "json", nodeCount = 10) => ({
  docId,
  metadata: { format, node_count: nodeCount },
});

describe("diffCandidates", () => {
  it("keeps parsed JSON tabs in tab order", () => {
    const tabs = [tab(1), tab(2, "jsonl", 0), tab(3, "json", 0), tab(4), tab(5, "ndjson", 0)];
    expect(diffCandidates(tabs).map((t) => t.docId)).toEqual([1, 4]);
  });
});

describe("choice of sides", () => {
  const c = [tab(1), tab(2), tab(3)];

  it.each([
    ["active candidate on the left", c, 2, [2, 1]],
    ["active not a candidate", [tab(1), tab(3)], 9, [1, 3]],
    ["a single candidate", [tab(4)], 4, [4, null]],
    ["no candidates", [], null, [null, null]],
  ] as const)("starts with %s", (_, cands, active, sides) => {
    const left = initialLeft(cands, active);
    const got = chooseSides(cands, left, null);
    expect([got.left, got.right]).toEqual(sides);
  });

  it("fills the right side when a second candidate opens, keeping the left", () => {
    let sides = chooseSides([tab(1)], initialLeft([tab(1)], 1), null);
    expect(sides).toEqual({ left: 1, right: null });
    sides = chooseSides([tab(1), tab(7)], sides.left, sides.right);
    expect(sides).toEqual({ left: 1, right: 7 });
  });

  it.each([
    ["the right side's", c, 1, 9, [1, 2]],
    ["the left side's", c, 9, 1, [2, 1]],
    ["both sides'", c, 8, 9, [1, 2]],
    ["the right side's, one candidate left,", [tab(1)], 1, 9, [1, null]],
    ["the left side's, one candidate left,", [tab(2)], 9, 2, [null, 2]],
  ] as const)("falls back when %s document is gone", (_, cands, left, right, sides) => {
    const got = chooseSides(cands, left, right);
    expect([got.left, got.right]).toEqual(sides);
  });

  it("fills the right side with the first other candidate, even when the sides then match", () => {
    // The user picked the same document on both sides; that is refused when comparing.
    expect(chooseSides(c, 2, 2)).toEqual({ left: 2, right: 2 });
    expect(chooseSides(c, 1, null)).toEqual({ left: 1, right: 2 });
  });
});

describe("shownEntries", () => {
  const entries = [
    { kind: "added", path: "$.a" },
    { kind: "changed", path: "$.b" },
    { kind: "removed", path: "$.c" },
    { kind: "changed", path: "$.d" },
  ];

  it.each([
    [
      ["added", "removed", "changed"],
      ["$.a", "$.b", "$.c", "$.d"],
    ],
    [["changed"], ["$.b", "$.d"]],
    [
      ["added", "removed"],
      ["$.a", "$.c"],
    ],
    [[], []],
  ])("showing %j", (kinds, paths) => {
    expect(shownEntries(entries, new Set(kinds)).map((e) => e.path)).toEqual(paths);
  });

  it("labels kinds capitalised", () => {
    expect(["added", "removed", "changed"].map(kindLabel)).toEqual(["Added", "Removed", "Changed"]);
  });
});

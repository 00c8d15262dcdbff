// Tests of the tree's rules: the expanded state, its keys, copy texts, labels and menu placement.
import { describe, expect, it } from "vitest";
import {
  imageLabel,
  isExpanded,
  keyMayBeCut,
  keyText,
  pointerKey,
  SHOWN_KEY_CHARS,
  menuPlacement,
  parentIndex,
  treeKey,
} from "./treeRules.ts";
import { lookup, row } from "./testRows.ts";

// $ { a: { b, c }, d: [ ] (collapsed) , e: 1 }
const tree = [
  row(0, 0, "object"),
  row(1, 1, "object"),
  row(2, 2, "number"),
  row(3, 2, "number"),
  row(4, 1, "array"),
  row(7, 1, "number"),
];

describe("expanded state", () => {
  it.each([
    ["the next row is deeper", 0, [], true],
    ["the next row is not deeper", 4, [4], false],
    ["a scalar", 2, [2], false],
    ["an empty container", 6, [9], false],
  ] as const)("%s", (_, index, mirror, expected) => {
    const rows = [...tree, row(9, 1, "array", { child_count: 0 })];
    expect(isExpanded(lookup(rows), index, rows[index], new Set(mirror))).toBe(expected);
  });

  it("falls back to the mirror when the next row is not fetched", () => {
    const rows = [tree[0], tree[1]];
    expect(isExpanded(lookup(rows), 1, rows[1], new Set([0]))).toBe(false);
    expect(isExpanded(lookup(rows), 1, rows[1], new Set([0, 1]))).toBe(true);
  });
});

describe("tree keys", () => {
  const at = lookup(tree);
  const none = new Set<number>([0]);
  it.each([
    ["ArrowDown", 2, { kind: "select", index: 3 }, true],
    ["ArrowUp", 2, { kind: "select", index: 1 }, true],
    ["Home", 4, { kind: "select", index: 0 }, true],
    ["End", 0, { kind: "select", index: 5 }, true],
    ["ArrowRight", 1, { kind: "select", index: 2 }, true],
    ["ArrowRight", 4, { kind: "toggle", index: 4, collapse: false }, true],
    ["ArrowRight", 2, { kind: "none" }, false],
    ["ArrowLeft", 1, { kind: "toggle", index: 1, collapse: true }, true],
    ["ArrowLeft", 3, { kind: "select", index: 1 }, true],
    ["ArrowLeft", 4, { kind: "select", index: 0 }, true],
    ["ArrowLeft", 5, { kind: "select", index: 0 }, true],
    ["Enter", 0, { kind: "toggle", index: 0, collapse: true }, true],
    [" ", 4, { kind: "toggle", index: 4, collapse: false }, true],
    ["Enter", 2, { kind: "none" }, false],
  ] as const)("%s on row %i", (key, s, action, prevent) => {
    expect(treeKey(key, s, tree.length, at, none)).toEqual({ action, preventDefault: prevent });
  });

  it("Arrow Left does nothing on the root and stops at a row not in the cache", () => {
    const collapsed = [{ ...tree[0], child_count: 0 }];
    expect(treeKey("ArrowLeft", 0, 1, lookup(collapsed), none)).toEqual({
      action: { kind: "none" },
      preventDefault: true,
    });
    const holes = [tree[0], undefined, tree[2], tree[3]];
    expect(parentIndex(lookup(holes), 3)).toBeUndefined();
    expect(treeKey("ArrowLeft", 3, 4, lookup(holes), none)).toEqual({
      action: { kind: "none" },
      preventDefault: true,
    });
    // A row that is not fetched itself: no move, and the default action stays.
    expect(treeKey("ArrowLeft", 1, 4, lookup(holes), none)).toEqual({
      action: { kind: "none" },
      preventDefault: false,
    });
    expect(treeKey("a", 0, 4, lookup(holes), none)).toBeUndefined();
  });
});

describe("copy texts, labels and menu placement", () => {
  it.each([
    [row(1, 1, "number", { key: "name" }), "name", "name"],
    [row(1, 1, "number", { key: null, array_index: 3 }), "3", "[3]"],
    [row(0, 0, "object"), "", "[0]"],
  ])("key text and image label of %#", (r, key, label) => {
    expect(keyText(r)).toBe(key);
    expect(imageLabel(r)).toBe(label);
  });

  it("tells a key that may be cut and reads a whole key back from a pointer", () => {
    const member = (key: string) => row(1, 1, "number", { key });
    expect(keyMayBeCut(member("k".repeat(SHOWN_KEY_CHARS)))).toBe(false);
    expect(keyMayBeCut(member(`${"k".repeat(SHOWN_KEY_CHARS)}…`))).toBe(true);
    // Counted in characters, not code units: 200 emoji are 400 of them.
    expect(keyMayBeCut(member("\u{1F600}".repeat(SHOWN_KEY_CHARS)))).toBe(false);
    expect(keyMayBeCut(row(1, 1, "number", { key: null, array_index: 3 }))).toBe(false);
    expect(pointerKey("/a/0/x~1y~0")).toBe("x/y~");
    expect(pointerKey("/a/~01")).toBe("~1");
    expect(pointerKey("/")).toBe("");
  });

  it.each([
    [100, 100, 1000, 800, 100, 100],
    [990, 790, 1000, 800, 780, 520],
    [500, 700, 1000, 800, 500, 520],
  ])("pointer (%i, %i) on %ix%i opens at (%i, %i)", (x, y, w, h, left, top) => {
    expect(menuPlacement(x, y, w, h)).toEqual({ left, top });
  });
});

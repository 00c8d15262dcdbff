// Tests of mapping a long list onto the capped scroll space.
import { describe, expect, it } from "vitest";
import {
  MAX_ELEMENT_HEIGHT,
  drawnRange,
  offsetForRow,
  scrollSpace,
  toElementOffset,
  toListOffset,
} from "./scrollSpace.ts";

describe("scroll space", () => {
  it("maps one to one while the list fits under the cap", () => {
    const s = scrollSpace(1000, 22, 440);
    expect(s.elementHeight).toBe(22_000);
    expect(toListOffset(s, 1234)).toBe(1234);
    expect(toElementOffset(s, 1234)).toBe(1234);
    expect(drawnRange(s, 1234, 24)).toEqual({ first: 56 - 24, last: 76 + 24 });
  });

  it.each([
    ["a 10M-row tree", 10_000_000, 22],
    ["a 10M-line raw view", 10_000_000, 20],
    ["a 10.5M-row tree", 10_500_000, 22],
    // The heights of the largest and smallest font settings.
    ["a 10M-row tree at 22 px and line height 2.2", 10_000_000, 51],
    ["a 10M-line raw view at 10 px and line height 1.1", 10_000_000, 11],
  ])("reaches the last row of %s", (_, count, rowHeight) => {
    const s = scrollSpace(count, rowHeight, 800);
    expect(s.elementHeight).toBe(MAX_ELEMENT_HEIGHT);
    const end = toListOffset(s, s.maxElement);
    expect(end).toBe(count * rowHeight - 800);
    const range = drawnRange(s, end, 24);
    expect(range.last).toBe(count - 1);
    // The last row's bottom meets the viewport's bottom.
    expect((count - 1) * rowHeight + rowHeight - end).toBe(800);
    // Every row is reachable: scrolling to one and back lands within a row of it.
    for (const row of [1, 1_500_000, count / 2, count - 2]) {
      const list = offsetForRow(s, 0, row, "start");
      const back = toListOffset(s, Math.round(toElementOffset(s, list)));
      expect(Math.abs(back - list)).toBeLessThan(rowHeight);
    }
  });

  it("clamps offsets to the list and draws nothing for an empty one", () => {
    const s = scrollSpace(10, 20, 400);
    expect(toListOffset(s, 999)).toBe(0);
    expect(drawnRange(scrollSpace(0, 20, 400), 0, 30)).toEqual({ first: 0, last: -1 });
    expect(drawnRange(s, 0, 30)).toEqual({ first: 0, last: 9 });
  });

  it.each([
    // offset, row, align -> new offset (rows of 20 in a 100-pixel viewport, 1000 rows)
    [0, 2, "auto", 0],
    [0, 5, "auto", 20],
    [400, 10, "auto", 200],
    [0, 50, "start", 1000],
    [0, 50, "center", 960],
    [0, 0, "center", 0],
    [0, 5000, "start", 19_900],
    [0, -3, "start", 0],
  ] as const)("from %i, row %i aligned %s goes to %i", (offset, row, align, expected) => {
    expect(offsetForRow(scrollSpace(1000, 20, 100), offset, row, align)).toBe(expected);
  });
});

// Tests of the row heights derived from the font settings.
import { describe, expect, it } from "vitest";
import { applyRowHeights, rowHeights } from "./rowHeights.ts";

describe("rowHeights", () => {
  it.each([
    // font size, line height -> tree, raw
    [13, 1.5, 22, 20],
    [18, 1.5, 29, 27],
    [22, 1.5, 35, 33],
    [22, 2.2, 51, 49],
    [13, 1.1, 18, 15],
    [10, 1.1, 18, 11],
    [14, 1.5, 23, 21],
  ])("font %i px at line height %f: tree %i, raw %i", (fontSize, lineHeight, tree, raw) => {
    const h = rowHeights({ fontSize, lineHeight });
    expect([h.tree, h.raw]).toEqual([tree, raw]);
    // The small-type lists do not follow the monospace font.
    expect([h.records, h.hits, h.diff]).toEqual([24, 24, 24]);
  });

  it("carries every height to the stylesheet as a custom property", () => {
    const root = document.createElement("div");
    applyRowHeights(root, rowHeights({ fontSize: 18, lineHeight: 1.5 }));
    expect(
      ["--row-tree", "--row-raw", "--row-records", "--row-hits", "--row-diff"].map((p) =>
        root.style.getPropertyValue(p),
      ),
    ).toEqual(["29px", "27px", "24px", "24px", "24px"]);
  });
});

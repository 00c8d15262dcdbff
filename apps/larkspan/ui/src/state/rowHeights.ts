// The row heights of every list, in one place: the lists' arithmetic reads them from here, and
// the stylesheet reads the same figures from the custom properties applyRowHeights sets.
import type { Settings } from "../native/types.ts";

export interface RowHeights {
  /** Tree rows: one monospace line and a little room around it. */
  tree: number;
  /** Raw lines: exactly one monospace line, which is also each wrapped line's height. */
  raw: number;
  /** Records, search hits, query results and diff entries, in the fixed small type. */
  records: number;
  hits: number;
  diff: number;
}

/** The lists drawn in the fixed small type keep their heights whatever the settings. */
export const FIXED_ROW_HEIGHTS = Object.freeze({ records: 24, hits: 24, diff: 24 });

/** Room for the tree row's 16-pixel image button at the smallest font. */
const TREE_MIN = 18;

/**
 * The heights for a monospace font of `fontSize` pixels and a line height of `lineHeight` (a
 * multiple of the font size): 22 and 20 pixels at the default 13 and 1.5.
 */
export function rowHeights({
  fontSize,
  lineHeight,
}: Pick<Settings, "fontSize" | "lineHeight">): RowHeights {
  const line = Math.ceil(fontSize * lineHeight - 1e-9);
  return {
    tree: Math.max(TREE_MIN, line + 2),
    raw: line,
    ...FIXED_ROW_HEIGHTS,
  };
}

/** The custom property that carries each height to the stylesheet. */
export const ROW_HEIGHT_PROPERTIES: Readonly<Record<keyof RowHeights, string>> = {
  tree: "--row-tree",
  raw: "--row-raw",
  records: "--row-records",
  hits: "--row-hits",
  diff: "--row-diff",
};

export function applyRowHeights(root: HTMLElement, heights: RowHeights): void {
  for (const [key, property] of Object.entries(ROW_HEIGHT_PROPERTIES)) {
    root.style.setProperty(property, `${heights[key as keyof RowHeights]}px`);
  }
}

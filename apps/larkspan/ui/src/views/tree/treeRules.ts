// The tree view's rules that depend only on the rows: which rows expand, which look expanded,
// where the keys move the selection and what the context menu copies.
import type { TreeRow } from "../../native/types.ts";

/** Row lookup of the view's cache: the row at an index, or nothing when it is not fetched. */
export type RowAt = (index: number) => TreeRow | undefined;

export function isExpandable(row: TreeRow): boolean {
  return (row.value_type === "object" || row.value_type === "array") && row.child_count > 0;
}

/**
 * The next row tells whether a row is expanded (it is one of its children exactly when it is
 * deeper); only when that row is not fetched yet does the view's own record of what it expanded
 * decide.
 */
export function isExpanded(
  rowAt: RowAt,
  index: number,
  row: TreeRow,
  mirror: ReadonlySet<number>,
): boolean {
  if (!isExpandable(row)) return false;
  const next = rowAt(index + 1);
  return next ? next.depth > row.depth : mirror.has(row.id);
}

/** The row of the parent of the row at `index`: none for the root, or when a row on the way up is not fetched. */
export function parentIndex(rowAt: RowAt, index: number): number | undefined {
  const row = rowAt(index);
  if (!row || row.parent_id === null) return undefined;
  for (let i = index - 1; i >= 0; i--) {
    const above = rowAt(i);
    if (!above) return undefined;
    if (above.depth === row.depth - 1) return i;
  }
  return undefined;
}

export type KeyAction =
  | { kind: "select"; index: number }
  | { kind: "toggle"; index: number; collapse: boolean }
  | { kind: "none" };

export interface KeyResult {
  action: KeyAction;
  /** Whether the web view's default action (scrolling) is cancelled. */
  preventDefault: boolean;
}

const NONE: KeyAction = { kind: "none" };

/** What a key on the focused tree does with selection `s` of `total` rows. */
export function treeKey(
  key: string,
  s: number,
  total: number,
  rowAt: RowAt,
  mirror: ReadonlySet<number>,
): KeyResult | undefined {
  switch (key) {
    case "ArrowDown":
      return { action: { kind: "select", index: s + 1 }, preventDefault: true };
    case "ArrowUp":
      return { action: { kind: "select", index: s - 1 }, preventDefault: true };
    case "Home":
      return { action: { kind: "select", index: 0 }, preventDefault: true };
    case "End":
      return { action: { kind: "select", index: total - 1 }, preventDefault: true };
  }
  const row = rowAt(s);
  switch (key) {
    case "ArrowRight": {
      if (!row || !isExpandable(row)) return { action: NONE, preventDefault: false };
      const action: KeyAction = isExpanded(rowAt, s, row, mirror)
        ? { kind: "select", index: s + 1 }
        : { kind: "toggle", index: s, collapse: false };
      return { action, preventDefault: true };
    }
    case "ArrowLeft": {
      if (!row) return { action: NONE, preventDefault: false };
      if (isExpandable(row) && isExpanded(rowAt, s, row, mirror)) {
        return { action: { kind: "toggle", index: s, collapse: true }, preventDefault: true };
      }
      const parent = parentIndex(rowAt, s);
      return {
        action: parent === undefined ? NONE : { kind: "select", index: parent },
        preventDefault: true,
      };
    }
    case "Enter":
    case " ": {
      if (!row || !isExpandable(row)) return { action: NONE, preventDefault: false };
      return {
        action: { kind: "toggle", index: s, collapse: isExpanded(rowAt, s, row, mirror) },
        preventDefault: true,
      };
    }
  }
  return undefined;
}

/** The text of "Copy key": the key, else the index in decimal, else nothing (the root). */
export function keyText(row: TreeRow): string {
  if (row.key !== null) return row.key;
  if (row.array_index !== null) return String(row.array_index);
  return "";
}

/** Longest key a row holds whole; a longer one is cut to this many characters and a "…". */
export const SHOWN_KEY_CHARS = 200;

/** Whether the row's key may have been cut, so that copying it needs the whole one. */
export const keyMayBeCut = (row: TreeRow) =>
  row.key !== null && [...row.key].length > SHOWN_KEY_CHARS;

/** The last reference token of a JSON pointer, unescaped (RFC 6901): an object member's key. */
export function pointerKey(pointer: string): string {
  return pointer
    .slice(pointer.lastIndexOf("/") + 1)
    .replaceAll("~1", "/")
    .replaceAll("~0", "~");
}

/** The image preview's label: the key, else the index in brackets (0 for the root). */
export function imageLabel(row: TreeRow): string {
  return row.key ?? `[${row.array_index ?? 0}]`;
}

export const MENU_MARGIN_X = 220;
export const MENU_MARGIN_Y = 280;

/** The context menu's top left corner for a pointer at (x, y) on a page of that size. */
export function menuPlacement(
  x: number,
  y: number,
  width: number,
  height: number,
): { left: number; top: number } {
  return { left: Math.min(x, width - MENU_MARGIN_X), top: Math.min(y, height - MENU_MARGIN_Y) };
}

// The records view's choice of columns and its measures.

/** Columns a records view starts with: the first fields in the order they first appear. */
export const FIRST_COLUMNS = 12;

/**
 * Field toggles the column chooser draws at most; the others are named by a count and found
 * through the filter box, so a record of a million names costs no more than one of two hundred.
 */
export const FIELD_CHIPS = 200;

/** A click on a field's toggle: removed when chosen, else appended at the right end. */
export function toggleColumn(columns: readonly string[], name: string): string[] {
  return columns.includes(name) ? columns.filter((c) => c !== name) : [...columns, name];
}

/**
 * Characters of the longest line cell of a document of `lines` lines: "L" and the digits of
 * its last line (no record starts below it).
 */
export function lineCellChars(lines: number): number {
  return 1 + String(Math.max(1, Math.floor(lines))).length;
}

/** The row that a key moves the keyboard's current row to, or undefined for other keys. */
export function recordsKey(
  key: string,
  current: number | null,
  total: number,
  pageRows: number,
): number | undefined {
  if (total === 0) return undefined;
  const at = current ?? -1;
  const step = Math.max(1, pageRows);
  let next: number;
  switch (key) {
    case "ArrowDown":
      next = at + 1;
      break;
    case "ArrowUp":
      next = current === null ? 0 : at - 1;
      break;
    case "PageDown":
      next = at + step;
      break;
    case "PageUp":
      next = at - step;
      break;
    case "Home":
      next = 0;
      break;
    case "End":
      next = total - 1;
      break;
    default:
      return undefined;
  }
  return Math.min(total - 1, Math.max(0, next));
}

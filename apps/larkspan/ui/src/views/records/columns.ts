// The records view's choice of columns.

/** Columns a records view starts with: the first fields in the order they first appear. */
export const FIRST_COLUMNS = 12;

/** A click on a field's toggle: removed when chosen, else appended at the right end. */
export function toggleColumn(columns: readonly string[], name: string): string[] {
  return columns.includes(name) ? columns.filter((c) => c !== name) : [...columns, name];
}

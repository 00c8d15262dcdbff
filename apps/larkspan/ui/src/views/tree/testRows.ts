// Tree rows for the tests, built from a compact description.
import type { NodeKind, TreeRow } from "../../native/types.ts";

export function row(
  id: number,
  depth: number,
  kind: NodeKind,
  extra: Partial<TreeRow> = {},
): TreeRow {
  const container = kind === "object" || kind === "array";
  return {
    id,
    parent_id: depth === 0 ? null : 0,
    key: depth === 0 ? null : `k${id}`,
    array_index: null,
    value_type: kind,
    child_count: container ? 2 : 0,
    depth,
    byte_start: 0,
    byte_end: 10,
    line: id + 1,
    column: 1,
    preview: container ? (kind === "object" ? "{ 2 keys }" : "[ 2 items ]") : "1",
    ...extra,
  };
}

/** A lookup over a sparse list of rows: holes are rows not in the cache. */
export const lookup =
  (rows: (TreeRow | undefined)[]) =>
  (i: number): TreeRow | undefined =>
    rows[i];

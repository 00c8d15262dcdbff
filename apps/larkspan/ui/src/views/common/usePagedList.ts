// A virtualised list whose rows come through a row window cache: the pair every paged view uses.
import type { FetchRows } from "./rowWindowCache.ts";
import { useFixedRowList } from "./useFixedRowList.ts";
import { useEnsureRange, useRowWindowCache } from "./useRowWindowCache.ts";

export function usePagedList<T>(
  fetchRows: FetchRows<T>,
  inputs: string,
  rowHeight: number,
  overscan: number,
  measured = false,
) {
  const cache = useRowWindowCache<T>(fetchRows, inputs);
  const list = useFixedRowList(cache.shownTotal, rowHeight, overscan, measured);
  useEnsureRange(cache, list.first, list.last);
  return { cache, ...list };
}

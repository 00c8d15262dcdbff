// A virtualised list whose rows come through a row window cache: the pair every paged view uses.
import type { FetchRows } from "./rowWindowCache.ts";
import { useFixedRowList } from "./useFixedRowList.ts";
import { useEnsureRange, useRowWindowCache } from "./useRowWindowCache.ts";

export function usePagedList<T>(
  fetchRows: FetchRows<T>,
  inputs: string,
  rowHeight: number,
  overscan: number,
) {
  const cache = useRowWindowCache<T>(fetchRows, inputs);
  const list = useFixedRowList(cache.shownTotal, rowHeight, overscan);
  useEnsureRange(cache, list.first, list.last);
  return { cache, ...list };
}

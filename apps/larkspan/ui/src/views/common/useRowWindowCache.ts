// The row window cache as a hook: one cache per view, reset when the view's inputs change.
import { useEffect, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { RowWindowCache, type FetchRows } from "./rowWindowCache.ts";

/**
 * A row window cache for the life of the calling component. `inputs` names which rows these
 * are (a document id, a tree version, a column list, joined into one text): whenever it
 * changes, the cache starts afresh with the first block. `fetchRows` is read at request time,
 * so it may close over the latest inputs.
 */
export function useRowWindowCache<T>(fetchRows: FetchRows<T>, inputs: string): RowWindowCache<T> {
  const [cache] = useState(() => new RowWindowCache<T>(fetchRows));
  useEffect(() => {
    cache.setFetch(fetchRows);
  });
  useEffect(() => {
    cache.restart();
  }, [cache, inputs]);
  useSyncExternalStore(cache.subscribe, cache.version);
  return cache;
}

/**
 * Asks the cache for the drawn rows whenever they change, while the list has rows. After a
 * reset the drawn range is asked for at once, beside the first block, so a refresh deep in a
 * long list fills the rows in view in one round trip.
 */
export function useEnsureRange<T>(cache: RowWindowCache<T>, first: number, last: number): void {
  const shown = cache.shownTotal;
  const generation = cache.generation;
  // Before the frame is painted, so the request is on its way while the placeholders show.
  useLayoutEffect(() => {
    if (shown > 0 && last >= first) cache.ensureRange(first, Math.min(last, shown - 1));
  }, [cache, first, last, shown, generation]);
}

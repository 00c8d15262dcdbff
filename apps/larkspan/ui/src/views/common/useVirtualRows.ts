// The virtualiser of the short lists whose rows the page already holds (search hits, query
// results, diff entries): rows of one height in the element `scrollRef` is attached to.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";
import { FIXED_ROW_HEIGHTS } from "../../state/rowHeights.ts";

export function useVirtualRows(
  count: number,
  overscan: number,
  rowHeight: number = FIXED_ROW_HEIGHTS.hits,
) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- the list object is not memoized
  const list = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight,
    overscan,
  });
  return { scrollRef, list };
}

// The virtualiser of the short lists whose rows the page already holds (search hits, query
// results, diff entries): 24-pixel rows in the element `scrollRef` is attached to.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";

export const ROW_HEIGHT = 24;

export function useVirtualRows(count: number, overscan: number) {
  const scrollRef = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- the list object is not memoized
  const list = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan,
  });
  return { scrollRef, list };
}

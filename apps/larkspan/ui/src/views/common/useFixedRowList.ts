// A virtualised list of fixed-height rows for lists of any length.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import {
  drawnRange,
  isScaled,
  offsetForRow,
  scrollSpace,
  toElementOffset,
  toListOffset,
  type Align,
} from "./scrollSpace.ts";

export interface DrawnRow {
  index: number;
  key: number;
  /** Offset of the row's top inside the list element, in pixels. */
  top: number;
}

export interface FixedRowList {
  /** Callback ref for the scrolling element. */
  attach: (element: HTMLElement | null) => void;
  rows: DrawnRow[];
  /** Height to give the list element. */
  height: number;
  first: number;
  last: number;
  scrollToRow: (index: number, align: Align) => void;
}

interface Position {
  list: number;
  element: number;
  viewport: number;
}

interface Dims {
  count: number;
  rowHeight: number;
}

const spaceOf = (el: HTMLElement, d: Dims) => scrollSpace(d.count, d.rowHeight, el.clientHeight);

/**
 * A virtualised list of `count` rows of `rowHeight` pixels that draws the rows in view and
 * `overscan` rows beyond each end. Its memory does not grow with `count`, and past the web
 * view's element-height cap the scroll space is scaled (see scrollSpace.ts), so every row of a
 * list of any length can be reached.
 */
export function useFixedRowList(count: number, rowHeight: number, overscan: number): FixedRowList {
  const [element, setElement] = useState<HTMLElement | null>(null);
  const [pos, setPos] = useState<Position>({ list: 0, element: 0, viewport: 0 });
  const dims = useRef<Dims>({ count, rowHeight });
  const posRef = useRef(pos);
  // The list offset last scrolled to by the view itself, kept exact where the scaled element
  // offset would round it.
  const exact = useRef<{ element: number; list: number } | null>(null);

  useLayoutEffect(() => {
    dims.current = { count, rowHeight };
  }, [count, rowHeight]);

  const read = useCallback((el: HTMLElement) => {
    const s = spaceOf(el, dims.current);
    const top = el.scrollTop;
    const e = exact.current;
    const list =
      e && Math.abs(e.element - top) <= 1 ? Math.min(e.list, s.maxList) : toListOffset(s, top);
    const next = { list, element: top, viewport: s.viewport };
    posRef.current = next;
    setPos((p) =>
      p.list === next.list && p.element === next.element && p.viewport === next.viewport ? p : next,
    );
  }, []);

  const scrollToList = useCallback(
    (el: HTMLElement, list: number) => {
      const s = spaceOf(el, dims.current);
      const target = Math.min(Math.max(0, list), s.maxList);
      const elementOffset = toElementOffset(s, target);
      exact.current = { element: Math.round(elementOffset), list: target };
      el.scrollTop = elementOffset;
      read(el);
    },
    [read],
  );

  useEffect(() => {
    if (!element) return;
    // Drawn within the scroll's own frame: rows never lag a frame behind the scrolled content
    // (which past the cap would show them jump).
    const onScroll = () => flushSync(() => read(element));
    // Past the cap one pixel of the element is several of the list: wheel steps are applied to
    // the list offset itself, so they move the rows as far as in any other list.
    const onWheel = (event: WheelEvent) => {
      if (!isScaled(spaceOf(element, dims.current)) || event.deltaY === 0 || event.ctrlKey) return;
      event.preventDefault();
      const unit =
        event.deltaMode === 1
          ? dims.current.rowHeight
          : event.deltaMode === 2
            ? element.clientHeight
            : 1;
      scrollToList(element, posRef.current.list + event.deltaY * unit);
    };
    // Page keys likewise move the list by one viewport, not by the scaled element's.
    const onKey = (event: KeyboardEvent) => {
      const page = event.key === "PageDown" ? 1 : event.key === "PageUp" ? -1 : 0;
      if (page === 0 || event.defaultPrevented || !isScaled(spaceOf(element, dims.current))) return;
      event.preventDefault();
      scrollToList(element, posRef.current.list + page * element.clientHeight);
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    element.addEventListener("wheel", onWheel, { passive: false });
    element.addEventListener("keydown", onKey);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onScroll);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      element.removeEventListener("wheel", onWheel);
      element.removeEventListener("keydown", onKey);
      observer?.disconnect();
    };
  }, [element, read, scrollToList]);

  // A new row count changes the mapping of a scaled space (and may clamp the offset).
  useLayoutEffect(() => {
    if (element) read(element);
  }, [element, count, rowHeight, read]);

  const space = scrollSpace(count, rowHeight, pos.viewport);
  const range = drawnRange(space, pos.list, overscan);
  const scaled = isScaled(space);
  const shift = pos.element - pos.list;
  const rows: DrawnRow[] = [];
  for (let i = range.first; i <= range.last; i++) {
    rows.push({ index: i, key: i, top: scaled ? i * rowHeight + shift : i * rowHeight });
  }

  const scrollToRow = useCallback(
    (index: number, align: Align) => {
      if (!element || dims.current.count === 0) return;
      const current = posRef.current.list;
      const target = offsetForRow(spaceOf(element, dims.current), current, index, align);
      if (target !== current || align !== "auto") scrollToList(element, target);
    },
    [element, scrollToList],
  );

  return {
    attach: setElement,
    rows,
    height: space.elementHeight,
    first: range.first,
    last: range.last,
    scrollToRow,
  };
}

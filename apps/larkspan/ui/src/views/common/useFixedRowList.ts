// A virtualised list of rows of one height, or of one height but for the rows it measures, for
// lists of any length.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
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
import { TallRows } from "./tallRows.ts";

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
  /**
   * Scrolls row `index` into view. With `count`, the list is taken to have that many rows from
   * now on, ahead of the draw that will give it them: a reply that brings a new length and the
   * rows to show can be scrolled to at once, with no draw of the old position in between.
   */
  scrollToRow: (index: number, align: Align, count?: number) => void;
}

interface Position {
  list: number;
  element: number;
  viewport: number;
}

interface Dims {
  count: number;
  rowHeight: number;
  tall: TallRows | null;
}

/** The attribute a measured list's drawn rows carry: their index, once their content is in. */
export const MEASURE_ATTRIBUTE = "data-measure-row";

const spaceOf = (el: HTMLElement, d: Dims) =>
  scrollSpace(d.count, d.rowHeight, el.clientHeight, undefined, d.tall ?? undefined);

/** The measured heights of a list, for one row height and one list width at a time. */
class MeasuredHeights {
  private rows: TallRows;
  private width = -1;
  private count = 0;
  private readonly listeners = new Set<() => void>();

  constructor(rowHeight: number) {
    this.rows = new TallRows(rowHeight);
  }

  /** The heights for rows of `rowHeight`, forgotten whenever that changes or measuring stops. */
  heights(rowHeight: number, measured: boolean): TallRows {
    if (this.rows.base !== rowHeight) this.rows = new TallRows(rowHeight);
    if (!measured && this.rows.size > 0) this.rows.clear();
    return this.rows;
  }

  /** Notes the list's width; a new one wraps measured rows anew, so their heights are dropped. */
  resized(width: number): void {
    if (width === this.width) return;
    this.width = width;
    if (this.rows.size === 0) return;
    this.rows.clear();
    this.changed();
  }

  readonly version = (): number => this.count;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  changed(): void {
    this.count += 1;
    this.listeners.forEach((listener) => listener());
  }
}

/** Gives the list element the height of the list, ahead of the draw that will. */
function setListHeight(scroller: HTMLElement, height: number): void {
  const list = scroller.firstElementChild;
  if (list instanceof HTMLElement) list.style.height = `${height}px`;
}

/**
 * A virtualised list of `count` rows of `rowHeight` pixels that draws the rows in view and
 * `overscan` rows beyond each end. Its memory does not grow with `count`, and past the web
 * view's element-height cap the scroll space is scaled (see scrollSpace.ts), so every row of a
 * list of any length can be reached.
 *
 * With `measured`, a drawn row that carries MEASURE_ATTRIBUTE is as high as its content: its
 * height is read after each draw and the rows below it move. The row at the top of the view (or
 * the one last scrolled to) stays where it is while rows around it are measured.
 */
export function useFixedRowList(
  count: number,
  rowHeight: number,
  overscan: number,
  measured = false,
): FixedRowList {
  const [element, setElement] = useState<HTMLElement | null>(null);
  const [pos, setPos] = useState<Position>({ list: 0, element: 0, viewport: 0 });
  const [heights] = useState(() => new MeasuredHeights(rowHeight));
  useSyncExternalStore(heights.subscribe, heights.version);
  const measuredRows = heights.heights(rowHeight, measured);
  const tall = measured ? measuredRows : null;
  const dims = useRef<Dims>({ count, rowHeight, tall });
  const posRef = useRef(pos);
  // The list offset last scrolled to by the view itself, kept exact where the scaled element
  // offset would round it.
  const exact = useRef<{ element: number; list: number } | null>(null);
  // The row the view last scrolled to, kept in its place while rows are measured, until the
  // user scrolls.
  const pinned = useRef<{ index: number; align: Align } | null>(null);

  useLayoutEffect(() => {
    dims.current = { count, rowHeight, tall };
  }, [count, rowHeight, tall]);

  const read = useCallback((el: HTMLElement) => {
    const s = spaceOf(el, dims.current);
    const top = el.scrollTop;
    const e = exact.current;
    const ours = e !== null && Math.abs(e.element - top) <= 1;
    if (!ours) pinned.current = null;
    const list = ours ? Math.min(e.list, s.maxList) : toListOffset(s, top);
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
      pinned.current = null;
      scrollToList(element, posRef.current.list + event.deltaY * unit);
    };
    // Page keys likewise move the list by one viewport, not by the scaled element's.
    const onKey = (event: KeyboardEvent) => {
      const page = event.key === "PageDown" ? 1 : event.key === "PageUp" ? -1 : 0;
      if (page === 0 || event.defaultPrevented || !isScaled(spaceOf(element, dims.current))) return;
      event.preventDefault();
      pinned.current = null;
      scrollToList(element, posRef.current.list + page * element.clientHeight);
    };
    // A new width wraps measured rows anew: their heights are read again as they are drawn.
    const onResize = () => {
      heights.resized(element.clientWidth);
      onScroll();
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    element.addEventListener("wheel", onWheel, { passive: false });
    element.addEventListener("keydown", onKey);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onResize);
    observer?.observe(element);
    return () => {
      element.removeEventListener("scroll", onScroll);
      element.removeEventListener("wheel", onWheel);
      element.removeEventListener("keydown", onKey);
      observer?.disconnect();
    };
  }, [element, read, scrollToList, heights]);

  // A new row count changes the mapping of a scaled space (and may clamp the offset).
  useLayoutEffect(() => {
    if (element) read(element);
  }, [element, count, rowHeight, read]);

  // After every draw of a measured list: read the drawn rows' heights, and when any changed,
  // put the pinned row, or else the row at the top, back where it was.
  useLayoutEffect(() => {
    if (!element || !tall) return;
    const before = posRef.current.list;
    const anchor = tall.indexAt(before);
    const into = before - tall.offsetOf(anchor);
    let changed = false;
    element.querySelectorAll<HTMLElement>(`[${MEASURE_ATTRIBUTE}]`).forEach((row) => {
      const index = Number(row.getAttribute(MEASURE_ATTRIBUTE));
      changed = tall.set(index, row.offsetHeight) || changed;
    });
    if (!changed) return;
    const pin = pinned.current;
    dims.current = { ...dims.current, tall };
    const s = spaceOf(element, dims.current);
    // The element's height follows in the next draw: set now, so the scroll is not clamped.
    setListHeight(element, s.elementHeight);
    const target = pin
      ? offsetForRow(s, before, pin.index, pin.align)
      : tall.offsetOf(anchor) + into;
    scrollToList(element, target);
    pinned.current = pin;
    heights.changed();
  });

  const space = scrollSpace(count, rowHeight, pos.viewport, undefined, tall ?? undefined);
  const range = drawnRange(space, pos.list, overscan);
  const scaled = isScaled(space);
  const shift = pos.element - pos.list;
  const rows: DrawnRow[] = [];
  for (let i = range.first; i <= range.last; i++) {
    const top = space.layout.offsetOf(i);
    rows.push({ index: i, key: i, top: scaled ? top + shift : top });
  }

  const scrollToRow = useCallback(
    (index: number, align: Align, count?: number) => {
      if (!element) return;
      if (count !== undefined && count !== dims.current.count) {
        dims.current = { ...dims.current, count };
        setListHeight(element, spaceOf(element, dims.current).elementHeight);
      }
      if (dims.current.count === 0) return;
      const current = posRef.current.list;
      const target = offsetForRow(spaceOf(element, dims.current), current, index, align);
      if (target !== current || align !== "auto") scrollToList(element, target);
      pinned.current = dims.current.tall ? { index, align } : null;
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

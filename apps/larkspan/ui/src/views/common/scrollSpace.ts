// The arithmetic of a list of fixed-height rows whose whole height may pass the largest height
// an element can have in the web view. WebKit lays elements out up to 33,554,428 pixels but
// paints nothing placed further down than 2^24 (16,777,216) pixels. Past the cap the
// element is kept at the cap and the scroll offset is scaled: the offset into the list ("list
// offset") is the element's scroll offset times the ratio of the two scrollable ranges, so the
// top and the bottom of the element reach the first and the last row, while every drawn row
// stays at its fixed height inside the viewport.

import { fixedLayout, type RowLayout } from "./tallRows.ts";

/** Kept below the depth WebKit still paints at, with room for the viewport. */
export const MAX_ELEMENT_HEIGHT = 16_000_000;

export type Align = "auto" | "center" | "start";

export interface Space {
  rowHeight: number;
  /** Where each row lies: all at `rowHeight`, or with some measured ones. */
  layout: RowLayout;
  count: number;
  viewport: number;
  /** Height of the whole list. */
  listHeight: number;
  /** Height given to the element: the list's, or the cap. */
  elementHeight: number;
  /** Largest list offset and largest element scroll offset. */
  maxList: number;
  maxElement: number;
}

export function scrollSpace(
  count: number,
  rowHeight: number,
  viewport: number,
  cap = MAX_ELEMENT_HEIGHT,
  layout: RowLayout = fixedLayout(rowHeight),
): Space {
  const listHeight = layout.offsetOf(count);
  const elementHeight = Math.min(listHeight, cap);
  return {
    rowHeight,
    layout,
    count,
    viewport,
    listHeight,
    elementHeight,
    maxList: Math.max(0, listHeight - viewport),
    maxElement: Math.max(0, elementHeight - viewport),
  };
}

export function isScaled(space: Space): boolean {
  return space.listHeight > space.elementHeight;
}

export function toListOffset(space: Space, elementOffset: number): number {
  if (!isScaled(space)) return Math.min(Math.max(0, elementOffset), space.maxList);
  if (space.maxElement <= 0) return 0;
  const clamped = Math.min(Math.max(0, elementOffset), space.maxElement);
  return (clamped / space.maxElement) * space.maxList;
}

export function toElementOffset(space: Space, listOffset: number): number {
  const clamped = Math.min(Math.max(0, listOffset), space.maxList);
  if (!isScaled(space)) return clamped;
  if (space.maxList <= 0) return 0;
  return (clamped / space.maxList) * space.maxElement;
}

export interface DrawnRange {
  /** First and last row drawn, overscan included; last < first when nothing is drawn. */
  first: number;
  last: number;
}

export function drawnRange(space: Space, listOffset: number, overscan: number): DrawnRange {
  if (space.count === 0) return { first: 0, last: -1 };
  const { layout, count } = space;
  const top = layout.indexAt(listOffset);
  const bottom = layout.indexAt(listOffset + Math.max(space.viewport, 1) - 1);
  return {
    first: Math.max(0, Math.min(count - 1, top) - overscan),
    last: Math.min(count - 1, bottom + overscan),
  };
}

/** The list offset that shows row `index` as `align` asks; the same offset when no move is needed. */
export function offsetForRow(
  space: Space,
  listOffset: number,
  index: number,
  align: Align,
): number {
  const { layout, viewport } = space;
  const i = Math.min(Math.max(0, index), Math.max(0, space.count - 1));
  const top = layout.offsetOf(i);
  const rowHeight = layout.heightOf(i);
  let target = listOffset;
  if (align === "start") target = top;
  else if (align === "center") target = top + rowHeight / 2 - viewport / 2;
  else if (top < listOffset) target = top;
  else if (top + rowHeight > listOffset + viewport) target = top + rowHeight - viewport;
  return Math.min(Math.max(0, target), space.maxList);
}

// Tests of a list that measures its rows: offsets follow the measured heights, and the row the
// view scrolled to keeps its place while rows around it are measured.
import { act, fireEvent, render } from "@testing-library/react";
import { useEffect } from "react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sizedElements } from "../../testing/testTab.ts";
import { MEASURE_ATTRIBUTE, useFixedRowList, type FixedRowList } from "./useFixedRowList.ts";

sizedElements(400);

// jsdom lays nothing out: a row's height is what its data-h says.
let restore: PropertyDescriptor | undefined;
beforeAll(() => {
  restore = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetHeight");
  Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return Number(this.dataset.h ?? 0);
    },
  });
});
afterAll(() => {
  if (restore) Object.defineProperty(HTMLElement.prototype, "offsetHeight", restore);
});

const handle: { list: FixedRowList | null } = { list: null };
function List({ tall }: { tall: Record<number, number> }) {
  const { attach, height, rows, ...rest } = useFixedRowList(1000, 20, 3, true);
  useEffect(() => {
    handle.list = { attach, height, rows, ...rest };
  });
  return (
    <div data-testid="scroller" ref={attach}>
      <div style={{ height }}>
        {rows.map((r) => (
          <div
            key={r.key}
            data-row={r.index}
            data-h={tall[r.index] ?? 20}
            style={{ top: r.top }}
            {...{ [MEASURE_ATTRIBUTE]: r.index }}
          />
        ))}
      </div>
    </div>
  );
}

const topOf = (index: number) =>
  parseFloat((document.querySelector(`[data-row="${index}"]`) as HTMLElement).style.top);

describe("useFixedRowList with measured rows", () => {
  it("moves the rows below a tall one and keeps the row scrolled to at the top", () => {
    const { getByTestId, rerender } = render(<List tall={{ 2: 100 }} />);
    expect([topOf(2), topOf(3), topOf(4)]).toEqual([40, 140, 160]);
    expect(handle.list?.height).toBe(1000 * 20 + 80);

    act(() => handle.list?.scrollToRow(500, "start"));
    const scroller = getByTestId("scroller");
    expect(scroller.scrollTop).toBe(topOf(500));
    // Rows drawn above it turn out taller: it stays at the top of the view.
    rerender(<List tall={{ 2: 100, 497: 60, 499: 200 }} />);
    expect(topOf(500)).toBe(500 * 20 + 80 + 40 + 180);
    expect(scroller.scrollTop).toBe(topOf(500));

    // Once the user scrolls, the row at the top is the one kept in place.
    scroller.scrollTop = topOf(520);
    fireEvent.scroll(scroller);
    rerender(<List tall={{ 2: 100, 497: 60, 499: 200, 518: 80 }} />);
    expect(scroller.scrollTop).toBe(topOf(520));
  });
});

// Tests of the fixed-height row list hook.
import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { sizedElements } from "../../testing/testTab.ts";
import { MAX_ELEMENT_HEIGHT } from "./scrollSpace.ts";
import { useFixedRowList } from "./useFixedRowList.ts";

sizedElements(440);

function List({ count }: { count: number }) {
  const { attach, rows, height } = useFixedRowList(count, 22, 2);
  return (
    <div data-testid="scroller" ref={attach}>
      <div data-testid="list" style={{ height }}>
        {rows.map((r) => (
          <div key={r.key} data-row={r.index} style={{ top: r.top }} />
        ))}
      </div>
    </div>
  );
}

const drawn = () =>
  [...document.querySelectorAll("[data-row]")].map((e) => Number(e.getAttribute("data-row")));

describe("useFixedRowList", () => {
  it("draws the rows in view and the overscan at their fixed offsets", () => {
    const { getByTestId } = render(<List count={1000} />);
    expect(getByTestId("list")).toHaveStyle({ height: "22000px" });
    const scroller = getByTestId("scroller");
    scroller.scrollTop = 2200;
    fireEvent.scroll(scroller);
    expect(drawn()).toEqual(Array.from({ length: 24 }, (_, k) => 98 + k));
    expect(document.querySelector('[data-row="100"]')).toHaveStyle({ top: "2200px" });
  });

  it("past the cap, wheel and page keys move the rows as far as in any list", () => {
    const count = 10_000_000;
    const { getByTestId } = render(<List count={count} />);
    expect(getByTestId("list")).toHaveStyle({ height: `${MAX_ELEMENT_HEIGHT}px` });
    const scroller = getByTestId("scroller");
    fireEvent.wheel(scroller, { deltaY: 220 });
    expect(drawn()[2]).toBe(10);
    fireEvent.keyDown(scroller, { key: "PageDown" });
    expect(drawn()[2]).toBe(30);
    // The element's end is the list's end: the last row sits at the viewport's bottom.
    scroller.scrollTop = MAX_ELEMENT_HEIGHT - 440;
    fireEvent.scroll(scroller);
    const rows = drawn();
    expect(rows.at(-1)).toBe(count - 1);
    const last = document.querySelector(`[data-row="${count - 1}"]`) as HTMLElement;
    expect(parseFloat(last.style.top) + 22).toBeCloseTo(MAX_ELEMENT_HEIGHT, 3);
  });
});

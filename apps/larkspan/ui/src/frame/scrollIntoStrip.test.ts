// The tab strip's sideways scroll that keeps the active tab in view.
import { describe, expect, it } from "vitest";
import { scrollIntoStrip } from "./scrollIntoStrip.ts";

/** A strip 300 wide at x = 50, scrolled by `scrollLeft`, and a tab at `at` (content x) of `width`. */
function layout(scrollLeft: number, at: number, width: number) {
  const strip = document.createElement("div");
  const tab = document.createElement("div");
  Object.defineProperty(strip, "clientWidth", { value: 300 });
  strip.scrollLeft = scrollLeft;
  strip.getBoundingClientRect = () => ({ left: 50 }) as DOMRect;
  tab.getBoundingClientRect = () =>
    ({ left: 50 + at - strip.scrollLeft, width }) as unknown as DOMRect;
  return { strip, tab };
}

describe("scrollIntoStrip", () => {
  it.each([
    ["already in view", 100, 150, 100, 100],
    ["off to the right", 0, 900, 120, 720],
    ["off to the left", 600, 200, 120, 200],
    ["cut at the right edge", 0, 250, 120, 70],
    ["cut at the left edge", 300, 250, 120, 250],
    ["off to the right at a fraction", 0, 900.3, 120.5, 721],
    ["off to the left at a fraction", 600, 200.7, 120, 200],
  ])("a tab %s", (_what, scrollLeft, at, width, expected) => {
    const { strip, tab } = layout(scrollLeft, at, width);
    scrollIntoStrip(strip, tab);
    expect(strip.scrollLeft).toBe(expected);
  });
});

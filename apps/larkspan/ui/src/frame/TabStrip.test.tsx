// The tab strip keeps its active tab in view as the window's width changes.
import { act, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { TabStrip } from "./TabStrip.tsx";

const TAB_WIDTH = 200;

// A laid-out strip: tabs of TAB_WIDTH side by side in a strip of `stripWidth`, and the one
// size observer the strip starts, fired by hand.
let stripWidth = 1280;
let resized: () => void = () => {};
beforeEach(() => {
  resetStores();
  stripWidth = 1280;
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(callback: () => void) {
        resized = () => act(callback);
      }
      observe() {}
      disconnect() {}
    },
  );
  const strip = () => document.querySelector<HTMLElement>(".tabs")!;
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.classList.contains("tabs") ? stripWidth : 0;
  });
  vi.spyOn(HTMLElement.prototype, "scrollWidth", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this.classList.contains("tabs") ? this.querySelectorAll(".tab").length * TAB_WIDTH : 0;
  });
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
    this: HTMLElement,
  ) {
    if (!this.classList.contains("tab")) return { left: 0, width: stripWidth } as DOMRect;
    const at = [...strip().querySelectorAll(".tab")].indexOf(this) * TAB_WIDTH;
    return { left: at - strip().scrollLeft, width: TAB_WIDTH } as DOMRect;
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Renders the strip over `count` open files, the one at `active` active. */
function stripOf(count: number, active: number) {
  const ws = useWorkspaceStore.getState();
  for (let k = 0; k < count; ++k) ws.openTab(docInfo(k, `/d/${k}.json`));
  ws.setActive(active);
  render(<TabStrip />);
  const strip = document.querySelector<HTMLElement>(".tabs")!;
  const shown = () => {
    const tab = within(screen.getByRole("tablist", { name: "Open documents" })).getAllByRole("tab")[
      active
    ];
    const box = tab.getBoundingClientRect();
    return box.left >= 0 && box.left + box.width <= stripWidth;
  };
  return { strip, shown };
}

describe("TabStrip", () => {
  it.each([
    ["the last", 16],
    ["a middle", 8],
  ])("brings %s active tab back when the strip narrows", (_what, active) => {
    const { strip, shown } = stripOf(17, active);
    expect(shown()).toBe(true);
    for (const width of [900, 720]) {
      stripWidth = width;
      resized();
      expect(shown(), `at ${width}: scrolled to ${strip.scrollLeft}`).toBe(true);
    }
  });

  it("leaves where the user scrolled when only the strip's height changes", () => {
    const { strip } = stripOf(17, 16);
    strip.scrollLeft = 0;
    resized();
    expect(strip.scrollLeft).toBe(0);
  });
});

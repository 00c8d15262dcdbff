import { describe, expect, it, vi } from "vitest";
import { afterFirstRows, markFirstRows } from "./firstRows.ts";

describe("afterFirstRows", () => {
  it("runs what waited once, when the first rows are marked, and later ones at once", () => {
    const early = vi.fn();
    afterFirstRows(early);
    expect(early).not.toHaveBeenCalled();
    markFirstRows();
    markFirstRows();
    expect(early).toHaveBeenCalledTimes(1);
    expect(performance.getEntriesByName("first-rows")).toHaveLength(1);
    const late = vi.fn();
    afterFirstRows(late);
    expect(late).toHaveBeenCalledTimes(1);
  });
});

// Tests of stepping through the hits and of the hit counter's text.
import { describe, expect, it } from "vitest";
import { counterText, stepIndex } from "./stepping.ts";

describe("stepIndex", () => {
  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 0], // last → first
    [0, -1, 3, 2], // first → last
    [1, -1, 3, 0],
    [0, 1, 1, 0],
    [0, -1, 1, 0],
    [0, 1, 0, 0], // no hits: no move
  ])("from %i by %i among %i → %i", (current, d, count, next) => {
    expect(stepIndex(current, d, count)).toBe(next);
  });
});

describe("counterText", () => {
  it.each([
    ["with hits", "a", 1000, 2, false, true, "3/1000"],
    ["truncated", "a", 1000, 0, true, true, "1/1000+"],
    ["nothing found", "zzz", 0, 0, false, true, "0"],
    ["before any search", "zzz", 0, 0, false, false, ""],
    ["empty field", "", 0, 0, false, true, ""],
  ])("%s", (_, query, count, selected, truncated, searched, text) => {
    expect(counterText(query, count, selected, truncated, searched)).toBe(text);
  });
});

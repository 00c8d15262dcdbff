// Tests of the query result's summary line and of the export's save target.
import { describe, expect, it } from "vitest";
import { exportTarget } from "./exportTarget.ts";
import { kindLetter, resultLine } from "./resultLine.ts";

describe("resultLine", () => {
  it.each([
    [0, 0, false, "0 matches · 0 ms"],
    [1, 3, false, "1 match · 3 ms"],
    [2, 12, false, "2 matches · 12 ms"],
    [5000, 41, true, "5000 matches (truncated) · 41 ms"],
    [1234567, 1500, true, "1234567 matches (truncated) · 1500 ms"],
  ])("count %i, %i ms, truncated %s", (count, ms, truncated, text) => {
    expect(resultLine(count, ms, truncated)).toBe(text);
  });

  it.each([
    ["string", "S"],
    ["number", "N"],
    ["boolean", "B"],
    ["null", "N"],
    ["object", "O"],
    ["array", "A"],
  ])("badge of %s is %s", (kind, letter) => {
    expect(kindLetter(kind)).toBe(letter);
  });
});

describe("exportTarget", () => {
  it.each([
    ["json", "query-result.json", "JSON"],
    ["jsonl", "query-result.jsonl", "JSONL"],
  ] as const)("%s", (format, name, filter) => {
    expect(exportTarget(format)).toEqual({
      defaultPath: name,
      filters: [{ name: filter, extensions: [format] }],
    });
  });
});

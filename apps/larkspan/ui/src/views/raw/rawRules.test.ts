import { describe, expect, it } from "vitest";
import { cutMark, gutterWidth, parseLine } from "./rawRules.ts";

describe("raw view rules", () => {
  it.each([
    [0, 48],
    [5, 48],
    [99, 48],
    [999, 51],
    [9_999, 60],
    [99_999, 69],
    [999_999, 78],
    [1_234_567, 87],
    [10_000_000, 96],
  ])("a document of %i lines has a gutter of %i pixels", (total, width) => {
    expect(gutterWidth(total)).toBe(width);
  });

  it.each([
    [1_234_567, 22, 147],
    [99, 10, 37],
  ])("%i lines at a font of %i pixels: a gutter of %i pixels", (total, fontSize, width) => {
    expect(gutterWidth(total, fontSize)).toBe(width);
  });

  it.each([
    ["40", 40],
    ["  12abc", 12],
    ["007", 7],
    ["0", undefined],
    ["-3", undefined],
    ["abc", undefined],
    ["", undefined],
    ["1e3", 1],
  ])("go to line %j reads %s", (text, line) => {
    expect(parseLine(text)).toBe(line);
  });

  it.each([
    [12, "… 12 bytes more"],
    [2048, "… 2.0 KB more"],
    [243_000_000, "… 232 MB more"],
  ])("a line cut by %i bytes is marked %s", (bytes, mark) => {
    expect(cutMark(bytes)).toBe(mark);
  });
});

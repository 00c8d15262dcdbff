// Tests of which string values the tree shows as images, and the image source it uses.
import { describe, expect, it } from "vitest";
import { imageSource, looksLikeImage } from "./imageTest.ts";

describe("image test", () => {
  it.each([
    ['"data:image/png;base64,AAAA"', true],
    ['"iVBORw0KGgoAAAANSUhEUg"', true],
    ['"/9j/4AAQSkZJRg"', true],
    ['"R0lGODlhAQABAAAAACw="', true],
    ['"UklGRiQAAABXRUJQ"', true],
    ['"PHN2ZyB4bWxucz0"', true],
    ['"PD94bWwgdmVyc2lvbj0"', true],
    ['"hello"', false],
    ['"data:text/plain,hi"', false],
    // The signature must lie within the first 16 characters of the unquoted text.
    ['"xxxxxxxxxxxxxxxxiVBORw0KGgo"', false],
    ["iVBORw0KGgo", true],
  ])("%s -> %s", (preview, expected) => {
    expect(looksLikeImage(preview)).toBe(expected);
  });

  it.each([
    ["data:image/gif;base64,R0lG", { src: "data:image/gif;base64,R0lG" }],
    ["/9j/4AAQ", { src: "data:image/jpeg;base64,/9j/4AAQ" }],
    ["PD94bWw", { src: "data:image/svg+xml;base64,PD94bWw" }],
    ["plain", { error: "not a recognizable image" }],
    [42, { error: "node is not a string" }],
  ])("address of %s", (value, expected) => {
    expect(imageSource(value)).toEqual(expected);
  });
});

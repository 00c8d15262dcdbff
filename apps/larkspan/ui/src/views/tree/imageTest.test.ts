// Tests of which string values the tree shows as images, and the image source it uses.
import { describe, expect, it } from "vitest";
import { base64Payload, imageSource, looksLikeImage, stringHead } from "./imageTest.ts";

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

describe("the head of an image value", () => {
  it.each([
    ['"iVBORw0KGgo"', "iVBORw0KGgo"],
    ['"iVBORw0KGgoAAAA', "iVBORw0KGgoAAAA"],
    // Cut inside an escape: the characters before it.
    ['"ab\\/cd\\/', "ab/cd/"],
    ['"ab\\u00', "ab"],
    ['"ab\\', "ab"],
    ["42", undefined],
  ])("the literal %s starts %s", (literal, text) => {
    expect(stringHead(literal)).toBe(text);
  });

  it.each([
    ["data:image/png;base64,iVBOR", "iVBOR"],
    ["data:image/svg+xml,%3Csvg%3E", undefined],
    ["data:image/png", undefined],
    ["R0lGODlh", "R0lGODlh"],
    ["plain", undefined],
  ])("the Base64 text of %s is %s", (value, payload) => {
    expect(base64Payload(value)).toBe(payload);
  });
});

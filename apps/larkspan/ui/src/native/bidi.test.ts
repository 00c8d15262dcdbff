import { describe, expect, it } from "vitest";
import { inertBidi } from "./bidi.ts";

const R = "\uFFFD";

describe("inertBidi", () => {
  it.each([
    [
      "every direction control, one for one",
      "\u061C\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069",
      R.repeat(12),
    ],
    ["an override inside a key", "bidi\u202Etxt.json", `bidi${R}txt.json`],
    ["an override and an isolate around a value", '"\u202E\u2066evil\u2069"', `"${R}${R}evil${R}"`],
    ["marks between digits", "1\u200F2\u200E3\u061C4", `1${R}2${R}3${R}4`],
    [
      "the neighbours of the set stay",
      "\u200D\u2010\u2029\u2065\u206A\u0600",
      "\u200D\u2010\u2029\u2065\u206A\u0600",
    ],
    ["right-to-left letters stay", "שלום.json مرحبا", "שלום.json مرحبا"],
    ["an astral character stays whole", "😀\u202E", `😀${R}`],
    ["plain text", "$.a['b c'][0]", "$.a['b c'][0]"],
    ["empty", "", ""],
  ])("%s", (_, text, shown) => {
    const drawn = inertBidi(text);
    expect(drawn).toBe(shown);
    // One for one: what is drawn keeps the text's length, so offsets into it still fit.
    expect(drawn.length).toBe(text.length);
  });
});

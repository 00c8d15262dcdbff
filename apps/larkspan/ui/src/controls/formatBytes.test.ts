// Tests of the byte sizes shown in the frame.
import { describe, expect, it } from "vitest";
import { formatBytes } from "./formatBytes.ts";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1280, "1.3 KB"],
    [10_240, "10 KB"],
    [10_752, "11 KB"],
    [1_048_575, "1024 KB"],
    [67_108_864, "64 MB"],
    [2 ** 30 * 1.5, "1.5 GB"],
    [2 ** 50, "1024 TB"],
  ])("%d bytes show as %s", (n, text) => expect(formatBytes(n)).toBe(text));
});

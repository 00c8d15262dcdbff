// Tests of reading an image's size from its header.
import { describe, expect, it } from "vitest";
import { decodeBase64Head, imageSize } from "./imageSize.ts";

const bytes = (...parts: (string | number[])[]) =>
  Uint8Array.from(
    parts.flatMap((p) => (typeof p === "string" ? [...p].map((c) => c.charCodeAt(0)) : p)),
  );
const be32 = (n: number) => [n >>> 24, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];
const le16 = (n: number) => [n & 255, n >>> 8];
const le32 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255];
const be16 = (n: number) => [n >>> 8, n & 255];

const PNG = bytes(
  "\x89PNG\r\n\x1a\n",
  be32(13),
  "IHDR",
  be32(16_000),
  be32(9_000),
  [8, 2, 0, 0, 0],
);
const GIF = bytes("GIF89a", le16(640), le16(480), [0, 0, 0]);
const BMP = bytes("BM", le32(0), le32(0), le32(54), le32(40), le32(1920), le32(-1080));
const BMP_OS2 = bytes("BM", le32(0), le32(0), le32(26), le32(12), le16(33), le16(44));
const riff = (chunk: string, body: number[]) =>
  bytes("RIFF", le32(100), "WEBP", chunk, le32(body.length), body, new Array(8).fill(0));
// Lossy: frame tag, start code, 14-bit sizes.
const WEBP_LOSSY = riff("VP8 ", [0, 0, 0, 0x9d, 0x01, 0x2a, ...le16(1234), ...le16(567)]);
// Lossless: signature, then width - 1 and height - 1 in 14 bits each.
const vp8l = (w: number, h: number) => {
  const bits = (w - 1) | ((h - 1) << 14);
  return riff("VP8L", [0x2f, ...le32(bits)]);
};
// Extended: flags, reserved, then width - 1 and height - 1 in 24 bits each.
const WEBP_X = riff("VP8X", [0, 0, 0, 0, 0x7f, 0x3e, 0, 0x7f, 0x3e, 0]);
// A JPEG whose frame follows an APP1 segment, a fill byte and a table.
const JPEG = bytes(
  [0xff, 0xd8],
  [0xff, 0xe1, ...be16(8)],
  "Exif\0\0",
  [0xff, 0xff, 0xdb, ...be16(4), 0, 0],
  [0xff, 0xc2, ...be16(17), 8, ...be16(3000), ...be16(4000), 3],
);

describe("imageSize", () => {
  it.each([
    ["PNG", PNG, { width: 16_000, height: 9_000 }],
    ["GIF", GIF, { width: 640, height: 480 }],
    ["BMP stored top down", BMP, { width: 1920, height: 1080 }],
    ["BMP with an OS/2 header", BMP_OS2, { width: 33, height: 44 }],
    ["lossy WebP", WEBP_LOSSY, { width: 1234, height: 567 }],
    ["lossless WebP", vp8l(16_000, 16_000), { width: 16_000, height: 16_000 }],
    ["extended WebP", WEBP_X, { width: 16_000, height: 16_000 }],
    ["progressive JPEG after metadata", JPEG, { width: 4000, height: 3000 }],
  ])("reads the size of a %s", (_, header, size) => {
    expect(imageSize(header)).toEqual(size);
  });

  it.each([
    ["a PNG cut before its size", PNG.slice(0, 20)],
    ["a JPEG cut before its frame", JPEG.slice(0, 20)],
    ["a JPEG whose data starts before any frame", bytes([0xff, 0xd8, 0xff, 0xda, 0, 2, 0, 0])],
    ["a RIFF file that is not WebP", bytes("RIFF", le32(4), "WAVEfmt ", new Array(20).fill(0))],
    ["text", bytes("hello, world, not an image")],
    ["nothing", new Uint8Array(0)],
  ])("gives no size for %s", (_, header) => {
    expect(imageSize(header)).toBeUndefined();
  });
});

describe("decodeBase64Head", () => {
  it("decodes the first bytes, skipping line breaks and stopping at the cut", () => {
    const text = btoa("\x89PNG\r\n\x1a\nmore bytes follow");
    const wrapped = `${text.slice(0, 8)}\n${text.slice(8)}`;
    expect([...decodeBase64Head(wrapped, 8)]).toEqual([...bytes("\x89PNG\r\n\x1a\n")]);
    expect(decodeBase64Head(text.slice(0, 7), 100)).toHaveLength(3);
    expect(decodeBase64Head("", 100)).toHaveLength(0);
  });
});

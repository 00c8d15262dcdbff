// Fetching an image value for its preview: its size read from the header first, from the head
// of the value alone, so that an image above the pixel budget is never fetched whole or decoded.
import { getNodeValue } from "../../native/commands.ts";
import { decodeBase64Head, imageSize, type ImageSize } from "./imageSize.ts";
import { base64Payload, imageSource, stringHead } from "./imageTest.ts";

/** Bytes of the value's text read for the header: enough for a JPEG's metadata before its frame. */
export const IMAGE_HEAD_BYTES = 64 * 1024;
/** Largest image decoded for a preview: 50 megapixels, 200 MB once decoded. */
export const MAX_PREVIEW_PIXELS = 50_000_000;

/** The refusal of an image above the budget, or nothing. */
export function tooLarge(size: ImageSize | undefined): string | undefined {
  if (!size || size.width * size.height <= MAX_PREVIEW_PIXELS) return undefined;
  const n = (v: number) => v.toLocaleString("en-US");
  return `This image is ${n(size.width)} × ${n(size.height)} pixels, too large to preview (at most ${MAX_PREVIEW_PIXELS / 1_000_000} megapixels).`;
}

function sizeOf(value: string | undefined, bytes: number): ImageSize | undefined {
  const payload = value === undefined ? undefined : base64Payload(value);
  return payload === undefined ? undefined : imageSize(decodeBase64Head(payload, bytes));
}

export async function loadImage(
  docId: number,
  nodeId: number,
): Promise<{ src: string } | { error: string }> {
  const head = await getNodeValue(docId, nodeId, IMAGE_HEAD_BYTES);
  const headSize = sizeOf(stringHead(head), IMAGE_HEAD_BYTES);
  const refusal = tooLarge(headSize);
  if (refusal) return { error: refusal };
  const value: unknown = JSON.parse(await getNodeValue(docId, nodeId));
  const source = imageSource(value);
  if ("src" in source && !headSize && head.length >= IMAGE_HEAD_BYTES) {
    // A header further in than the head (a JPEG's frame after long metadata).
    const whole = tooLarge(sizeOf(value as string, Number.MAX_SAFE_INTEGER));
    if (whole) return { error: whole };
  }
  return source;
}

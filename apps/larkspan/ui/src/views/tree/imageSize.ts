// The pixel size of an image read from its file header, before anything decodes it.

export interface ImageSize {
  width: number;
  height: number;
}

const u16be = (b: Uint8Array, i: number) => (b[i] << 8) | b[i + 1];
const u16le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8);
const u24le = (b: Uint8Array, i: number) => b[i] | (b[i + 1] << 8) | (b[i + 2] << 16);
const u32be = (b: Uint8Array, i: number) => u16be(b, i) * 0x10000 + u16be(b, i + 2);
const i32le = (b: Uint8Array, i: number) =>
  b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24);
const ascii = (b: Uint8Array, i: number, text: string) =>
  [...text].every((c, k) => b[i + k] === c.charCodeAt(0));

function png(b: Uint8Array): ImageSize | undefined {
  if (b.length < 24 || !ascii(b, 12, "IHDR")) return undefined;
  return { width: u32be(b, 16), height: u32be(b, 20) };
}

function gif(b: Uint8Array): ImageSize | undefined {
  if (b.length < 10) return undefined;
  return { width: u16le(b, 6), height: u16le(b, 8) };
}

function bmp(b: Uint8Array): ImageSize | undefined {
  // The old OS/2 header holds 16-bit sizes; the others signed 32-bit ones, the height negative
  // for rows stored top down.
  if (b.length >= 22 && i32le(b, 14) === 12) return { width: u16le(b, 18), height: u16le(b, 20) };
  if (b.length < 26) return undefined;
  return { width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) };
}

function webp(b: Uint8Array): ImageSize | undefined {
  if (b.length < 30 || !ascii(b, 8, "WEBP")) return undefined;
  if (ascii(b, 12, "VP8 ")) {
    return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
  }
  if (ascii(b, 12, "VP8L")) {
    if (b[20] !== 0x2f) return undefined;
    const bits = b[21] | (b[22] << 8) | (b[23] << 16) | (b[24] << 24);
    return { width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1 };
  }
  if (ascii(b, 12, "VP8X")) return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
  return undefined;
}

// Start-of-frame markers: every coding but the DHT (C4), JPG (C8) and DAC (CC) markers.
const isFrameStart = (m: number) =>
  m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc;

function jpeg(b: Uint8Array): ImageSize | undefined {
  let i = 2;
  while (i + 3 < b.length) {
    if (b[i] !== 0xff) return undefined;
    const marker = b[i + 1];
    if (marker === 0xff) {
      i += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2; // no length follows
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) return undefined; // the image data, and no frame
    if (isFrameStart(marker)) {
      if (i + 9 > b.length) return undefined;
      return { width: u16be(b, i + 7), height: u16be(b, i + 5) };
    }
    i += 2 + u16be(b, i + 2);
  }
  return undefined;
}

/**
 * The size a PNG, GIF, JPEG, WebP or BMP header in `bytes` gives, or undefined when the bytes
 * are none of these or stop before the size.
 */
export function imageSize(bytes: Uint8Array): ImageSize | undefined {
  const b = bytes;
  if (ascii(b, 0, "\x89PNG\r\n\x1a\n")) return png(b);
  if (ascii(b, 0, "GIF87a") || ascii(b, 0, "GIF89a")) return gif(b);
  if (b[0] === 0xff && b[1] === 0xd8) return jpeg(b);
  if (ascii(b, 0, "RIFF")) return webp(b);
  if (ascii(b, 0, "BM")) return bmp(b);
  return undefined;
}

/**
 * The first `maxBytes` bytes (or fewer) a Base64 text encodes; characters outside its alphabet
 * are skipped.
 */
export function decodeBase64Head(text: string, maxBytes: number): Uint8Array {
  const wanted = Math.ceil(maxBytes / 3) * 4;
  let clean = "";
  // Some writers break Base64 into lines: read on until enough of the alphabet is gathered.
  for (let at = 0; clean.length < wanted && at < text.length; at += wanted) {
    clean += text.slice(at, at + wanted).replace(/[^A-Za-z0-9+/]/g, "");
  }
  clean = clean.slice(0, wanted);
  clean = clean.slice(0, clean.length - (clean.length % 4));
  let binary: string;
  try {
    binary = atob(clean);
  } catch {
    return new Uint8Array(0);
  }
  const out = new Uint8Array(Math.min(binary.length, maxBytes));
  for (let k = 0; k < out.length; k++) out[k] = binary.charCodeAt(k);
  return out;
}

// Measures and parsing of the raw view.

/** The monospace font size the gutter's measures are given for. */
const GUTTER_FONT_SIZE = 13;

/**
 * The gutter's width for a document of `total` lines: room for its longest line number, in
 * proportion to a monospace font of `fontSize` pixels.
 */
export function gutterWidth(total: number, fontSize = GUTTER_FONT_SIZE): number {
  const digits = String(Math.max(0, Math.floor(total))).length;
  return Math.round((Math.max(48, digits * 9 + 24) * fontSize) / GUTTER_FONT_SIZE);
}

/** The line number typed into "Go to line": the whole number at its start, if it is 1 or more. */
export function parseLine(text: string): number | undefined {
  const match = /^\s*(\d+)/.exec(text);
  if (!match) return undefined;
  const n = Number(match[1]);
  return n >= 1 ? n : undefined;
}

/** Longest part of a line the view shows; the rest is marked as left out. */
export const MAX_LINE_BYTES = 4096;

/** The mark after a line cut for display: how much of it is left out. */
export function cutMark(bytes: number): string {
  const units = ["bytes", "KB", "MB", "GB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown =
    unit === 0 ? String(value) : value < 10 ? value.toFixed(1) : String(Math.round(value));
  return `… ${shown} ${units[unit]} more`;
}

// Which string values hold an image, and the address that shows it.

const SIGNATURES: [string, string][] = [
  ["iVBORw0KGgo", "image/png"],
  ["/9j/", "image/jpeg"],
  ["R0lGOD", "image/gif"],
  ["UklGR", "image/webp"],
  ["PHN2Zy", "image/svg+xml"],
  ["PD94bWw", "image/svg+xml"],
];

/** The image type of a Base64 text by the signature its first 16 characters start with. */
export function base64ImageType(text: string): string | undefined {
  const head = text.slice(0, 16);
  return SIGNATURES.find(([prefix]) => head.startsWith(prefix))?.[1];
}

/** Whether a string row's preview (quoted, as the row shows it) looks like an image. */
export function looksLikeImage(preview: string): boolean {
  let text = preview.startsWith('"') ? preview.slice(1) : preview;
  if (text.endsWith('"')) text = text.slice(0, -1);
  return text.startsWith("data:image/") || base64ImageType(text) !== undefined;
}

/** The image address of a decoded string value, or the reason it is none. */
export function imageSource(value: unknown): { src: string } | { error: string } {
  if (typeof value !== "string") return { error: "node is not a string" };
  if (value.startsWith("data:image/")) return { src: value };
  const type = base64ImageType(value);
  return type ? { src: `data:${type};base64,${value}` } : { error: "not a recognizable image" };
}

/** The Base64 text of an image value: a bare Base64 image, or a Base64 "data:image/" address. */
export function base64Payload(value: string): string | undefined {
  if (value.startsWith("data:image/")) {
    const comma = value.indexOf(",");
    if (comma < 0) return undefined;
    return /;base64$/i.test(value.slice(0, comma)) ? value.slice(comma + 1) : undefined;
  }
  return base64ImageType(value) ? value : undefined;
}

/**
 * The text of a JSON string literal that may be cut short (the head of a long value): the
 * whole string, or as much of it as the complete characters before the cut give.
 */
export function stringHead(literal: string): string | undefined {
  for (let cut = 0; cut <= 6 && cut < literal.length; cut++) {
    const part = literal.slice(0, literal.length - cut);
    for (const text of cut === 0 ? [part, `${part}"`] : [`${part}"`]) {
      try {
        const value: unknown = JSON.parse(text);
        return typeof value === "string" ? value : undefined;
      } catch {
        // cut inside an escape: try one character less
      }
    }
  }
  return undefined;
}

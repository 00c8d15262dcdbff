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

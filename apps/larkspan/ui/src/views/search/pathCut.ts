// Hits of one document often share a long start ($.definitions['io.k8s.api.core.v1. and so on),
// so a path cut at its end would read the same on every row. The hit list keeps the end of each
// path instead and cuts from just after the root.

/** How many characters of a path a hit row shows; the stylesheet gives .hit-path this width. */
export const HIT_PATH_CHARS = 34;

/**
 * `path` as a hit row shows it: whole when it has at most `max` characters, else its root "$",
 * "…" and as much of its end as fills `max` characters. Characters are code points, so a cut
 * never splits a surrogate pair.
 */
export function cutPath(path: string, max = HIT_PATH_CHARS): string {
  const chars = Array.from(path);
  if (chars.length <= max) return path;
  const head = chars[0] === "$" ? "$…" : "…";
  return head + chars.slice(chars.length - (max - head.length)).join("");
}

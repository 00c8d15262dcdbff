// The query panel's summary of a run, e.g. "1 match · 3 ms" or "5000 matches (truncated) · 41 ms".
// Numbers are written plainly: no digit grouping, whatever the locale.
export function resultLine(count: number, executionMs: number, truncated: boolean): string {
  const noun = count === 1 ? "match" : "matches";
  return `${count} ${noun}${truncated ? " (truncated)" : ""} · ${executionMs} ms`;
}

/** The capital badge letter of a row's kind: S, N, B, O, A (null shows as N too). */
export function kindLetter(valueType: string): string {
  return valueType.charAt(0).toUpperCase();
}

/** The hit after moving `d` (+1 or -1) from `current` among `count` hits, wrapping at both ends. */
export function stepIndex(current: number, d: number, count: number): number {
  if (count <= 0) return current;
  return (((current + d) % count) + count) % count;
}

/**
 * The counter beside the search field: "3/1000+" with hits (the "+" when the search stopped at its
 * limit), "0" when a search for a non-empty text found nothing, and nothing before that.
 */
export function counterText(
  query: string,
  hitCount: number,
  selected: number,
  truncated: boolean,
  searched: boolean,
): string {
  if (hitCount > 0) return `${selected + 1}/${hitCount}${truncated ? "+" : ""}`;
  return query !== "" && searched ? "0" : "";
}

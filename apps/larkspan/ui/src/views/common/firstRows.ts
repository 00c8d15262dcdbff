// The end of the start-up that the benchmarks time.
let firstRowsMarked = false;

/**
 * Leaves the mark "first-rows" on the page's timeline when the first rows of a document are
 * drawn: the end of the start-up that the benchmarks time. Once per page.
 */
export function markFirstRows(): void {
  if (firstRowsMarked) return;
  firstRowsMarked = true;
  performance.mark?.("first-rows");
}

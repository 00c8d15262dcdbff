// The end of the start-up that the benchmarks time.
let firstRowsMarked = false;
const waiting: (() => void)[] = [];

/**
 * Leaves the mark "first-rows" on the page's timeline when the first rows of a document are
 * drawn: the end of the start-up that the benchmarks time. Once per page; then runs what waited
 * for it.
 */
export function markFirstRows(): void {
  if (firstRowsMarked) return;
  firstRowsMarked = true;
  performance.mark?.("first-rows");
  for (const run of waiting.splice(0)) run();
}

/** Runs `run` once the first rows are drawn: at once when they are. */
export function afterFirstRows(run: () => void): void {
  if (firstRowsMarked) run();
  else waiting.push(run);
}

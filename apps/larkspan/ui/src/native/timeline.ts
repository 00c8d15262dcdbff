// Steps of the page's start, left on its performance timeline as marks named "start:<step>":
// the benchmarks read them beside the native side's trace, in one timeline.

/** Marks `step` on the page's timeline; the first of each name is the one that counts. */
export function markStep(step: string): void {
  performance.mark?.(`start:${step}`);
}

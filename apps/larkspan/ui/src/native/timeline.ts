// Steps of the page's start, left on its performance timeline as marks named "start:<step>":
// the benchmarks read them beside the native side's trace, in one timeline.
const marked = new Set<string>();

/** Marks `step` on the page's timeline, the first time only: later ones would only pile up. */
export function markStep(step: string): void {
  if (marked.has(step)) return;
  marked.add(step);
  performance.mark?.(`start:${step}`);
}

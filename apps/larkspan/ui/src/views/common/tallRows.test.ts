// Tests of the sparse row heights against a list that stores every row's height.
import { describe, expect, it } from "vitest";
import { TallRows } from "./tallRows.ts";

/** Every row's height, offset and the row at every offset, the slow way. */
function dense(base: number, count: number, tall: Map<number, number>) {
  const heights = Array.from({ length: count }, (_, i) => tall.get(i) ?? base);
  const offsets = [0];
  for (const h of heights) offsets.push(offsets.at(-1)! + h);
  const indexAt = (y: number) => {
    if (y <= 0) return 0;
    const i = offsets.findIndex((o) => o > y);
    return i < 0 ? count + Math.floor((y - offsets[count]) / base) : i - 1;
  };
  return { heights, offsets, indexAt };
}

describe("TallRows", () => {
  it("agrees with a dense list through inserts, updates and removals", () => {
    const base = 20;
    const count = 300;
    const rows = new TallRows(base);
    const model = new Map<number, number>();
    // A fixed pseudo-random sequence of measures, back to the base height now and then.
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31);
    for (let step = 0; step < 400; step++) {
      const index = next() % count;
      const height = next() % 4 === 0 ? base : base * (1 + (next() % 9));
      const changed = rows.set(index, height);
      expect(changed).toBe((model.get(index) ?? base) !== height);
      if (height === base) model.delete(index);
      else model.set(index, height);
      if (step % 50 !== 49) continue;
      const d = dense(base, count, model);
      expect(rows.size).toBe(model.size);
      for (let i = 0; i <= count; i++) expect(rows.offsetOf(i)).toBe(d.offsets[i]);
      for (let i = 0; i < count; i++) expect(rows.heightOf(i)).toBe(d.heights[i]);
      for (let y = -5; y < d.offsets[count] + 100; y += 7)
        expect(rows.indexAt(y)).toBe(d.indexAt(y));
    }
  });

  it("places rows past the last measured one at the base height", () => {
    const rows = new TallRows(20);
    rows.set(2, 100);
    expect([rows.offsetOf(2), rows.offsetOf(3), rows.offsetOf(10_000_000)]).toEqual([
      40,
      140,
      10_000_000 * 20 + 80,
    ]);
    expect([rows.indexAt(139), rows.indexAt(140), rows.indexAt(10_000_000 * 20 + 79)]).toEqual([
      2, 3, 9_999_999,
    ]);
    rows.clear();
    expect([rows.size, rows.offsetOf(3)]).toEqual([0, 60]);
  });
});

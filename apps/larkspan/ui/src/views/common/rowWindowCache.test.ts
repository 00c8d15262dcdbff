// Tests of the cache of fetched row windows.
import { describe, expect, it } from "vitest";
import rowBlock from "./rowBlock.json";
import { RowWindowCache, type RowPage } from "./rowWindowCache.ts";

interface Call {
  start: number;
  limit: number;
  resolve: (page: RowPage<number>) => void;
  reject: (err: unknown) => void;
}

// A cache over a list of `total` numbered rows whose replies the test releases by hand.
function harness(total = 10_000) {
  const calls: Call[] = [];
  const cache = new RowWindowCache<number>(
    (start, limit) =>
      new Promise((resolve, reject) => {
        calls.push({ start, limit, resolve, reject });
      }),
  );
  const answer = async (call: Call) => {
    const end = Math.min(total, call.start + Math.min(call.limit, 5000));
    call.resolve({
      rows: Array.from({ length: Math.max(0, end - call.start) }, (_, k) => call.start + k),
      total,
    });
    await Promise.resolve();
    await Promise.resolve();
  };
  return { cache, calls, answer };
}

describe("RowWindowCache", () => {
  it.each([
    // drawn first, last -> request start, limit
    [450, 537, 400, 400],
    [380, 467, 200, 600],
    [0, 87, 0, 400],
    [5, 5, 0, 400],
    [199, 200, 0, 600],
  ])("rows %i to %i ask for start %i, limit %i", (first, last, start, limit) => {
    const { cache, calls } = harness();
    cache.ensureRange(first, last);
    expect(calls.map((c) => [c.start, c.limit])).toEqual([[start, limit]]);
  });

  it("reseeds with known rows: no request, and a reply asked for before it is dropped", async () => {
    const { cache, calls, answer } = harness(1234);
    cache.restart();
    await answer(calls[0]);
    cache.ensureRange(600, 700);
    expect(calls).toHaveLength(2);
    cache.reseed(900, { rows: [900, 901, 902], total: 2000 });
    expect(cache.total).toBe(2000);
    expect(cache.shownTotal).toBe(2000);
    expect([cache.get(899), cache.get(900), cache.get(902), cache.get(5)]).toEqual([
      undefined,
      900,
      902,
      undefined,
    ]);
    cache.ensureRange(900, 902);
    expect(calls).toHaveLength(2);
    // The reply to the request made before the reseed changes nothing.
    await answer(calls[1]);
    expect(cache.has(650)).toBe(false);
    expect(cache.total).toBe(2000);
    // Its start is no longer in flight: it is asked for again.
    cache.ensureRange(600, 700);
    expect(calls).toHaveLength(3);
  });

  it("starts with the first block and stores a reply at its offset with the total", async () => {
    const { cache, calls, answer } = harness(1234);
    cache.restart();
    expect(calls.map((c) => [c.start, c.limit])).toEqual([[0, 200]]);
    expect(cache.total).toBe(0);
    await answer(calls[0]);
    expect(cache.total).toBe(1234);
    expect(cache.get(199)).toBe(199);
    expect(cache.has(200)).toBe(false);
    cache.ensureRange(10, 150);
    expect(calls).toHaveLength(1);
    cache.ensureRange(450, 537);
    await answer(calls[1]);
    expect(cache.get(450)).toBe(450);
  });

  it("asks once for a start while it is in flight, and again after a failure", async () => {
    const { cache, calls, answer } = harness();
    cache.ensureRange(450, 537);
    cache.ensureRange(460, 540);
    cache.request(400, 200);
    expect(calls).toHaveLength(1);
    calls[0].reject("boom");
    await Promise.resolve();
    await Promise.resolve();
    expect(cache.has(450)).toBe(false);
    cache.ensureRange(450, 537);
    expect(calls).toHaveLength(2);
    await answer(calls[1]);
    expect(cache.get(537)).toBe(537);
  });

  it("drops a reply or failure of a request made before the last reset", async () => {
    const { cache, calls, answer } = harness();
    cache.restart();
    const before = cache.version();
    cache.restart();
    await answer(calls[0]);
    expect(cache.total).toBe(0);
    expect(cache.has(0)).toBe(false);
    expect(cache.version()).toBe(before + 1);
    // The stale mark is gone with the reset: the same start may be asked for again at once.
    cache.request(400, 400);
    calls[2].reject("late");
    cache.restart();
    cache.request(400, 400);
    expect(calls.filter((c) => c.start === 400)).toHaveLength(2);
    await answer(calls[calls.length - 1]);
    expect(cache.total).toBe(10_000);
    expect(cache.has(0)).toBe(false);
    await answer(calls[1]);
    expect(cache.has(0)).toBe(false);
  });

  it("tells its subscribers about every reset and stored reply", async () => {
    const { cache, calls, answer } = harness();
    let seen = 0;
    const stop = cache.subscribe(() => seen++);
    cache.restart();
    await answer(calls[0]);
    expect(seen).toBe(2);
    stop();
    cache.reset();
    expect(seen).toBe(2);
  });
});

describe("RowWindowCache shown total", () => {
  it("keeps the last total for layout until a reset's first reply", async () => {
    const { cache, calls, answer } = harness(500);
    cache.restart();
    expect(cache.shownTotal).toBe(0);
    await answer(calls[0]);
    cache.restart();
    expect([cache.total, cache.shownTotal]).toEqual([0, 500]);
    cache.restart();
    expect(cache.shownTotal).toBe(500);
    await answer(calls[2]);
    expect([cache.total, cache.shownTotal]).toEqual([500, 500]);
  });

  it("asks first for the block the native side answers ahead, read from the same file", () => {
    // The native build reads rowBlock.json too: a first block of another size would miss the
    // reply given ahead in the page's data.
    const { cache, calls } = harness();
    cache.restart();
    expect(calls.map((c) => [c.start, c.limit])).toEqual([[0, rowBlock.rows]]);
    cache.ensureRange(rowBlock.rows, rowBlock.rows);
    expect(calls[1].start).toBe(rowBlock.rows);
  });
});

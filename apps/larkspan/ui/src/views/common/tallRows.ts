// The heights of a list whose rows are all of one base height but for some measured ones (a
// wrapped line of the raw view), kept sparse: only the rows that differ are stored, sorted by
// index, with the sums of their extra heights, so offsets and the row at an offset are found by
// binary search in a list of any length.

export interface RowLayout {
  /** Offset of row `index`'s top from the list's top. */
  offsetOf(index: number): number;
  heightOf(index: number): number;
  /** The row that holds list offset `y` (0 for offsets above the list). */
  indexAt(y: number): number;
}

/** The layout of rows that are all `rowHeight` high. */
export function fixedLayout(rowHeight: number): RowLayout {
  return {
    offsetOf: (index) => index * rowHeight,
    heightOf: () => rowHeight,
    indexAt: (y) => Math.max(0, Math.floor(y / rowHeight)),
  };
}

export class TallRows implements RowLayout {
  private readonly rows: number[] = [];
  private readonly heights: number[] = [];
  /** extra[k]: the extra height of the stored rows before the k-th. */
  private extra: number[] = [0];
  private stale = false;

  constructor(readonly base: number) {}

  get size(): number {
    return this.rows.length;
  }

  clear(): void {
    this.rows.length = 0;
    this.heights.length = 0;
    this.extra = [0];
    this.stale = false;
  }

  /** Stores row `index`'s height; answers whether it changed. */
  set(index: number, height: number): boolean {
    const k = this.rank(index);
    const stored = this.rows[k] === index;
    if (height === this.base) {
      if (!stored) return false;
      this.rows.splice(k, 1);
      this.heights.splice(k, 1);
    } else if (stored) {
      if (this.heights[k] === height) return false;
      this.heights[k] = height;
    } else {
      this.rows.splice(k, 0, index);
      this.heights.splice(k, 0, height);
    }
    this.stale = true;
    return true;
  }

  offsetOf(index: number): number {
    const k = this.rank(index);
    return index * this.base + this.sums()[k];
  }

  heightOf(index: number): number {
    const k = this.rank(index);
    return this.rows[k] === index ? this.heights[k] : this.base;
  }

  indexAt(y: number): number {
    if (y <= 0) return 0;
    const sums = this.sums();
    const { rows, heights, base } = this;
    // The last stored row whose top is at or above y.
    let lo = 0;
    let hi = rows.length - 1;
    let found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (rows[mid] * base + sums[mid] <= y) {
        found = mid;
        lo = mid + 1;
      } else hi = mid - 1;
    }
    if (found < 0) return Math.floor(y / base);
    const top = rows[found] * base + sums[found];
    const bottom = top + heights[found];
    if (y < bottom) return rows[found];
    return rows[found] + 1 + Math.floor((y - bottom) / base);
  }

  /** The number of stored rows before row `index`. */
  private rank(index: number): number {
    let lo = 0;
    let hi = this.rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.rows[mid] < index) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  private sums(): number[] {
    if (this.stale) {
      const extra = new Array<number>(this.rows.length + 1);
      extra[0] = 0;
      for (let k = 0; k < this.rows.length; k++) {
        extra[k + 1] = extra[k] + this.heights[k] - this.base;
      }
      this.extra = extra;
      this.stale = false;
    }
    return this.extra;
  }
}

// The rows of a virtualised view, fetched from the native side in blocks as they come into view.
//
// One cache belongs to one view instance. Every reset raises the generation, and a reply to a
// request of an earlier generation is dropped whole, so a refresh can never be overwritten by
// the answer to a question asked before it.
import rowBlock from "./rowBlock.json";

/**
 * Rows asked for at a time. The native side reads the same file when it builds, to answer a
 * tree's first block ahead in the first page's data with exactly the request the page makes.
 */
export const BLOCK: number = rowBlock.rows;

export interface RowPage<T> {
  rows: T[];
  total: number;
}

/** Fetches the rows from `start` on, at most `limit` of them, with the list's total. */
export type FetchRows<T> = (start: number, limit: number) => Promise<RowPage<T>>;

export class RowWindowCache<T> {
  private readonly rows = new Map<number, T>();
  private readonly inFlight = new Set<number>();
  private readonly listeners = new Set<() => void>();
  private _total = 0;
  private _previousTotal = 0;
  private _answered = false;
  private _generation = 0;
  private _version = 0;

  constructor(private fetchRows: FetchRows<T>) {}

  /** The routine of the next requests (a view's latest inputs). */
  setFetch(fetchRows: FetchRows<T>): void {
    this.fetchRows = fetchRows;
  }

  get total(): number {
    return this._total;
  }

  /**
   * The row count a list should lay out: `total`, or while a reset waits for its first reply
   * the total before it, so that a refresh keeps the list's height and scroll position.
   */
  get shownTotal(): number {
    return this._answered ? this._total : this._previousTotal;
  }

  get generation(): number {
    return this._generation;
  }

  /** Changes with every reset and every stored reply; the snapshot of the view's redraws. */
  readonly version = (): number => this._version;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  get(index: number): T | undefined {
    return this.rows.get(index);
  }

  has(index: number): boolean {
    return this.rows.has(index);
  }

  /** Forgets every row, request and the total. */
  reset(): void {
    this.rows.clear();
    this.inFlight.clear();
    if (this._answered) this._previousTotal = this._total;
    this._answered = false;
    this._total = 0;
    this._generation += 1;
    this.changed();
  }

  /** A reset whose rows from `start` on are already known: `page` answered them. */
  reseed(start: number, page: RowPage<T>): void {
    this.rows.clear();
    this.inFlight.clear();
    this._generation += 1;
    this._total = page.total;
    this._answered = true;
    page.rows.forEach((row, k) => this.rows.set(start + k, row));
    this.changed();
  }

  /** A reset followed by the first block: what a new view and every change of its inputs do. */
  restart(): void {
    this.reset();
    this.request(0, BLOCK);
  }

  /** Makes sure rows `first` to `last` are, or will be, in the cache. */
  ensureRange(first: number, last: number): void {
    let complete = true;
    for (let i = first; i <= last; i++) {
      if (!this.rows.has(i)) {
        complete = false;
        break;
      }
    }
    if (complete) return;
    const start = Math.max(0, Math.floor(first / BLOCK) * BLOCK);
    const limit = Math.ceil((last - start + 1) / BLOCK) * BLOCK + BLOCK;
    this.request(start, limit);
  }

  request(start: number, limit: number): void {
    if (this.inFlight.has(start)) return;
    this.inFlight.add(start);
    const generation = this._generation;
    let reply: Promise<RowPage<T>>;
    try {
      reply = this.fetchRows(start, limit);
    } catch (err) {
      reply = Promise.reject(err);
    }
    reply.then(
      (page) => {
        if (generation !== this._generation) return;
        this.inFlight.delete(start);
        this._total = page.total;
        this._answered = true;
        page.rows.forEach((row, k) => this.rows.set(start + k, row));
        this.changed();
      },
      () => {
        if (generation === this._generation) this.inFlight.delete(start);
      },
    );
  }

  private changed(): void {
    this._version += 1;
    this.listeners.forEach((listener) => listener());
  }
}

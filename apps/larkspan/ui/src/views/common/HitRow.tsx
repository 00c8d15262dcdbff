// One row of a hit list: the search panel's hits and the query panel's results.
import type { NodeKind } from "../../native/types.ts";
import "../../styles/hits.css";
import { inertBidi } from "../../controls/bidi.ts";

export interface HitRowProps {
  /** Where the row sits in its virtual list, in pixels. */
  start: number;
  selected?: boolean;
  title: string;
  /** The badge: its letter and whether it marks a key. */
  letter: string;
  isKey?: boolean;
  path?: string;
  valueType: NodeKind;
  preview: string;
  line: number;
  onPick: () => void;
}

export function HitRow({
  start,
  selected = false,
  title,
  letter,
  isKey = false,
  path,
  valueType,
  preview,
  line,
  onPick,
}: HitRowProps) {
  return (
    <button
      type="button"
      className={selected ? "search-hit selected" : "search-hit"}
      title={inertBidi(title)}
      style={{ position: "absolute", top: 0, transform: `translateY(${start}px)` }}
      onClick={onPick}
    >
      <span className={`hit-kind ${isKey ? "key" : "value"}`}>{letter}</span>
      {path !== undefined && <span className="hit-path">{inertBidi(path)}</span>}
      <span className={`hit-preview ${valueType}`}>{inertBidi(preview)}</span>
      <span className="hit-line">L{line}</span>
    </button>
  );
}

// The records view: a JSON Lines document as a table, one row per record and one column per
// chosen field.
import {
  useCallback,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type UIEvent,
} from "react";
import { jsonlWindow } from "../../native/commands.ts";
import type { JsonlField, JsonlRow } from "../../native/types.ts";
import { FIXED_ROW_HEIGHTS } from "../../state/rowHeights.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/views.css";
import "../../styles/records.css";
import { usePagedList } from "../common/usePagedList.ts";
import { FIRST_COLUMNS, lineCellChars, recordsKey, toggleColumn } from "./columns.ts";
import { FieldChooser } from "./FieldChooser.tsx";
import { inertBidi } from "../../controls/bidi.ts";

const RECORD_ROW_HEIGHT = FIXED_ROW_HEIGHTS.records;
export const RECORD_OVERSCAN = 20;

const rowId = (docId: number, index: number) => `jrec-${docId}-${index}`;

export function RecordsView({ tab }: { tab: Tab }) {
  const { docId } = tab;
  const gotoLine = useWorkspaceStore((s) => s.gotoLine);
  const [columns, setColumns] = useState<string[]>([]);
  const [invalid, setInvalid] = useState(0);
  const [current, setCurrent] = useState<number | null>(null);
  const headRow = useRef<HTMLDivElement>(null);
  const scroller = useRef<HTMLElement | null>(null);

  const onFirst = useCallback(
    (fields: JsonlField[]) => setColumns(fields.slice(0, FIRST_COLUMNS).map((f) => f.name)),
    [],
  );
  const onToggle = useCallback((name: string) => setColumns((c) => toggleColumn(c, name)), []);

  const fetchRows = useCallback(
    (start: number, limit: number) =>
      jsonlWindow(docId, columns, start, limit).then((page) => {
        setInvalid(page.invalid);
        return { rows: page.rows, total: page.total };
      }),
    [docId, columns],
  );
  const { cache, attach, rows, height, scrollToRow } = usePagedList<JsonlRow>(
    fetchRows,
    `${docId}\n${columns.join("\n")}`,
    RECORD_ROW_HEIGHT,
    RECORD_OVERSCAN,
  );
  const total = cache.total;
  const attachScroller = useCallback(
    (element: HTMLDivElement | null) => {
      scroller.current = element;
      attach(element);
    },
    [attach],
  );

  // The header is moved with the rows rather than scrolled itself: its scroll would stop short
  // of the rows' by the width of their vertical scroll bar.
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const head = headRow.current;
    if (head) head.style.transform = `translateX(${-event.currentTarget.scrollLeft}px)`;
  };

  const open = (index: number) => {
    const row = cache.get(index);
    if (row) gotoLine(docId, row.line);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "Enter") {
      if (current !== null) open(current);
      return;
    }
    const pageRows = Math.floor((scroller.current?.clientHeight ?? 0) / RECORD_ROW_HEIGHT);
    const next = recordsKey(event.key, current, cache.shownTotal, pageRows);
    if (next === undefined) return;
    event.preventDefault();
    setCurrent(next);
    scrollToRow(next, "auto");
  };

  const drawnCurrent = current !== null && rows.some((r) => r.index === current);
  const measures = {
    "--jsonl-ln-chars": lineCellChars(tab.metadata.line_count),
    "--jsonl-cols": columns.length,
  } as CSSProperties;

  return (
    <div className="jsonl" style={measures}>
      <div className="jsonl-bar">
        <span className="jsonl-count">
          {total.toLocaleString()} records
          {invalid > 0 && (
            <span className="jsonl-invalid"> · {invalid.toLocaleString()} invalid</span>
          )}
        </span>
        <FieldChooser docId={docId} columns={columns} onToggle={onToggle} onFirst={onFirst} />
      </div>
      <div
        className="jsonl-grid"
        role="grid"
        aria-label="Records"
        aria-rowcount={total + 1}
        aria-colcount={columns.length + 2}
        aria-activedescendant={drawnCurrent ? rowId(docId, current) : undefined}
        tabIndex={0}
        onKeyDown={onKeyDown}
      >
        <div className="jsonl-head" role="rowgroup">
          <div className="jsonl-head-row" role="row" aria-rowindex={1} ref={headRow}>
            <div className="jsonl-hidx" role="columnheader" aria-label="Record" />
            <div className="jsonl-hln" role="columnheader" aria-label="Line" />
            {columns.map((name) => (
              <div key={name} className="jsonl-th" role="columnheader">
                {inertBidi(name)}
              </div>
            ))}
          </div>
        </div>
        <div className="scroll" ref={attachScroller} onScroll={onScroll}>
          <div className="jsonl-rows" role="rowgroup" style={{ height }}>
            {rows.map(({ index, key, top }) => {
              const row = cache.get(index);
              let className = row && !row.valid ? "jsonl-row invalid" : "jsonl-row";
              if (index === current) className += " current";
              return (
                <div
                  key={key}
                  id={rowId(docId, index)}
                  className={className}
                  role="row"
                  aria-rowindex={index + 2}
                  aria-selected={index === current}
                  style={{ top }}
                  onClick={() => open(index)}
                >
                  <span className="jsonl-idx" role="gridcell">
                    {index}
                  </span>
                  <span className="jsonl-ln" role="gridcell">
                    L{row?.line}
                  </span>
                  {columns.map((name, c) => (
                    <span key={name} className="jsonl-td" role="gridcell">
                      {row ? inertBidi(row.cells[c] ?? "") : "…"}
                    </span>
                  ))}
                </div>
              );
            })}
          </div>
        </div>
      </div>
    </div>
  );
}

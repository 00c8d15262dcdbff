// The records view: a JSON Lines document as a table, one row per record and one column per
// chosen field.
import { useCallback, useEffect, useRef, useState } from "react";
import { jsonlFields, jsonlWindow } from "../../native/commands.ts";
import type { JsonlField, JsonlRow } from "../../native/types.ts";
import { FIXED_ROW_HEIGHTS } from "../../state/rowHeights.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/views.css";
import "../../styles/records.css";
import { usePagedList } from "../common/usePagedList.ts";
import { FIRST_COLUMNS, toggleColumn } from "./columns.ts";

const RECORD_ROW_HEIGHT = FIXED_ROW_HEIGHTS.records;
export const RECORD_OVERSCAN = 20;

export function RecordsView({ tab }: { tab: Tab }) {
  const { docId } = tab;
  const gotoLine = useWorkspaceStore((s) => s.gotoLine);
  const [fields, setFields] = useState<JsonlField[]>([]);
  const [columns, setColumns] = useState<string[]>([]);
  const [invalid, setInvalid] = useState(0);
  const headRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    jsonlFields(docId).then(
      (list) => {
        if (!live) return;
        setFields(list);
        setColumns(list.slice(0, FIRST_COLUMNS).map((f) => f.name));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [docId]);

  const fetchRows = useCallback(
    (start: number, limit: number) =>
      jsonlWindow(docId, columns, start, limit).then((page) => {
        setInvalid(page.invalid);
        return { rows: page.rows, total: page.total };
      }),
    [docId, columns],
  );
  const { cache, attach, rows, height } = usePagedList<JsonlRow>(
    fetchRows,
    `${docId}\n${columns.join("\n")}`,
    RECORD_ROW_HEIGHT,
    RECORD_OVERSCAN,
  );
  const total = cache.total;

  return (
    <div className="jsonl">
      <div className="jsonl-bar">
        <span className="search-meta">
          {total.toLocaleString()} records
          {invalid > 0 && (
            <span className="jsonl-invalid"> · {invalid.toLocaleString()} invalid</span>
          )}
        </span>
        <div className="jsonl-cols">
          {fields.map((field) => (
            <button
              key={field.name}
              type="button"
              className={columns.includes(field.name) ? "opt on" : "opt"}
              title={`${field.count} records`}
              aria-pressed={columns.includes(field.name)}
              onClick={() => setColumns((c) => toggleColumn(c, field.name))}
            >
              {field.name}
            </button>
          ))}
        </div>
      </div>
      <div className="jsonl-head" ref={headRef}>
        {columns.map((name) => (
          <div key={name} className="jsonl-th">
            {name}
          </div>
        ))}
      </div>
      <div
        className="scroll"
        ref={attach}
        onScroll={(event) => {
          if (headRef.current) headRef.current.scrollLeft = event.currentTarget.scrollLeft;
        }}
      >
        <div className="jsonl-rows" style={{ height, width: 96 + columns.length * 200 }}>
          {rows.map(({ index, key, top }) => {
            const row = cache.get(index);
            return (
              <div
                key={key}
                className={row && !row.valid ? "jsonl-row invalid" : "jsonl-row"}
                style={{ top }}
                onClick={() => row && gotoLine(docId, row.line)}
              >
                <span className="jsonl-idx">{index}</span>
                <span className="jsonl-ln">L{row?.line}</span>
                {columns.map((name, c) => (
                  <span key={name} className="jsonl-td">
                    {row ? (row.cells[c] ?? "") : "…"}
                  </span>
                ))}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

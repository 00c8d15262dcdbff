// The records bar's column chooser: one toggle per field of the current page, a count of the
// fields left out and, when a document has more fields than toggles, a filter to reach them.
import { useState } from "react";
import type { JsonlField } from "../../native/types.ts";
import { FIELD_CHIPS } from "./columns.ts";
import { useFieldPage } from "./useFieldPage.ts";
import { inertBidi } from "../../controls/bidi.ts";

export function FieldChooser({
  docId,
  columns,
  onToggle,
  onFirst,
}: {
  docId: number;
  columns: readonly string[];
  onToggle: (name: string) => void;
  onFirst: (fields: JsonlField[]) => void;
}) {
  const [filter, setFilter] = useState("");
  const page = useFieldPage(docId, filter, onFirst);
  if (!page) return null;
  const more = page.matched - page.fields.length;
  return (
    <>
      {page.total > FIELD_CHIPS && (
        <input
          type="search"
          className="jsonl-filter"
          aria-label="Filter fields"
          placeholder="Filter fields"
          spellCheck={false}
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
      )}
      <div className="jsonl-cols">
        {page.fields.map((field) => {
          const on = columns.includes(field.name);
          return (
            <button
              key={field.name}
              type="button"
              className={on ? "opt on" : "opt"}
              title={`${field.count} records`}
              aria-pressed={on}
              onClick={() => onToggle(field.name)}
            >
              {inertBidi(field.name)}
            </button>
          );
        })}
      </div>
      {more > 0 && <span className="jsonl-more">and {more.toLocaleString()} more</span>}
    </>
  );
}

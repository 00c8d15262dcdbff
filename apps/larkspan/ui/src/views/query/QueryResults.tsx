// The query panel's result rows.
import { useVirtualRows } from "../common/useVirtualRows.ts";
import type { TreeRow } from "../../native/types.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { kindLetter } from "./resultLine.ts";

/** The result rows, drawn only where they are in view; a click reveals the node in the tree. */
export function QueryResults({ docId, rows }: { docId: number; rows: readonly TreeRow[] }) {
  const gotoNode = useWorkspaceStore((s) => s.gotoNode);
  const { scrollRef, list } = useVirtualRows(rows.length, 20);
  return (
    <div ref={scrollRef} className="query-results">
      <div style={{ position: "relative", height: list.getTotalSize() }}>
        {list.getVirtualItems().map((item) => {
          const row = rows[item.index];
          return (
            <button
              key={item.key}
              type="button"
              className="search-hit"
              title={`Reveal in tree · line ${row.line}`}
              style={{ position: "absolute", top: 0, transform: `translateY(${item.start}px)` }}
              onClick={() => gotoNode(docId, row.id)}
            >
              <span className="hit-kind value">{kindLetter(row.value_type)}</span>
              <span className={`hit-preview ${row.value_type}`}>{row.preview}</span>
              <span className="hit-line">L{row.line}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

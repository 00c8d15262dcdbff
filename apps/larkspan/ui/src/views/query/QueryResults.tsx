// The query panel's result rows.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";
import type { TreeRow } from "../../native/types.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { kindLetter } from "./resultLine.ts";

const ROW_HEIGHT = 24;

/** The result rows, drawn only where they are in view; a click reveals the node in the tree. */
export function QueryResults({ docId, rows }: { docId: number; rows: readonly TreeRow[] }) {
  const gotoNode = useWorkspaceStore((s) => s.gotoNode);
  const scrollRef = useRef<HTMLDivElement>(null);
  // eslint-disable-next-line react-hooks/incompatible-library -- the list object is not memoized
  const list = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 20,
  });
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

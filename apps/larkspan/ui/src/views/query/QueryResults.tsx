// The query panel's result rows.
import { HitRow } from "../common/HitRow.tsx";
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
            <HitRow
              key={item.key}
              start={item.start}
              title={`Reveal in tree · line ${row.line}`}
              letter={kindLetter(row.value_type)}
              valueType={row.value_type}
              preview={row.preview}
              line={row.line}
              onPick={() => gotoNode(docId, row.id)}
            />
          );
        })}
      </div>
    </div>
  );
}

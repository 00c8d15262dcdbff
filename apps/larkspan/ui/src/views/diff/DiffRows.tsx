// The diff view's entry rows.
import { FIXED_ROW_HEIGHTS } from "../../state/rowHeights.ts";
import { useVirtualRows } from "../common/useVirtualRows.ts";
import type { DiffEntry } from "../../native/types.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { inertBidi } from "../../controls/bidi.ts";

const TAG = { added: "A", removed: "R", changed: "C" } as const;

/** The shown entries, drawn only where they are in view; each side jumps to its line in raw. */
export function DiffRows({
  entries,
  leftId,
  rightId,
}: {
  entries: readonly DiffEntry[];
  leftId: number | null;
  rightId: number | null;
}) {
  const gotoLine = useWorkspaceStore((s) => s.gotoLine);
  const { scrollRef, list } = useVirtualRows(entries.length, 20, FIXED_ROW_HEIGHTS.diff);

  const side = (which: "left" | "right", entry: DiffEntry, docId: number | null) => {
    const line = which === "left" ? entry.left_line : entry.right_line;
    const text = which === "left" ? entry.left : entry.right;
    return (
      <button
        type="button"
        className={`diff-side ${which}`}
        disabled={line === null}
        title={line === null ? "absent" : `${which} line ${line}`}
        onClick={() => {
          if (line !== null && docId !== null) gotoLine(docId, line);
        }}
      >
        {text === null ? "—" : inertBidi(text)}
      </button>
    );
  };

  return (
    <div ref={scrollRef} className="diff-results">
      <div style={{ position: "relative", height: list.getTotalSize() }}>
        {list.getVirtualItems().map((item) => {
          const entry = entries[item.index];
          return (
            <div
              key={item.key}
              className={`diff-row ${entry.kind}`}
              style={{
                position: "absolute",
                top: 0,
                left: 0,
                right: 0,
                transform: `translateY(${item.start}px)`,
              }}
            >
              <span className={`diff-tag ${entry.kind}`}>{TAG[entry.kind]}</span>
              <span className="diff-path">{inertBidi(entry.path)}</span>
              {side("left", entry, leftId)}
              <span className="diff-arrow">→</span>
              {side("right", entry, rightId)}
            </div>
          );
        })}
      </div>
    </div>
  );
}

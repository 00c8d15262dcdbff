// One drawn row of the tree: a fetched node, or the placeholder of one still on its way.
import { ChevronDown, ChevronRight, Image as ImageIcon } from "lucide-react";
import { memo, type MouseEvent } from "react";
import type { TreeRow } from "../../native/types.ts";
import { looksLikeImage } from "./imageTest.ts";
import { inertBidi } from "../../controls/bidi.ts";

export interface RowHandlers {
  onSelect: (index: number) => void;
  onToggle: (index: number, row: TreeRow, collapse: boolean) => void;
  onMenu: (index: number, row: TreeRow, event: MouseEvent) => void;
  onImage: (row: TreeRow) => void;
}

const stop = (event: MouseEvent) => event.stopPropagation();

export const TreeRowView = memo(function TreeRowView({
  index,
  row,
  top,
  selected,
  expandable,
  expanded,
  indentWidth,
  handlers,
}: {
  index: number;
  row: TreeRow;
  top: number;
  selected: boolean;
  expandable: boolean;
  expanded: boolean;
  indentWidth: number;
  handlers: RowHandlers;
}) {
  const container = row.value_type === "object" || row.value_type === "array";
  return (
    <div
      id={`tnode-${row.id}`}
      className={selected ? "tree-row selected" : "tree-row"}
      role="treeitem"
      aria-level={row.depth + 1}
      aria-expanded={expandable ? expanded : undefined}
      aria-selected={selected}
      style={{ top, paddingLeft: row.depth * indentWidth + 4 }}
      onClick={() => handlers.onSelect(index)}
      onDoubleClick={() => handlers.onToggle(index, row, expanded)}
      onContextMenu={(event) => handlers.onMenu(index, row, event)}
    >
      <span
        className="twisty"
        onClick={(event) => {
          stop(event);
          handlers.onToggle(index, row, expanded);
        }}
        onDoubleClick={stop}
      >
        {expandable && (expanded ? <ChevronDown size={13} /> : <ChevronRight size={13} />)}
      </span>
      {row.key !== null ? (
        <>
          <span className="tree-key">{inertBidi(row.key)}</span>
          <span className="tree-colon">:</span>
        </>
      ) : row.array_index !== null ? (
        <>
          <span className="tree-index">{row.array_index}</span>
          <span className="tree-colon">:</span>
        </>
      ) : null}
      <span className={container ? "tree-val preview" : `tree-val ${row.value_type}`}>
        {inertBidi(row.preview)}
      </span>
      {row.value_type === "string" && looksLikeImage(row.preview) && (
        <button
          type="button"
          className="tree-img-btn"
          title="Preview image"
          onClick={(event) => {
            stop(event);
            handlers.onImage(row);
          }}
          onDoubleClick={stop}
        >
          <ImageIcon size={12} />
        </button>
      )}
      <span className="tree-loc">L{row.line}</span>
    </div>
  );
});

export function PendingRow({ top }: { top: number }) {
  return (
    <div className="tree-row pending" style={{ top }}>
      …
    </div>
  );
}

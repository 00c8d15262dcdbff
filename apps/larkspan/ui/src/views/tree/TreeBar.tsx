// The tree view's bar: collapse all, expand to a depth, expand all.

/** The depth "Expand all" sends: deeper than any document. */
export const EXPAND_ALL_DEPTH = 2_000_000_000;

export function TreeBar({
  onCollapseAll,
  onExpandTo,
}: {
  onCollapseAll: () => void;
  onExpandTo: (depth: number) => void;
}) {
  return (
    <div className="viewbar">
      <button type="button" className="btn" onClick={onCollapseAll}>
        Collapse all
      </button>
      {[2, 3, 5].map((depth) => (
        <button key={depth} type="button" className="btn" onClick={() => onExpandTo(depth)}>
          Expand to {depth}
        </button>
      ))}
      <button
        type="button"
        className="btn"
        title="Expand every node"
        onClick={() => onExpandTo(EXPAND_ALL_DEPTH)}
      >
        Expand all
      </button>
    </div>
  );
}

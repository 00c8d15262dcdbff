// The search panel's list of hits.
import { useEffect } from "react";
import { useVirtualRows } from "../common/useVirtualRows.ts";
import type { SearchResult } from "../../native/types.ts";

/** The hit list, drawn only where it is in view and kept scrolled to the current hit. */
export function SearchHits({
  hits,
  selected,
  onPick,
}: {
  hits: readonly SearchResult[];
  selected: number;
  onPick: (index: number) => void;
}) {
  const { scrollRef, list } = useVirtualRows(hits.length, 10);

  useEffect(() => {
    list.scrollToIndex(selected, { align: "auto" });
  }, [list, selected, hits]);

  return (
    <div ref={scrollRef} className="search-results">
      <div style={{ position: "relative", height: list.getTotalSize() }}>
        {list.getVirtualItems().map((item) => {
          const hit = hits[item.index];
          const kind = hit.match_kind === "key" ? "key" : "value";
          return (
            <button
              key={item.key}
              type="button"
              className={item.index === selected ? "search-hit selected" : "search-hit"}
              title={hit.path}
              style={{ position: "absolute", top: 0, transform: `translateY(${item.start}px)` }}
              onClick={() => onPick(item.index)}
            >
              <span className={`hit-kind ${kind}`}>{kind === "key" ? "K" : "V"}</span>
              <span className="hit-path">{hit.path}</span>
              <span className={`hit-preview ${hit.value_type}`}>{hit.preview}</span>
              <span className="hit-line">L{hit.line}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

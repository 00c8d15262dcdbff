// The search panel's list of hits.
import { useEffect } from "react";
import { HitRow } from "../common/HitRow.tsx";
import { useVirtualRows } from "../common/useVirtualRows.ts";
import type { SearchResult } from "../../native/types.ts";
import { cutPath } from "./pathCut.ts";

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
          const isKey = hit.match_kind === "key";
          return (
            <HitRow
              key={item.key}
              start={item.start}
              selected={item.index === selected}
              title={hit.path}
              letter={isKey ? "K" : "V"}
              isKey={isKey}
              path={cutPath(hit.path)}
              valueType={hit.value_type}
              preview={hit.preview}
              line={hit.line}
              onPick={() => onPick(item.index)}
            />
          );
        })}
      </div>
    </div>
  );
}

// A reveal asked for by the search and query views. One native call expands the node's ancestors
// and answers the rows around it with the node's detail; the rows replace the cache and the list
// is scrolled to the node in the same draw, so the node shows selected, with its path and value,
// one round trip after the request.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { revealTreeWindow } from "../../native/commands.ts";
import type { TreeRow } from "../../native/types.ts";
import { whenLive } from "../../controls/whenLive.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import type { RowPage } from "../common/rowWindowCache.ts";
import { DETAIL_BYTES } from "./useNodeDetail.ts";

interface RevealCache {
  reseed(start: number, page: RowPage<TreeRow>): void;
}

interface RevealTarget {
  docId: number;
  cache: RevealCache;
  rowHeight: number;
  overscan: number;
  select: (row: number) => void;
  scrollToRow: (row: number, align: "center", count: number) => void;
  provideDetail: (row: TreeRow, path: string, value: string) => void;
  treeRef: RefObject<HTMLDivElement | null>;
}

export function useTreeReveal(target: RevealTarget) {
  const { docId } = target;
  const reveal = useWorkspaceStore((s) => (s.treeReveal?.docId === docId ? s.treeReveal : null));
  const clearTreeReveal = useWorkspaceStore((s) => s.clearTreeReveal);
  // Read when the reply arrives: the list's scroll routine changes once its element is attached,
  // which must not send the reveal a second time.
  const latest = useRef(target);
  useLayoutEffect(() => {
    latest.current = target;
  });

  const nonce = reveal?.nonce;
  const nodeId = reveal?.nodeId;
  useEffect(() => {
    if (nonce === undefined || nodeId === undefined) return;
    const { rowHeight, overscan, treeRef } = latest.current;
    // Enough rows on either side of the node for every row drawn with it centred, also where the
    // list's end stops it short of the centre.
    const viewport = treeRef.current?.parentElement?.clientHeight || window.innerHeight;
    const around = Math.ceil(viewport / rowHeight) + overscan;
    return whenLive(
      revealTreeWindow(docId, nodeId, around, 2 * around + 1, DETAIL_BYTES),
      (revealed) => {
        const { cache, select, scrollToRow, provideDetail } = latest.current;
        cache.reseed(revealed.offset, { rows: revealed.nodes, total: revealed.total });
        clearTreeReveal();
        select(revealed.row);
        scrollToRow(revealed.row, "center", revealed.total);
        const row = revealed.nodes[revealed.row - revealed.offset];
        if (row) provideDetail(row, revealed.path, revealed.value);
        // Stepping through search hits goes on from the search field, so it keeps the focus.
        if (!document.activeElement?.closest(".search-panel")) {
          latest.current.treeRef.current?.focus({ preventScroll: true });
        }
      },
    );
  }, [docId, nonce, nodeId, clearTreeReveal]);
}

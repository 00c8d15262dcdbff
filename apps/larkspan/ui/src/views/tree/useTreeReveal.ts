// A reveal asked for by the search and query views. One native call expands the node's ancestors
// and answers the rows around it with the node's detail; the rows replace the cache and the list
// is scrolled to the node in the same draw, so the node shows selected, with its path and value,
// one round trip after the request. The tree then has the keyboard, unless the user is stepping
// through search hits from the search field; when the search panel closes, the tree takes it back.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { revealTreeWindow } from "../../native/commands.ts";
import type { TreeRow } from "../../native/types.ts";
import { whenLive } from "../../controls/whenLive.ts";
import { useWorkspaceStore, type TreeReveal } from "../../state/workspace.ts";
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
  // Read when a request is sent and when its reply arrives: the list's scroll routine changes
  // once its element is attached, which must not send the reveal a second time.
  const latest = useRef(target);
  useLayoutEffect(() => {
    latest.current = target;
  });

  useEffect(() => {
    // Each request is its own record (its nonce starts again once one is cleared).
    let sent: { reveal: TreeReveal; cancel: () => void } | null = null;
    const send = (reveal: TreeReveal | null) => {
      if (reveal?.docId !== docId || reveal === sent?.reveal) return;
      sent?.cancel();
      const { rowHeight, overscan, treeRef } = latest.current;
      // Enough rows on either side of the node for every row drawn with it centred, also where
      // the list's end stops it short of the centre.
      const viewport = treeRef.current?.parentElement?.clientHeight || window.innerHeight;
      const around = Math.ceil(viewport / rowHeight) + overscan;
      const reply = revealTreeWindow(docId, reveal.nodeId, around, 2 * around + 1, DETAIL_BYTES);
      const cancel = whenLive(reply, (revealed) => {
        const { cache, select, scrollToRow, provideDetail } = latest.current;
        cache.reseed(revealed.offset, { rows: revealed.nodes, total: revealed.total });
        useWorkspaceStore.getState().clearTreeReveal();
        select(revealed.row);
        scrollToRow(revealed.row, "center", revealed.total);
        const row = revealed.nodes[revealed.row - revealed.offset];
        if (row) provideDetail(row, revealed.path, revealed.value);
        // Stepping through search hits with Enter goes on from the search field, so it keeps the
        // focus; a hit picked with the mouse, or a step button, hands it to the tree.
        if (!document.activeElement?.matches(".search-panel .search-input")) {
          latest.current.treeRef.current?.focus({ preventScroll: true });
        }
      });
      sent = { reveal, cancel };
    };
    // A request made before this view existed is sent now, after the view's own first calls (the
    // native side answers in order); a later one the moment it is made, ahead of the draw that
    // the same change brings (the search panel's hits, say), so the two overlap.
    send(useWorkspaceStore.getState().treeReveal);
    const stop = useWorkspaceStore.subscribe((s, before) => {
      if (s.treeReveal !== before.treeReveal) send(s.treeReveal);
    });
    return () => {
      stop();
      sent?.cancel();
    };
  }, [docId]);

  useFocusAfterSearch(target.treeRef);
}

/**
 * When the search panel closes with the keyboard in it (or with the keyboard lost along with it),
 * the tree takes the focus, so that the arrow keys move on from the row a hit revealed. A focus
 * the user put elsewhere stays there.
 */
function useFocusAfterSearch(treeRef: RefObject<HTMLDivElement | null>) {
  const searchOpen = useWorkspaceStore((s) => s.searchOpen);
  const wasOpen = useRef(searchOpen);
  useLayoutEffect(() => {
    const closed = wasOpen.current && !searchOpen;
    wasOpen.current = searchOpen;
    if (!closed) return;
    const active = document.activeElement;
    if (!active || active === document.body || active.closest(".search-panel")) {
      treeRef.current?.focus({ preventScroll: true });
    }
  }, [searchOpen, treeRef]);
}

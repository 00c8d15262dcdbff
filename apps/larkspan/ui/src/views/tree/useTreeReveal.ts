// A reveal asked for by the search and query views: the node's ancestors are expanded, the tree
// refreshed, the row selected and scrolled to once the refreshed list knows its length.
import { useEffect, useRef, type RefObject } from "react";
import { revealNode } from "../../native/commands.ts";
import { whenLive } from "../../controls/whenLive.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";

interface RevealList {
  total: number;
  version(): number;
}

export function useTreeReveal({
  docId,
  cache,
  refresh,
  select,
  scrollToRow,
  treeRef,
}: {
  docId: number;
  cache: RevealList;
  refresh: () => void;
  select: (row: number) => void;
  scrollToRow: (row: number, align: "center") => void;
  treeRef: RefObject<HTMLDivElement | null>;
}) {
  const reveal = useWorkspaceStore((s) => (s.treeReveal?.docId === docId ? s.treeReveal : null));
  const clearTreeReveal = useWorkspaceStore((s) => s.clearTreeReveal);
  // A revealed row waits here until the refreshed list knows its length. Every reveal refreshes,
  // so the cache always changes after it is set, also when the row is already selected.
  const pendingScroll = useRef<number | null>(null);

  const nonce = reveal?.nonce;
  const nodeId = reveal?.nodeId;
  useEffect(() => {
    if (nonce === undefined || nodeId === undefined) return;
    return whenLive(revealNode(docId, nodeId), (row) => {
      // Set with the refresh: the list's reset runs first, so the scroll below waits for the
      // refreshed list's first reply.
      refresh();
      clearTreeReveal();
      select(row);
      pendingScroll.current = row;
      // Stepping through search hits goes on from the search field, so it keeps the focus.
      if (!document.activeElement?.closest(".search-panel")) {
        treeRef.current?.focus({ preventScroll: true });
      }
    });
  }, [docId, nonce, nodeId, refresh, clearTreeReveal, select, treeRef]);

  // Read live: the render's `total` may be the one from before the refresh's reset.
  const cacheVersion = cache.version();
  useEffect(() => {
    if (pendingScroll.current === null || cache.total === 0) return;
    scrollToRow(pendingScroll.current, "center");
    pendingScroll.current = null;
  }, [cache, cacheVersion, scrollToRow]);
}

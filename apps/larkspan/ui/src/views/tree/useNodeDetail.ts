// The detail strip's text: the path (its keys cut) and a bounded part of the value of the
// selected node.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { getNodePath, getNodeValue } from "../../native/commands.ts";
import type { TreeRow } from "../../native/types.ts";
import { whenLive } from "../../controls/whenLive.ts";
import type { Detail } from "./NodeDetail.tsx";

/** Bytes of the selected node's text fetched for the detail strip, which shows one cut line. */
export const DETAIL_BYTES = 2048;

/** The strip's value: the text as fetched, with a closing "…" when the node's text is longer. */
const shownValue = (size: number, value: string) => (size > DETAIL_BYTES ? `${value}…` : value);

/**
 * The selected node's detail, fetched anew for each node and after each refresh (`version`),
 * unless it was handed over already (`provide`, from a reply that brought it along).
 */
export function useNodeDetail(
  docId: number,
  row: TreeRow | undefined,
  version: number,
): [Detail | null, (row: TreeRow, path: string, value: string) => void] {
  const [detail, setDetail] = useState<Detail | null>(null);
  // The node and tree version whose detail was handed over: no need to fetch it.
  const provided = useRef<{ id: number; version: number } | null>(null);
  const versionRef = useRef(version);
  useLayoutEffect(() => {
    versionRef.current = version;
  }, [version]);
  const id = row?.id;
  const size = row ? row.byte_end - row.byte_start : 0;
  useEffect(() => {
    if (id === undefined) return;
    const given = provided.current;
    if (given?.id === id && given.version === version) return;
    provided.current = null;
    return whenLive(
      Promise.all([getNodePath(docId, id, true), getNodeValue(docId, id, DETAIL_BYTES)]),
      ([paths, value]) => setDetail({ path: paths.path, value: shownValue(size, value) }),
    );
  }, [docId, id, size, version]);

  const provide = useCallback((of: TreeRow, path: string, value: string) => {
    provided.current = { id: of.id, version: versionRef.current };
    setDetail({ path, value: shownValue(of.byte_end - of.byte_start, value) });
  }, []);
  return [detail, provide];
}

// The detail strip's text: the path and a bounded part of the value of the selected node.
import { useEffect, useState } from "react";
import { getNodePath, getNodeValue } from "../../native/commands.ts";
import type { TreeRow } from "../../native/types.ts";
import { whenLive } from "../../controls/whenLive.ts";
import type { Detail } from "./NodeDetail.tsx";

/** Bytes of the selected node's text fetched for the detail strip, which shows one cut line. */
export const DETAIL_BYTES = 2048;

/** The selected node's detail, fetched anew for each node and after each refresh (`version`). */
export function useNodeDetail(
  docId: number,
  row: TreeRow | undefined,
  version: number,
): Detail | null {
  const [detail, setDetail] = useState<Detail | null>(null);
  const id = row?.id;
  const size = row ? row.byte_end - row.byte_start : 0;
  useEffect(() => {
    if (id === undefined) return;
    return whenLive(
      Promise.all([getNodePath(docId, id), getNodeValue(docId, id, DETAIL_BYTES)]),
      ([paths, value]) =>
        setDetail({ path: paths.path, value: size > DETAIL_BYTES ? `${value}…` : value }),
    );
  }, [docId, id, size, version]);
  return detail;
}

// The page of a document's fields that the column chooser draws: those whose name holds the
// filter, at most FIELD_CHIPS of them, with the numbers matched and in all.
import { useEffect, useRef, useState } from "react";
import { jsonlFieldsPage } from "../../native/commands.ts";
import type { JsonlField, JsonlFieldPage } from "../../native/types.ts";
import { whenLive } from "../../controls/whenLive.ts";
import { FIELD_CHIPS } from "./columns.ts";

/**
 * Asks for the fields matching `filter` whenever it changes; a reply to an older filter is
 * dropped. `onFirst` gets the fields of the first reply, the unfiltered list's start. A failed
 * call leaves the last page as it was.
 */
export function useFieldPage(
  docId: number,
  filter: string,
  onFirst: (fields: JsonlField[]) => void,
): JsonlFieldPage | null {
  const [page, setPage] = useState<JsonlFieldPage | null>(null);
  const first = useRef(onFirst);
  useEffect(
    () =>
      whenLive(jsonlFieldsPage(docId, filter, FIELD_CHIPS), (reply) => {
        setPage(reply);
        const take = first.current;
        first.current = () => {};
        take(reply.fields);
      }),
    [docId, filter],
  );
  return page;
}

// The page's copy of which nodes are expanded: what the tree's keys need to decide at once
// (Right opens or goes to the first child, Left closes or goes to the parent), before the
// native side's reply comes back. The root starts expanded.
import { useCallback, useState } from "react";

export function useExpansionMirror(): [
  ReadonlySet<number>,
  (id: number, expanded: boolean) => void,
  () => void,
] {
  const [mirror, setMirror] = useState<ReadonlySet<number>>(() => new Set([0]));
  const setMember = useCallback((id: number, expanded: boolean) => {
    setMirror((m) => {
      const next = new Set(m);
      if (expanded) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);
  const reset = useCallback(() => setMirror(new Set([0])), []);
  return [mirror, setMember, reset];
}

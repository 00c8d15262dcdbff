// Which documents the diff view offers and which it picks for each side.
import type { DiffKind } from "../../native/types.ts";

export interface DiffCandidateTab {
  docId: number;
  metadata: { format: string; node_count: number };
}

export const DIFF_KINDS: readonly DiffKind[] = ["added", "removed", "changed"];

/** Open tabs that can be compared: parsed JSON documents, in tab order. */
export function diffCandidates<T extends DiffCandidateTab>(tabs: readonly T[]): T[] {
  return tabs.filter((t) => t.metadata.format === "json" && t.metadata.node_count > 0);
}

/** The side the view starts with on the left: the active document when it can be compared. */
export function initialLeft(
  candidates: readonly DiffCandidateTab[],
  activeId: number | null,
): number | null {
  return candidates.some((c) => c.docId === activeId) ? activeId : null;
}

/**
 * Fills the sides that are unset or whose document is no longer a candidate (its tab closed, or
 * it no longer parses): each with the first candidate other than the opposite side's document,
 * the left first. A side whose document is still a candidate stays as it is, even when both
 * sides then hold the same document (comparing refuses that).
 */
export function chooseSides(
  candidates: readonly DiffCandidateTab[],
  left: number | null,
  right: number | null,
): { left: number | null; right: number | null } {
  const kept = (id: number | null) => (candidates.some((c) => c.docId === id) ? id : null);
  const firstOther = (other: number | null) =>
    candidates.find((c) => c.docId !== other)?.docId ?? null;
  const keptRight = kept(right);
  const nextLeft = kept(left) ?? firstOther(keptRight);
  return { left: nextLeft, right: keptRight ?? firstOther(nextLeft) };
}

/** The entries whose kind is shown, in reply order. */
export function shownEntries<E extends { kind: string }>(
  entries: readonly E[],
  shown: ReadonlySet<string>,
): E[] {
  return entries.filter((e) => shown.has(e.kind));
}

/** "added" → "Added". */
export function kindLabel(kind: string): string {
  return kind.charAt(0).toUpperCase() + kind.slice(1);
}

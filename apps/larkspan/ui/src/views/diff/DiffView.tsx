// The diff view: choosing the two sides and the mode, comparing, and the filtered entries.
import { useMemo, useState } from "react";
import { inertBidi } from "../../controls/bidi.ts";
import { DropDown } from "../../controls/DropDown.tsx";
import { runDiff } from "../../native/commands.ts";
import type { DiffKind, DiffReply } from "../../native/types.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/diff.css";
import { DiffRows } from "./DiffRows.tsx";
import {
  chooseSides,
  DIFF_KINDS,
  diffCandidates,
  initialLeft,
  kindLabel,
  shownEntries,
} from "./sides.ts";

type Mode = "by_index" | "by_key";

const MODES = [
  { value: "by_index", label: "Arrays: by index" },
  { value: "by_key", label: "Arrays: by key" },
];

/** A reply with the sides it compared: it holds only while those are still the chosen sides. */
interface Comparison {
  reply: DiffReply;
  left: number;
  right: number;
}

/** A structural comparison of two open JSON documents, filtered by kind, with jumps to lines. */
export function DiffView({ tab }: { tab: Tab }) {
  const tabs = useWorkspaceStore((s) => s.tabs);
  const candidates = useMemo(() => diffCandidates(tabs), [tabs]);
  const [sides, setSides] = useState(() =>
    chooseSides(candidates, initialLeft(candidates, tab.docId), null),
  );
  const [mode, setMode] = useState<Mode>("by_index");
  const [keyField, setKeyField] = useState("id");
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const [shown, setShown] = useState<ReadonlySet<DiffKind>>(() => new Set(DIFF_KINDS));
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  // Sides still unset are filled whenever the tabs change (a second document opened, say).
  const chosen = chooseSides(candidates, sides.left, sides.right);
  if (chosen.left !== sides.left || chosen.right !== sides.right) setSides(chosen);

  // A comparison of other sides than the chosen ones is no answer to show: its jumps would go to
  // the documents now chosen, not to those it compared.
  const result =
    comparison && comparison.left === sides.left && comparison.right === sides.right
      ? comparison.reply
      : null;

  const entries = useMemo(
    () => (result ? shownEntries(result.entries, shown) : []),
    [result, shown],
  );

  if (candidates.length < 2) {
    return (
      <div className="diff">
        <div className="placeholder">
          Open two parseable JSON documents to compare them here.
          <br />
          (JSONL/NDJSON and files with parse errors can&apos;t be diffed.)
        </div>
      </div>
    );
  }

  async function compare() {
    const { left, right } = sides;
    if (left === null || right === null) {
      setError("Pick two documents to compare.");
      return;
    }
    if (left === right) {
      setError("Pick two different documents.");
      return;
    }
    setRunning(true);
    setError(null);
    try {
      const reply = await runDiff(
        left,
        right,
        mode === "by_key" ? { mode, key: keyField } : { mode },
      );
      setComparison({ reply, left, right });
    } catch (e) {
      setError(String(e));
      setComparison(null);
    } finally {
      setRunning(false);
    }
  }

  function toggleKind(kind: DiffKind) {
    setShown((s) => {
      const next = new Set(s);
      if (!next.delete(kind)) next.add(kind);
      return next;
    });
  }

  const names = candidates.map((c) => ({ value: String(c.docId), label: inertBidi(c.name) }));
  const sidePicker = (side: "left" | "right", label: string) => (
    <DropDown
      label={label}
      options={names}
      value={String(sides[side] ?? "")}
      onChange={(id) => setSides({ ...sides, [side]: Number(id) })}
    />
  );

  return (
    <div className="diff">
      <div className="diff-bar">
        {sidePicker("left", "Left document")}
        <span className="diff-vs">vs</span>
        {sidePicker("right", "Right document")}
        <DropDown
          label="Array matching"
          title="How array elements are matched"
          options={MODES}
          value={mode}
          onChange={(m) => setMode(m as Mode)}
        />
        {mode === "by_key" && (
          <input
            aria-label="Key field"
            placeholder="key"
            spellCheck={false}
            value={keyField}
            onChange={(e) => setKeyField(e.target.value)}
          />
        )}
        <button type="button" className="btn primary" disabled={running} onClick={() => compare()}>
          {running ? "Comparing…" : "Compare"}
        </button>
        {result && (
          <div className="diff-summary">
            {DIFF_KINDS.map((kind) => (
              <button
                key={kind}
                type="button"
                className={`diff-chip ${kind}${shown.has(kind) ? " on" : ""}`}
                aria-pressed={shown.has(kind)}
                onClick={() => toggleKind(kind)}
              >
                {kindLabel(kind)} {result.summary[kind]}
              </button>
            ))}
            {result.truncated && <span className="search-meta">truncated</span>}
          </div>
        )}
      </div>
      {error !== null && <div className="parse-error-banner">{error}</div>}
      {result && error === null && entries.length === 0 ? (
        <div className="diff-results">
          <div className="diff-none">No differences for the current filter.</div>
        </div>
      ) : (
        <DiffRows entries={entries} leftId={sides.left} rightId={sides.right} />
      )}
    </div>
  );
}

// The query panel: the JSONPath field, running it, history, export and the result rows.
import { useRef, useState } from "react";
import { DropDown } from "../../controls/DropDown.tsx";
import {
  copyText,
  refuseSave,
  reportCopy,
  saveWithDialog,
  sizeLimitRefusal,
} from "../../flows/copyAndSave.ts";
import { exportQuery, getNodePath, runQuery } from "../../native/commands.ts";
import type { ExportFormat, TreeRow } from "../../native/types.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/query.css";
import { exportTarget } from "./exportTarget.ts";
import { QueryHint } from "./QueryHint.tsx";
import { QueryResults } from "./QueryResults.tsx";
import { resultLine } from "./resultLine.ts";

/** The most rows a run asks for; the count still tells how many matched. */
export const QUERY_ROW_LIMIT = 5000;

const NO_TREE = "Document has no parsed tree (open it in Raw view).";

const NO_HISTORY: readonly string[] = [];

interface Outcome {
  /** The expression these rows are the result of. */
  expr: string;
  rows: TreeRow[];
  count: number;
  executionMs: number;
  truncated: boolean;
}

/** A JSONPath editor over the tab's document, its result rows, history, copy and export. */
export function QueryPanel({ tab }: { tab: Tab }) {
  const docId = tab.docId;
  const history = useWorkspaceStore((s) => s.queryHistory.get(docId) ?? NO_HISTORY);
  const pushQuery = useWorkspaceStore((s) => s.pushQuery);
  const [expr, setExpr] = useState("$");
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const inputRef = useRef<HTMLTextAreaElement>(null);

  async function run() {
    if (tab.metadata.node_count === 0) {
      setError(NO_TREE);
      return;
    }
    const ran = expr;
    setRunning(true);
    setError(null);
    try {
      const reply = await runQuery(docId, ran, QUERY_ROW_LIMIT);
      setOutcome({
        expr: ran,
        rows: reply.nodes,
        count: reply.count,
        executionMs: reply.execution_ms,
        truncated: reply.truncated,
      });
      pushQuery(docId, ran);
    } catch (e) {
      setError(String(e));
      setOutcome(null);
    } finally {
      setRunning(false);
    }
  }

  // The clipboard write starts within the click, with the text still on its way (see
  // copyText); a failed call copies nothing and says why.
  function copyPaths() {
    if (!outcome) return;
    const paths = Promise.all(outcome.rows.map((r) => getNodePath(docId, r.id)));
    void copyText(
      "paths",
      paths.then((all) => all.map((p) => p.path).join("\n")),
    );
  }

  // A result can be large: it goes from the native side straight to the clipboard or the file,
  // never through the page.
  function copyResult() {
    void reportCopy("result", exportQuery(docId, expr, "json", { clipboard: true }));
  }

  /**
   * Why an export of `text` would fail, known before a file is asked for: a document over the size
   * limit, or an expression that does not parse. The expression of the rows shown ran already; an
   * edited one is run once, for its first row only, and the native side's refusal is the reason.
   */
  async function exportRefusal(text: string): Promise<string | null> {
    const refusal = sizeLimitRefusal(tab.metadata.size_bytes);
    if (refusal !== null || text === outcome?.expr) return refusal;
    try {
      await runQuery(docId, text, 1);
      return null;
    } catch (e) {
      return String(e);
    }
  }

  async function exportTo(format: ExportFormat) {
    const text = expr;
    const refusal = await exportRefusal(text);
    if (refusal !== null) {
      refuseSave("query result", refusal);
      return;
    }
    const target = exportTarget(format);
    await saveWithDialog(target.defaultPath, target.filters[0], (path) =>
      exportQuery(docId, text, format, { path }),
    );
  }

  const rows = outcome?.rows ?? [];
  return (
    <div className="query">
      <div className="query-editor">
        <textarea
          ref={inputRef}
          className="query-input"
          aria-label="JSONPath"
          spellCheck={false}
          placeholder="JSONPath, e.g. $.store.book[*].author"
          value={expr}
          onChange={(e) => setExpr(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
              e.preventDefault();
              if (!running) void run();
            }
          }}
        />
      </div>
      <div className="query-actions">
        <button type="button" className="btn primary" disabled={running} onClick={() => run()}>
          {running ? "Running…" : "Run"}
        </button>
        <button
          type="button"
          className="btn"
          disabled
          title="Queries run locally and return immediately"
        >
          Cancel
        </button>
        {history.length > 0 && (
          <DropDown
            className="query-history"
            label="History"
            placeholder="History…"
            mono
            value=""
            options={history.map((h) => ({ value: h, label: h }))}
            onChange={setExpr}
            focusAfterChoice={inputRef}
          />
        )}
        {outcome && (
          <span className="query-meta">
            {resultLine(outcome.count, outcome.executionMs, outcome.truncated)}
          </span>
        )}
      </div>
      {rows.length > 0 && (
        <div className="query-actions">
          <button type="button" className="btn" onClick={() => copyPaths()}>
            Copy paths
          </button>
          <button type="button" className="btn" onClick={() => copyResult()}>
            Copy result
          </button>
          <button type="button" className="btn" onClick={() => void exportTo("json")}>
            Export JSON
          </button>
          <button type="button" className="btn" onClick={() => void exportTo("jsonl")}>
            Export JSONL
          </button>
        </div>
      )}
      {error !== null && <div className="parse-error-banner">{error}</div>}
      {rows.length > 0 ? (
        <QueryResults docId={docId} rows={rows} />
      ) : (
        <div className="query-results">
          {error === null && outcome === null && <QueryHint />}
          {error === null && outcome !== null && outcome.count === 0 && (
            <QueryHint noMatchFor={expr} />
          )}
        </div>
      )}
    </div>
  );
}

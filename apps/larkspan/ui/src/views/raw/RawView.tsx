// The raw view: a document's source lines with line numbers, go-to-line, the jump to a parse
// error and, for parsed JSON, copying and saving it formatted.
import { WrapText } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent,
} from "react";
import { formatDocument, getRawLines } from "../../native/commands.ts";
import {
  refuseSave,
  reportCopy,
  saveWithDialog,
  sizeLimitRefusal,
} from "../../flows/copyAndSave.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/views.css";
import "../../styles/raw.css";
import { usePagedList } from "../common/usePagedList.ts";
import { MEASURE_ATTRIBUTE } from "../common/useFixedRowList.ts";
import { useRowHeights } from "../common/useRowHeights.ts";
import { MAX_LINE_BYTES, cutMark, gutterWidth, parseLine } from "./rawRules.ts";
import { LINE_ATTRIBUTE, copiedLines } from "./copiedLines.ts";
import { inertBidi } from "../../controls/bidi.ts";

export const RAW_OVERSCAN = 30;

/**
 * Makes every drawn row as wide as the widest (while lines do not wrap), so that each row's gutter, which sticks to the
 * row area's left edge only within its own row, stays in view however far a long line is
 * scrolled sideways.
 */
function widenRows(raw: HTMLElement, wrap: boolean): void {
  raw.style.removeProperty("--raw-width");
  const scroller = raw.parentElement;
  if (scroller && !wrap) raw.style.setProperty("--raw-width", `${scroller.scrollWidth}px`);
}

interface Line {
  text: string;
  /** Bytes of the line left out of `text`. */
  cut: number;
}

export function RawView({ tab }: { tab: Tab }) {
  const { docId, parseError } = tab;
  const formatted = parseError === null && tab.metadata.node_count > 0;
  const [wrap, setWrap] = useState(() => useSettingsStore.getState().wordWrap);
  const [gotoText, setGotoText] = useState("");
  const [busy, setBusy] = useState(false);
  const rawGoto = useWorkspaceStore((s) => s.rawGoto);
  const clearGoto = useWorkspaceStore((s) => s.clearGoto);
  const rowHeight = useRowHeights().raw;
  const fontSize = useSettingsStore((s) => s.fontSize);

  const fetchRows = useCallback(
    (start: number, limit: number) =>
      getRawLines(docId, start, limit, MAX_LINE_BYTES).then((page) => ({
        rows: page.lines.map((text, k): Line => ({ text, cut: page.cut_bytes?.[k] ?? 0 })),
        total: page.total_lines,
      })),
    [docId],
  );
  const { cache, attach, rows, height, first, last, scrollToRow } = usePagedList<Line>(
    fetchRows,
    String(docId),
    rowHeight,
    RAW_OVERSCAN,
    wrap,
  );
  const total = cache.total;
  const rawRef = useRef<HTMLDivElement>(null);
  const cacheVersion = cache.version();
  useLayoutEffect(() => {
    if (rawRef.current) widenRows(rawRef.current, wrap);
  }, [first, last, cacheVersion, wrap, rowHeight]);

  // A jump asked for before the first page arrived waits for it.
  useEffect(() => {
    if (rawGoto === null || total === 0) return;
    scrollToRow(Math.min(rawGoto - 1, total - 1), "center");
    clearGoto();
  }, [rawGoto, total, scrollToRow, clearGoto]);

  const goto = () => {
    const n = parseLine(gotoText);
    if (n !== undefined && total > 0) scrollToRow(Math.min(n - 1, total - 1), "start");
  };

  // Each action tells its own failures.
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };
  // The formatted text stays native: it can be a few hundred megabytes, which the page would
  // take a long time to receive and send back (and would freeze while doing so).
  const copyFormatted = (pretty: boolean) =>
    run(() =>
      reportCopy(
        pretty ? "pretty-printed JSON" : "minified JSON",
        formatDocument(docId, pretty, { clipboard: true }),
      ),
    );
  const saveFormatted = () =>
    run(async () => {
      // A document over the size limit is refused before a path is asked for.
      const refusal = sizeLimitRefusal(tab.metadata.size_bytes);
      if (refusal !== null) {
        refuseSave("formatted JSON", refusal);
        return;
      }
      await saveWithDialog("pretty.json", { name: "JSON", extensions: ["json"] }, (path) =>
        formatDocument(docId, true, { path }),
      );
    });

  // A selection over lines that hold direction controls copies the lines' own text, not the
  // drawn stand-ins.
  const copyOwnText = (event: ClipboardEvent<HTMLDivElement>) => {
    const selection = getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const text = copiedLines(
      selection.getRangeAt(0),
      event.currentTarget,
      (i) => cache.get(i)?.text,
    );
    if (text === null) return;
    event.preventDefault();
    event.clipboardData.setData("text/plain", text);
  };

  const gutter = gutterWidth(cache.shownTotal, fontSize);
  const errorIndex = parseError ? parseError.line - 1 : -1;
  return (
    <div className="raw-view">
      <div className="viewbar">
        <button
          type="button"
          className={wrap ? "btn primary" : "btn"}
          title="Toggle word wrap"
          onClick={() => setWrap((w) => !w)}
        >
          <WrapText size={14} />
          Wrap
        </button>
        <input
          className="raw-goto"
          aria-label="Go to line"
          placeholder="Go to line"
          value={gotoText}
          onChange={(event) => setGotoText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") goto();
          }}
        />
        <button type="button" className="btn" onClick={goto}>
          Go
        </button>
        {parseError && (
          <button
            type="button"
            className="btn raw-error-jump"
            onClick={() => scrollToRow(Math.max(0, parseError.line - 1), "center")}
          >
            Jump to error (L{parseError.line})
          </button>
        )}
        {formatted && (
          <div className="viewbar-actions">
            <button
              type="button"
              className="btn"
              title="Copy pretty-printed JSON"
              disabled={busy}
              onClick={() => copyFormatted(true)}
            >
              Copy pretty
            </button>
            <button
              type="button"
              className="btn"
              title="Copy minified JSON"
              disabled={busy}
              onClick={() => copyFormatted(false)}
            >
              Minify
            </button>
            <button
              type="button"
              className="btn"
              title="Save formatted JSON to a file"
              disabled={busy}
              onClick={saveFormatted}
            >
              Save…
            </button>
          </div>
        )}
      </div>
      <div className="scroll" ref={attach}>
        <div
          ref={rawRef}
          className={wrap ? "raw wrap" : "raw"}
          style={{ height }}
          onCopy={copyOwnText}
        >
          {rows.map(({ index, key, top }) => {
            const line = cache.get(index);
            return (
              <div
                key={key}
                className={index === errorIndex ? "raw-row error" : "raw-row"}
                style={{ top }}
                {...{ [LINE_ATTRIBUTE]: index }}
                {...(wrap && line ? { [MEASURE_ATTRIBUTE]: index } : {})}
              >
                <div className="raw-gutter" style={{ width: gutter }}>
                  {index + 1}
                </div>
                <div className="raw-line">
                  {line && inertBidi(line.text)}
                  {line && line.cut > 0 && <span className="raw-cut">{cutMark(line.cut)}</span>}
                </div>
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

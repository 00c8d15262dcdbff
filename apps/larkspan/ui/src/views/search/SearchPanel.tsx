// The search panel: the field, its options and steps, and the hits below.
import { ChevronDown, ChevronUp, X } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { IconButton } from "../../controls/IconButton.tsx";
import { runSearch } from "../../native/commands.ts";
import type { SearchResult } from "../../native/types.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/search.css";
import { SearchHits } from "./SearchHits.tsx";
import { counterText, stepIndex } from "./stepping.ts";

const NO_TREE = "Document has no parsed tree (open it in Raw view).";

interface Found {
  hits: SearchResult[];
  truncated: boolean;
  /** The text these hits were found for. */
  query: string;
}

type OptionKey = "inKeys" | "inValues" | "caseSensitive" | "exact" | "regex";

const OPTIONS: { key: OptionKey; label: string; tooltip: string }[] = [
  { key: "inKeys", label: "Keys", tooltip: "Keys" },
  { key: "inValues", label: "Values", tooltip: "Values" },
  { key: "caseSensitive", label: "Aa", tooltip: "Case sensitive" },
  { key: "exact", label: "Exact", tooltip: "Exact" },
  { key: "regex", label: ".*", tooltip: "Regular expression" },
];

/** The floating key and value search over the active tab, with stepping from hit to hit. */
export function SearchPanel({ tab }: { tab: Tab }) {
  const docId = tab.docId;
  const searchLimit = useSettingsStore((s) => s.searchLimit);
  const gotoNode = useWorkspaceStore((s) => s.gotoNode);
  const toggleSearch = useWorkspaceStore((s) => s.toggleSearch);
  const focusRequest = useWorkspaceStore((s) => s.searchFocus);
  const [query, setQuery] = useState("");
  const [options, setOptions] = useState<Record<OptionKey, boolean>>({
    inKeys: true,
    inValues: true,
    caseSensitive: false,
    exact: false,
    regex: false,
  });
  const [found, setFound] = useState<Found>({ hits: [], truncated: false, query: "" });
  const [duration, setDuration] = useState<number | null>(null);
  const [selected, setSelected] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);

  // On opening, and again at every later request to open the panel (the search shortcut while
  // it is open), the field takes the focus with its text selected.
  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [focusRequest]);

  const hits = found.hits;

  function jump(hit: SearchResult) {
    gotoNode(docId, hit.node_id);
  }

  async function search() {
    if (tab.metadata.node_count === 0) {
      setError(NO_TREE);
      return;
    }
    if (query === "") {
      setFound({ hits: [], truncated: false, query: "" });
      setDuration(null);
      return;
    }
    setRunning(true);
    setError(null);
    try {
      const reply = await runSearch(docId, {
        query,
        in_keys: options.inKeys,
        in_values: options.inValues,
        case_sensitive: options.caseSensitive,
        exact: options.exact,
        regex: options.regex,
        subtree_root: null,
        limit: searchLimit,
      });
      setFound({ hits: reply.results, truncated: reply.truncated, query });
      setDuration(reply.duration_ms);
      setSelected(0);
      if (reply.results.length > 0) jump(reply.results[0]);
    } catch (e) {
      setError(String(e));
      setFound({ hits: [], truncated: false, query });
    } finally {
      setRunning(false);
    }
  }

  function step(d: number) {
    if (hits.length === 0) return;
    const next = stepIndex(selected, d, hits.length);
    setSelected(next);
    jump(hits[next]);
  }

  function onKeyDown(e: KeyboardEvent<HTMLInputElement>) {
    if (e.key === "Escape") {
      e.preventDefault();
      toggleSearch(false);
    } else if (e.key === "Enter") {
      e.preventDefault();
      // A text edited since the hits were found is searched anew rather than stepped through.
      if (hits.length === 0 || query === "" || query !== found.query) {
        if (!running) void search();
      } else {
        step(e.shiftKey ? -1 : 1);
      }
    }
  }

  return (
    <div className="search-panel" role="dialog" aria-label="Search">
      <div className="search-row">
        <input
          ref={inputRef}
          className="search-input"
          aria-label="Search keys and values"
          placeholder="Search keys and values…"
          spellCheck={false}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="btn" disabled={running} onClick={() => search()}>
          {running ? "…" : "Search"}
        </button>
        <IconButton label="Previous" onClick={() => step(-1)}>
          <ChevronUp size={14} />
        </IconButton>
        <IconButton label="Next" onClick={() => step(1)}>
          <ChevronDown size={14} />
        </IconButton>
        <span className="search-count">
          {query === found.query &&
            counterText(query, hits.length, selected, found.truncated, duration !== null)}
        </span>
        <IconButton label="Close search" onClick={() => toggleSearch(false)}>
          <X size={14} />
        </IconButton>
      </div>
      <div className="search-opts">
        {OPTIONS.map(({ key, label, tooltip }) => (
          <button
            key={key}
            type="button"
            className={options[key] ? "opt on" : "opt"}
            aria-pressed={options[key]}
            title={tooltip}
            aria-label={tooltip}
            onClick={() => setOptions((o) => ({ ...o, [key]: !o[key] }))}
          >
            {label}
          </button>
        ))}
        {duration !== null && error === null && <span className="search-meta">{duration} ms</span>}
      </div>
      {error !== null && <div className="search-error">{error}</div>}
      {hits.length > 0 && (
        <SearchHits
          hits={hits}
          selected={selected}
          onPick={(i) => {
            setSelected(i);
            jump(hits[i]);
          }}
        />
      )}
    </div>
  );
}

// Arguments and replies of the native commands, with the members as the native side names them.

export type DocumentFormat = "json" | "jsonl" | "ndjson";

export interface DocumentMetadata {
  path: string;
  size_bytes: number;
  encoding: string;
  format: DocumentFormat;
  line_count: number;
  node_count: number;
  modified_on_disk: boolean;
}

export interface ParseError {
  message: string;
  line: number;
  column: number;
  byte_offset: number;
}

/** The reply of opening, pasting, editing and reloading a document. */
export interface DocumentInfo {
  id: number;
  metadata: DocumentMetadata;
  parse_error: ParseError | null;
}

export type NodeKind = "string" | "number" | "boolean" | "null" | "object" | "array";

export interface TreeRow {
  id: number;
  parent_id: number | null;
  key: string | null;
  array_index: number | null;
  value_type: NodeKind;
  child_count: number;
  depth: number;
  byte_start: number;
  byte_end: number;
  line: number;
  column: number;
  preview: string;
}

export interface TreeWindow {
  nodes: TreeRow[];
  total: number;
}

/** A revealed node's row, the rows around it and the node's detail, in one reply. */
export interface RevealedWindow extends TreeWindow {
  /** The node's visible row. */
  row: number;
  /** The row of `nodes[0]`. */
  offset: number;
  path: string;
  /** The first bytes of the node's text, cut at a character boundary. */
  value: string;
}

export interface NodePath {
  path: string;
  pointer: string;
}

export interface RawLines {
  lines: string[];
  start_line: number;
  total_lines: number;
  /** Asked for with a line bound only: the bytes left out of each line. */
  cut_bytes?: number[];
}

export interface SearchOptions {
  query: string;
  in_keys: boolean;
  in_values: boolean;
  case_sensitive: boolean;
  exact: boolean;
  regex: boolean;
  subtree_root?: number | null;
  limit: number;
}

/** One search hit. */
export interface SearchResult {
  node_id: number;
  path: string;
  pointer: string;
  value_type: NodeKind;
  preview: string;
  line: number;
  match_kind: "key" | "value";
}

export interface SearchReply {
  results: SearchResult[];
  truncated: boolean;
  duration_ms: number;
}

export interface QueryReply {
  nodes: TreeRow[];
  count: number;
  execution_ms: number;
  truncated: boolean;
}

export type ExportFormat = "json" | "jsonl";

export type ArrayMode = { mode: "by_index" } | { mode: "by_key"; key: string };

export type DiffKind = "added" | "removed" | "changed";

export interface DiffEntry {
  kind: DiffKind;
  path: string;
  left_pointer: string | null;
  right_pointer: string | null;
  left: string | null;
  right: string | null;
  left_line: number | null;
  right_line: number | null;
}

export interface DiffSummary {
  added: number;
  removed: number;
  changed: number;
}

export interface DiffReply {
  entries: DiffEntry[];
  summary: DiffSummary;
  truncated: boolean;
}

export interface JsonlField {
  name: string;
  count: number;
}

/** Fields whose name holds a filter: the first `limit` of them, and how many match of all. */
export interface JsonlFieldPage {
  fields: JsonlField[];
  matched: number;
  total: number;
}

export interface JsonlRow {
  index: number;
  line: number;
  valid: boolean;
  cells: (string | null)[];
}

export interface JsonlWindow {
  rows: JsonlRow[];
  total: number;
  invalid: number;
}

export interface RecentEntry {
  path: string;
  name: string;
  pinned: boolean;
  opened_at: number;
}

export type Theme = "system" | "light" | "dark";

/**
 * Every view a tab can show, in the view bar's order: its label, the document formats that offer
 * it, and whether the settings may name it as the default view of JSON documents. The view mode
 * type, the view bar, the settings' choices and the view components all follow this list.
 */
export const VIEWS = [
  { id: "tree", label: "Tree", formats: ["json"], defaultable: true },
  { id: "records", label: "Records", formats: ["jsonl", "ndjson"], defaultable: false },
  { id: "raw", label: "Raw", formats: ["json", "jsonl", "ndjson"], defaultable: true },
  { id: "query", label: "Query", formats: ["json"], defaultable: false },
  { id: "diff", label: "Diff", formats: ["json", "jsonl", "ndjson"], defaultable: false },
] as const satisfies readonly {
  id: string;
  label: string;
  formats: readonly DocumentFormat[];
  defaultable: boolean;
}[];

type ViewEntry = (typeof VIEWS)[number];
export type ViewMode = ViewEntry["id"];
export type DefaultView = Extract<ViewEntry, { defaultable: true }>["id"];
export const DEFAULT_VIEWS: readonly DefaultView[] = VIEWS.filter(
  (v): v is Extract<ViewEntry, { defaultable: true }> => v.defaultable,
).map((v) => v.id);

/** The view's settings, stored by the native side unread; members in their stored order. */
export interface Settings {
  theme: Theme;
  fontSize: number;
  lineHeight: number;
  indentWidth: number;
  wordWrap: boolean;
  defaultView: DefaultView;
  collapseDepth: number;
  recentLimit: number;
  searchLimit: number;
  queryLimitMb: number;
  autoReload: boolean;
}

/** The open file tabs, stored so that the next start reopens them. */
export interface Session {
  paths: string[];
  active: string | null;
}

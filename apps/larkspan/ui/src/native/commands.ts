// One typed call per native command. Each resolves with the parsed reply or rejects with the
// error text; nothing else in the page names a command.
import { invoke as invokeShell, pageData } from "./shell.ts";
import type {
  ArrayMode,
  DiffReply,
  DocumentInfo,
  ExportFormat,
  JsonlFieldPage,
  JsonlWindow,
  NodePath,
  QueryReply,
  RawLines,
  RecentEntry,
  RevealedWindow,
  SearchOptions,
  SearchReply,
  Session,
  Settings,
  TreeWindow,
} from "./types.ts";

/** A reply given ahead in the page's data, as the native side writes it. */
export interface ReplyAhead {
  cmd: string;
  args: unknown;
  value?: unknown;
  error?: string;
}

let repliesAhead: ReplyAhead[] | null = null;

/** The replies given ahead that no call has taken yet. */
function untaken(): ReplyAhead[] {
  if (repliesAhead === null) {
    const data = pageData() as { replies?: unknown } | null;
    repliesAhead = Array.isArray(data?.replies) ? (data.replies as ReplyAhead[]) : [];
  }
  return repliesAhead;
}

/** The document a command's arguments name (its `id`), if any. */
function documentOf(args: unknown): number | undefined {
  const id = (args as { id?: unknown } | null)?.id;
  return typeof id === "number" ? id : undefined;
}

/**
 * The reply the native side gave ahead of the page's asking (the first page's start commands,
 * in the page's data) to the command `cmd` with `args`: each one is taken once, by the first
 * call that asks the same, and every later call asks the native side anew.
 *
 * The replies for one document (its tree's expansion, then its first rows) hold only while the
 * page asks for exactly those, in that order: a call for the document that is not the next of
 * them means the native side now holds something else (another expansion, say), so that call
 * and every later one for the document ask the native side.
 */
function takeReplyAhead<T>(cmd: string, args: object): Promise<T> | null {
  const replies = untaken();
  if (replies.length === 0) return null;
  // Written out only against a reply to the same command: the arguments may hold a whole text.
  let asked: string | undefined;
  const same = (r: ReplyAhead) =>
    r.cmd === cmd && JSON.stringify(r.args) === (asked ??= JSON.stringify(args));
  const doc = documentOf(args);
  const at =
    doc === undefined
      ? replies.findIndex(same)
      : replies.findIndex((r) => documentOf(r.args) === doc);
  if (at < 0) return null;
  if (!same(replies[at])) {
    repliesAhead = replies.filter((r) => documentOf(r.args) !== doc);
    return null;
  }
  const [reply] = replies.splice(at, 1);
  return "error" in reply ? Promise.reject(String(reply.error)) : Promise.resolve(reply.value as T);
}

/** Whether replies given ahead wait to be taken (see takeReplyAhead). */
export function answeredAhead(): boolean {
  return untaken().length > 0;
}

/** Forgets the replies given ahead (tests only: a new page reads its data again). */
export function forgetRepliesAhead(): void {
  repliesAhead = null;
}

/** Every command: answered ahead when the native side did (see takeReplyAhead), else asked. */
function invoke<T>(cmd: string, args: object): Promise<T> {
  return takeReplyAhead<T>(cmd, args) ?? invokeShell<T>(cmd, args);
}

export const openDocument = (path: string) => invoke<DocumentInfo>("open_document", { path });

export const openText = (name: string, text: string) =>
  invoke<DocumentInfo>("open_text", { name, text });

export const updateText = (id: number, text: string) =>
  invoke<DocumentInfo>("update_text", { id, text });

export const closeDocument = (id: number) => invoke<null>("close_document", { id });

export const reloadDocument = (id: number) => invoke<DocumentInfo>("reload_document", { id });

export const getTreeWindow = (id: number, offset: number, limit: number) =>
  invoke<TreeWindow>("get_tree_window", { id, offset, limit });

export const setNodeExpanded = (id: number, nodeId: number, expanded: boolean) =>
  invoke<null>("set_node_expanded", { id, nodeId, expanded });

export const setSubtreeExpanded = (id: number, nodeId: number, expanded: boolean) =>
  invoke<null>("set_subtree_expanded", { id, nodeId, expanded });

export const expandToDepth = (id: number, depth: number) =>
  invoke<null>("expand_to_depth", { id, depth });

export const collapseAll = (id: number) => invoke<null>("collapse_all", { id });

/** The node's source text; with `maxBytes`, at most that many bytes of it (for display). */
export const getNodeValue = (id: number, nodeId: number, maxBytes?: number) =>
  invoke<string>(
    "get_node_value",
    maxBytes === undefined ? { id, nodeId } : { id, nodeId, maxBytes },
  );

/** The node's path and pointer, whole (to copy); with `cutKeys`, every key cut (for display). */
export const getNodePath = (id: number, nodeId: number, cutKeys?: boolean) =>
  invoke<NodePath>("get_node_path", cutKeys ? { id, nodeId, cutKeys } : { id, nodeId });

/**
 * Expands the node's ancestors; resolves with its visible row, at most `limit` rows from `before`
 * rows above it, and its path and first `detailBytes` bytes of text: all a tree needs to show the
 * node selected, in one round trip.
 */
export const revealTreeWindow = (
  id: number,
  nodeId: number,
  before: number,
  limit: number,
  detailBytes: number,
) => invoke<RevealedWindow>("reveal_tree_window", { id, nodeId, before, limit, detailBytes });

/** A page of lines; with `maxLineBytes`, each cut to that many bytes, `cut_bytes` telling how many were left out. */
export const getRawLines = (id: number, startLine: number, count: number, maxLineBytes?: number) =>
  invoke<RawLines>(
    "get_raw_lines",
    maxLineBytes === undefined ? { id, startLine, count } : { id, startLine, count, maxLineBytes },
  );

/** Where the native side puts a formatted text instead of replying with it. */
export type TextTarget = { path: string } | { clipboard: true };

/**
 * The whole document written anew, pretty or compact: the text, or, with a target, null once the
 * native side has put it there (large texts never pass through the page that way).
 */
export function formatDocument(id: number, pretty: boolean): Promise<string>;
export function formatDocument(id: number, pretty: boolean, target: TextTarget): Promise<null>;
export function formatDocument(id: number, pretty: boolean, target?: TextTarget) {
  return invoke<string | null>("format_document", { id, pretty, ...target });
}

export const runSearch = (id: number, options: SearchOptions) =>
  invoke<SearchReply>("run_search", { id, options });

export const runQuery = (id: number, expr: string, limit: number) =>
  invoke<QueryReply>("run_query", { id, expr, limit });

/** A query's result as JSON or JSON Lines: the text, or null once it is in `target`. */
export function exportQuery(id: number, expr: string, format: ExportFormat): Promise<string>;
export function exportQuery(
  id: number,
  expr: string,
  format: ExportFormat,
  target: TextTarget,
): Promise<null>;
export function exportQuery(id: number, expr: string, format: ExportFormat, target?: TextTarget) {
  return invoke<string | null>("export_query", { id, expr, format, ...target });
}

export const saveText = (path: string, contents: string) =>
  invoke<null>("save_text", { path, contents });

export const runDiff = (leftId: number, rightId: number, mode: ArrayMode) =>
  invoke<DiffReply>("run_diff", { leftId, rightId, mode });

export const jsonlFieldsPage = (id: number, filter: string, limit: number) =>
  invoke<JsonlFieldPage>("jsonl_fields_page", { id, filter, limit });

export const jsonlWindow = (id: number, columns: string[], offset: number, limit: number) =>
  invoke<JsonlWindow>("jsonl_window", { id, columns, offset, limit });

export const recentList = () => invoke<RecentEntry[]>("recent_list", {});

export const recentAdd = (path: string) => invoke<RecentEntry[]>("recent_add", { path });

export const recentRemove = (path: string) => invoke<RecentEntry[]>("recent_remove", { path });

export const recentTogglePin = (path: string) =>
  invoke<RecentEntry[]>("recent_toggle_pin", { path });

export const recentClear = () => invoke<RecentEntry[]>("recent_clear", {});

/** The stored settings as they were saved (unchecked), or null. */
export const settingsLoad = () => invoke<Partial<Settings> | null>("settings_load", {});

export const settingsSave = (value: Settings) => invoke<null>("settings_save", { value });

export const setQueryLimit = (bytes: number) => invoke<null>("set_query_limit", { bytes });

/** The stored session as it was saved (unchecked), or null. */
export const sessionLoad = () => invoke<Partial<Session> | null>("session_load", {});

export const sessionSave = (value: Session) => invoke<null>("session_save", { value });

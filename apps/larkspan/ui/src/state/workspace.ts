// The open tabs and everything else the frame shows: the active tab, which panel or dialog is
// open, pending jumps into the raw and tree views, the query history and the recent files.
import { create } from "zustand";
import { closeDocument } from "../native/commands.ts";
import type {
  DocumentInfo,
  DocumentMetadata,
  ParseError,
  RecentEntry,
  ViewMode,
} from "../native/types.ts";
import { firstViewOf, useSettingsStore } from "./settings.ts";

export type { ViewMode };

export interface Tab {
  docId: number;
  name: string;
  path: string;
  metadata: DocumentMetadata;
  parseError: ParseError | null;
  viewMode: ViewMode;
  watching: boolean;
  modifiedOnDisk: boolean;
  autoReload: boolean;
  rev: number;
  scratch: boolean;
  scratchText: string;
}

export interface TreeReveal {
  docId: number;
  nodeId: number;
  nonce: number;
}

export const QUERY_HISTORY_LIMIT = 25;

export interface WorkspaceState {
  tabs: Tab[];
  activeId: number | null;
  searchOpen: boolean;
  /** Raised at every request to open the search panel, also while it is open: its field takes the focus again. */
  searchFocus: number;
  pasteOpen: boolean;
  pasteEditId: number | null;
  closingTab: number | null;
  quitting: boolean;
  helpOpen: boolean;
  rawGoto: number | null;
  treeReveal: TreeReveal | null;
  queryHistory: Map<number, string[]>;
  recent: RecentEntry[];

  openTab(reply: DocumentInfo, text?: string): void;
  restoreTabs(replies: DocumentInfo[], activePath?: string | null): void;
  closeTab(id: number): void;
  requestCloseTab(id: number): void;
  setClosingTab(id: number | null): void;
  setQuitting(quitting: boolean): void;
  toggleHelp(open?: boolean): void;
  setActive(id: number): void;
  setViewMode(id: number, mode: ViewMode): void;
  activeTab(): Tab | undefined;
  toggleSearch(open?: boolean): void;
  togglePaste(open?: boolean, editId?: number | null): void;
  markScratch(id: number, text: string): void;
  gotoLine(id: number, line: number): void;
  clearGoto(): void;
  gotoNode(id: number, nodeId: number): void;
  clearTreeReveal(): void;
  pushQuery(id: number, expr: string): void;
  setRecent(recent: RecentEntry[]): void;
  clearQueryHistory(): void;
  markChanged(id: number): void;
  dismissChanged(id: number): void;
  applyReload(reply: DocumentInfo): void;
  setAutoReload(id: number, autoReload: boolean): void;
}

/** The last piece of a path split at "/" and "\"; the whole path when that piece is empty. */
export function baseName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? "";
  return last === "" ? path : last;
}

function firstView(reply: DocumentInfo): ViewMode {
  const { defaultView } = useSettingsStore.getState();
  return firstViewOf(reply.metadata.format, reply.parse_error === null, defaultView);
}

/** The tab of a new document: pasted text when `text` is given. */
function tabOf(reply: DocumentInfo, text?: string): Tab {
  const path = reply.metadata.path;
  const scratch = text !== undefined;
  return {
    docId: reply.id,
    name: baseName(path),
    path,
    metadata: reply.metadata,
    parseError: reply.parse_error,
    viewMode: firstView(reply),
    watching: !scratch,
    modifiedOnDisk: false,
    autoReload: useSettingsStore.getState().autoReload,
    rev: 0,
    scratch,
    scratchText: text ?? "",
  };
}

/** The tabs with the one of `id` replaced by `change(tab)`; the same list when none has it. */
function updateTab(tabs: Tab[], id: number, change: (tab: Tab) => Partial<Tab>): Tab[] {
  const at = tabs.findIndex((t) => t.docId === id);
  if (at < 0) return tabs;
  const next = tabs.slice();
  next[at] = { ...tabs[at], ...change(tabs[at]) };
  return next;
}

export const useWorkspaceStore = create<WorkspaceState>()((set, get) => ({
  tabs: [],
  activeId: null,
  searchOpen: false,
  searchFocus: 0,
  pasteOpen: false,
  pasteEditId: null,
  closingTab: null,
  quitting: false,
  helpOpen: false,
  rawGoto: null,
  treeReveal: null,
  queryHistory: new Map(),
  recent: [],

  openTab(reply, text) {
    const existing = get().tabs.find((t) => t.path === reply.metadata.path);
    if (existing) {
      set({ activeId: existing.docId });
      return;
    }
    const tab = tabOf(reply, text);
    set((s) => ({ tabs: [...s.tabs, tab], activeId: tab.docId }));
  },

  // The opened files of a stored session, in one change, so that the strip and the view are
  // drawn once rather than once per file. A reply whose path a tab already has takes that tab
  // (the same record), and a path is given one tab; tabs of no reply follow the replies' ones.
  // The tab of `activePath` becomes active, else the last reply's. Without replies nothing
  // changes, so nothing is stored anew either.
  restoreTabs(replies, activePath) {
    if (replies.length === 0) return;
    set((s) => {
      const open = new Map(s.tabs.map((t) => [t.path, t]));
      const restored = new Map<string, Tab>();
      for (const reply of replies) {
        const path = reply.metadata.path;
        if (!restored.has(path)) restored.set(path, open.get(path) ?? tabOf(reply));
      }
      const tabs = [...restored.values(), ...s.tabs.filter((t) => !restored.has(t.path))];
      const last = replies.at(-1)?.metadata.path;
      const active = tabs.find((t) => t.path === activePath) ?? tabs.find((t) => t.path === last);
      return { tabs, activeId: active ? active.docId : s.activeId };
    });
  },

  closeTab(id) {
    closeDocument(id).catch(() => {});
    set((s) => {
      const at = s.tabs.findIndex((t) => t.docId === id);
      if (at < 0) return {};
      const tabs = s.tabs.filter((t) => t.docId !== id);
      if (s.activeId !== id) return { tabs };
      const next = tabs[at] ?? tabs[at - 1] ?? tabs[0];
      return { tabs, activeId: next ? next.docId : null };
    });
  },

  requestCloseTab(id) {
    const tab = get().tabs.find((t) => t.docId === id);
    if (tab?.scratch) set({ closingTab: id });
    else get().closeTab(id);
  },

  setClosingTab: (id) => set({ closingTab: id }),
  setQuitting: (quitting) => set({ quitting }),
  toggleHelp: (open) => set((s) => ({ helpOpen: open ?? !s.helpOpen })),
  setActive: (id) => set({ activeId: id }),
  setViewMode: (id, mode) =>
    set((s) => ({ tabs: updateTab(s.tabs, id, () => ({ viewMode: mode })) })),
  activeTab() {
    const { tabs, activeId } = get();
    return tabs.find((t) => t.docId === activeId);
  },
  toggleSearch: (open) =>
    set((s) => {
      const searchOpen = open ?? !s.searchOpen;
      return { searchOpen, searchFocus: searchOpen ? s.searchFocus + 1 : s.searchFocus };
    }),
  togglePaste: (open, editId = null) =>
    set((s) => ({ pasteOpen: open ?? !s.pasteOpen, pasteEditId: editId })),
  markScratch: (id, text) =>
    set((s) => ({ tabs: updateTab(s.tabs, id, () => ({ scratch: true, scratchText: text })) })),
  gotoLine: (id, line) =>
    set((s) => ({
      activeId: id,
      tabs: updateTab(s.tabs, id, () => ({ viewMode: "raw" })),
      rawGoto: line,
    })),
  clearGoto: () => set({ rawGoto: null }),
  gotoNode: (id, nodeId) =>
    set((s) => ({
      activeId: id,
      // A tab already in the tree keeps its record, so nothing that draws the tabs draws again.
      tabs: s.tabs.some((t) => t.docId === id && t.viewMode !== "tree")
        ? updateTab(s.tabs, id, () => ({ viewMode: "tree" }))
        : s.tabs,
      treeReveal: { docId: id, nodeId, nonce: (s.treeReveal?.nonce ?? 0) + 1 },
    })),
  clearTreeReveal: () => set({ treeReveal: null }),
  pushQuery: (id, expr) =>
    set((s) => {
      const old = s.queryHistory.get(id) ?? [];
      const list = [expr, ...old.filter((e) => e !== expr)].slice(0, QUERY_HISTORY_LIMIT);
      const queryHistory = new Map(s.queryHistory);
      queryHistory.set(id, list);
      return { queryHistory };
    }),
  setRecent: (recent) => set({ recent }),
  clearQueryHistory: () => set({ queryHistory: new Map() }),
  markChanged: (id) =>
    set((s) => ({ tabs: updateTab(s.tabs, id, () => ({ modifiedOnDisk: true })) })),
  dismissChanged: (id) =>
    set((s) => ({ tabs: updateTab(s.tabs, id, () => ({ modifiedOnDisk: false })) })),
  applyReload: (reply) =>
    set((s) => ({
      tabs: updateTab(s.tabs, reply.id, (t) => ({
        metadata: reply.metadata,
        parseError: reply.parse_error,
        modifiedOnDisk: false,
        rev: t.rev + 1,
      })),
    })),
  setAutoReload: (id, autoReload) =>
    set((s) => ({ tabs: updateTab(s.tabs, id, () => ({ autoReload })) })),
}));

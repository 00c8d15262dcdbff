// The tree view of a parsed JSON document: its bar, the virtualised rows, the detail strip, the
// context menu and the image preview.
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
} from "react";
import { showAlert } from "../../native/alerts.ts";
import { writeClipboard, writeClipboardLater } from "../../native/clipboard.ts";
import {
  collapseAll,
  expandToDepth,
  getNodePath,
  getNodeValue,
  getTreeWindow,
  revealNode,
  setNodeExpanded,
  setSubtreeExpanded,
} from "../../native/commands.ts";
import type { ParseError, TreeRow } from "../../native/types.ts";
import { formatBytes } from "../../controls/formatBytes.ts";
import { markFirstRows } from "../common/firstRows.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore, type Tab } from "../../state/workspace.ts";
import "../../styles/views.css";
import "../../styles/tree.css";
import { usePagedList } from "../common/usePagedList.ts";
import { useRowHeights } from "../common/useRowHeights.ts";
import { ImagePreview } from "./ImagePreview.tsx";
import { NodeContextMenu, type MenuAction, type MenuPosition } from "./NodeContextMenu.tsx";
import { NodeDetail, type Detail } from "./NodeDetail.tsx";
import { imageLabel, isExpandable, isExpanded, keyText, treeKey } from "./treeRules.ts";
import { PendingRow, TreeRowView, type RowHandlers } from "./TreeRowView.tsx";

export const TREE_OVERSCAN = 24;
/** The depth "Expand all" sends: deeper than any document. */
export const EXPAND_ALL_DEPTH = 2_000_000_000;
/** Bytes of the selected node's text fetched for the detail strip, which shows one cut line. */
export const DETAIL_BYTES = 2048;

export function TreeView({ tab }: { tab: Tab }) {
  if (tab.parseError) return <ParsePlaceholder error={tab.parseError} />;
  return <Tree docId={tab.docId} />;
}

function ParsePlaceholder({ error }: { error: ParseError }) {
  return (
    <div className="placeholder">
      <div>
        This document could not be parsed as a single JSON value.
        <br />
        Open the <b>Raw</b> view to inspect it (error at line {error.line}, column {error.column}).
      </div>
    </div>
  );
}

/** Copies a text that may first have to be fetched; failures copy nothing and show nothing. */
function copy(text: string | Promise<string>) {
  (typeof text === "string" ? writeClipboard(text) : writeClipboardLater(text)).catch(() => {});
}

/**
 * Largest node text copied. The whole text passes through the page on its way to the clipboard,
 * and the page stands still while it does: about 3 to 7 seconds for the root of a 200 MB
 * document. Above this the copy is refused with a message instead.
 */
export const COPY_LIMIT_BYTES = 32 * 1024 * 1024;

/** Copies a node's whole source text, or says why it will not. */
function copyNodeText(docId: number, row: TreeRow) {
  const size = row.byte_end - row.byte_start;
  if (size > COPY_LIMIT_BYTES) {
    showAlert(
      `Could not copy value\n\nIt is ${formatBytes(size)}; at most ${formatBytes(COPY_LIMIT_BYTES)} can be copied.`,
    );
    return;
  }
  copy(getNodeValue(docId, row.id));
}

function Tree({ docId }: { docId: number }) {
  const indentWidth = useSettingsStore((s) => s.indentWidth);
  const [collapseDepth] = useState(() => useSettingsStore.getState().collapseDepth);
  const reveal = useWorkspaceStore((s) => (s.treeReveal?.docId === docId ? s.treeReveal : null));
  const clearTreeReveal = useWorkspaceStore((s) => s.clearTreeReveal);
  const rowHeight = useRowHeights().tree;

  // A new view puts the tree back to the configured depth. Sent as a layout effect ahead of the
  // list's, so before the first layout is read, and before the row cache's first request (a
  // passive effect): the native side answers in order, so the first rows asked for are already
  // the expanded ones, one round trip after the view.
  useLayoutEffect(() => {
    if (collapseDepth > 1) expandToDepth(docId, collapseDepth).catch(() => {});
  }, [docId, collapseDepth]);

  const [version, setVersion] = useState(0);
  const refresh = useCallback(() => setVersion((v) => v + 1), []);
  const fetchRows = useCallback(
    (start: number, limit: number) =>
      getTreeWindow(docId, start, limit).then((w) => ({ rows: w.nodes, total: w.total })),
    [docId],
  );
  const { cache, attach, rows, height, scrollToRow } = usePagedList<TreeRow>(
    fetchRows,
    `${docId}:${version}`,
    rowHeight,
    TREE_OVERSCAN,
  );
  const total = cache.total;
  useEffect(() => {
    if (total > 0) markFirstRows();
  }, [total]);

  const [selected, setSelected] = useState(0);
  const [mirror, setMirror] = useState<ReadonlySet<number>>(() => new Set([0]));
  const [menu, setMenu] = useState<{ position: MenuPosition; row: TreeRow } | null>(null);
  const [image, setImage] = useState<TreeRow | null>(null);
  const [detail, setDetail] = useState<Detail | null>(null);
  // A revealed row waits here until the refreshed list knows its length. Every reveal refreshes,
  // so the cache always changes after it is set, also when the row is already selected.
  const pendingScroll = useRef<number | null>(null);
  const treeRef = useRef<HTMLDivElement>(null);

  // A reveal asked for by the search and query views.
  const revealNonce = reveal?.nonce;
  const revealId = reveal?.nodeId;
  useEffect(() => {
    if (revealNonce === undefined || revealId === undefined) return;
    let live = true;
    revealNode(docId, revealId).then(
      (row) => {
        if (!live) return;
        // Set with the refresh: the list's reset runs first, so the scroll below waits for the
        // refreshed list's first reply.
        refresh();
        clearTreeReveal();
        setSelected(row);
        pendingScroll.current = row;
        // Stepping through search hits goes on from the search field, so it keeps the focus.
        if (!document.activeElement?.closest(".search-panel")) {
          treeRef.current?.focus({ preventScroll: true });
        }
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [docId, revealNonce, revealId, refresh, clearTreeReveal]);

  // Read live: the render's `total` may be the one from before the refresh's reset.
  const cacheVersion = cache.version();
  useEffect(() => {
    if (pendingScroll.current === null || cache.total === 0) return;
    scrollToRow(pendingScroll.current, "center");
    pendingScroll.current = null;
  }, [cache, cacheVersion, scrollToRow]);

  const rowAt = useCallback((i: number) => cache.get(i), [cache]);
  const selectedRow = cache.get(selected);

  // The detail strip: path and a bounded part of the value of the selected node.
  const selectedId = selectedRow?.id;
  const selectedSize = selectedRow ? selectedRow.byte_end - selectedRow.byte_start : 0;
  useEffect(() => {
    if (selectedId === undefined) return;
    let live = true;
    Promise.all([
      getNodePath(docId, selectedId),
      getNodeValue(docId, selectedId, DETAIL_BYTES),
    ]).then(
      ([paths, value]) => {
        if (live)
          setDetail({ path: paths.path, value: selectedSize > DETAIL_BYTES ? `${value}…` : value });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [docId, selectedId, selectedSize, version]);
  // Hidden while the selected row is not in a cache that has answered; kept through a refresh.
  const showDetail = detail !== null && (selectedRow !== undefined || total === 0);

  const select = useCallback(
    (i: number) => {
      // Through a refresh the list keeps its last length, and so does the selection's range.
      const t = cache.shownTotal;
      const index = t === 0 ? 0 : Math.min(Math.max(0, i), t - 1);
      setSelected(index);
      scrollToRow(index, "auto");
    },
    [cache, scrollToRow],
  );

  const toggle = useCallback(
    (row: TreeRow, collapse: boolean) => {
      if (!isExpandable(row)) return;
      setMirror((m) => {
        const next = new Set(m);
        if (collapse) next.delete(row.id);
        else next.add(row.id);
        return next;
      });
      setNodeExpanded(docId, row.id, !collapse).then(refresh, () => {});
    },
    [docId, refresh],
  );

  const handlers = useMemo<RowHandlers>(
    () => ({
      onSelect: (index) => {
        setSelected(index);
        treeRef.current?.focus({ preventScroll: true });
      },
      onToggle: (_, row, expanded) => toggle(row, expanded),
      onMenu: (index, row, event: MouseEvent) => {
        event.preventDefault();
        setSelected(index);
        treeRef.current?.focus({ preventScroll: true });
        setMenu({ position: { x: event.clientX, y: event.clientY }, row });
      },
      onImage: (row) => setImage(row),
    }),
    [toggle],
  );

  const onKeyDown = (event: KeyboardEvent) => {
    const result = treeKey(event.key, selected, cache.shownTotal, rowAt, mirror);
    if (!result) return;
    if (result.preventDefault) event.preventDefault();
    const { action } = result;
    if (action.kind === "select") select(action.index);
    else if (action.kind === "toggle") {
      const row = cache.get(action.index);
      if (row) toggle(row, action.collapse);
    }
  };

  const afterChange = (change: Promise<unknown>) => change.then(refresh, () => {});

  const onMenuAction = (action: MenuAction, row: TreeRow) => {
    switch (action) {
      case "value":
      case "object":
      case "raw":
        copyNodeText(docId, row);
        break;
      case "key":
        copy(keyText(row));
        break;
      case "path":
        copy(getNodePath(docId, row.id).then((p) => p.path));
        break;
      case "pointer":
        copy(getNodePath(docId, row.id).then((p) => p.pointer));
        break;
      case "expand-subtree":
      case "collapse-subtree": {
        const expand = action === "expand-subtree";
        setMirror((m) => {
          const next = new Set(m);
          if (expand) next.add(row.id);
          else next.delete(row.id);
          return next;
        });
        afterChange(setSubtreeExpanded(docId, row.id, expand));
        break;
      }
    }
  };

  const closeMenu = useCallback(() => setMenu(null), []);
  const closeImage = useCallback(() => setImage(null), []);

  return (
    <div className="tree-view">
      <div className="viewbar">
        <button
          type="button"
          className="btn"
          onClick={() => {
            setMirror(new Set([0]));
            afterChange(collapseAll(docId));
          }}
        >
          Collapse all
        </button>
        {[2, 3, 5].map((depth) => (
          <button
            key={depth}
            type="button"
            className="btn"
            onClick={() => afterChange(expandToDepth(docId, depth))}
          >
            Expand to {depth}
          </button>
        ))}
        <button
          type="button"
          className="btn"
          title="Expand every node"
          onClick={() => afterChange(expandToDepth(docId, EXPAND_ALL_DEPTH))}
        >
          Expand all
        </button>
      </div>
      <div className="scroll tree-scroll" ref={attach}>
        <div
          ref={treeRef}
          className="tree"
          role="tree"
          aria-label="JSON tree"
          tabIndex={0}
          aria-activedescendant={selectedRow ? `tnode-${selectedRow.id}` : undefined}
          style={{ height }}
          onKeyDown={onKeyDown}
        >
          {rows.map(({ index, key, top }) => {
            const row = cache.get(index);
            if (!row) return <PendingRow key={key} top={top} />;
            const expandable = isExpandable(row);
            return (
              <TreeRowView
                key={key}
                index={index}
                row={row}
                top={top}
                selected={index === selected}
                expandable={expandable}
                expanded={isExpanded(rowAt, index, row, mirror)}
                indentWidth={indentWidth}
                handlers={handlers}
              />
            );
          })}
        </div>
      </div>
      <NodeDetail
        detail={showDetail ? detail : null}
        onCopyPath={() => detail && copy(detail.path)}
        onCopyValue={() => selectedRow && copyNodeText(docId, selectedRow)}
      />
      {menu && (
        <NodeContextMenu
          position={menu.position}
          row={menu.row}
          onAction={onMenuAction}
          onClose={closeMenu}
        />
      )}
      {image && (
        <ImagePreview
          docId={docId}
          nodeId={image.id}
          label={imageLabel(image)}
          onClose={closeImage}
        />
      )}
    </div>
  );
}

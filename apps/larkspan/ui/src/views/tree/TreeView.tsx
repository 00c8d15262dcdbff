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
import { copyText } from "../../flows/copyAndSave.ts";
import {
  collapseAll,
  expandToDepth,
  getNodePath,
  getNodeValue,
  getTreeWindow,
  setNodeExpanded,
  setSubtreeExpanded,
} from "../../native/commands.ts";
import type { ParseError, TreeRow } from "../../native/types.ts";
import { formatBytes } from "../../controls/formatBytes.ts";
import { markFirstRows } from "../common/firstRows.ts";
import { markStep } from "../../native/timeline.ts";
import { treeDepthOnOpen, useSettingsStore } from "../../state/settings.ts";
import type { Tab } from "../../state/workspace.ts";
import "../../styles/views.css";
import "../../styles/tree.css";
import { usePagedList } from "../common/usePagedList.ts";
import { useRowHeights } from "../common/useRowHeights.ts";
import { ImagePreview } from "./ImagePreview.tsx";
import { NodeContextMenu, type MenuAction, type MenuPosition } from "./NodeContextMenu.tsx";
import { NodeDetail } from "./NodeDetail.tsx";
import {
  imageLabel,
  isExpandable,
  isExpanded,
  keyMayBeCut,
  keyText,
  pointerKey,
  treeKey,
} from "./treeRules.ts";
import { PendingRow, TreeRowView, type RowHandlers } from "./TreeRowView.tsx";
import { TreeBar } from "./TreeBar.tsx";
import { useExpansionMirror } from "./useExpansionMirror.ts";
import { useNodeDetail } from "./useNodeDetail.ts";
import { useTreeReveal } from "./useTreeReveal.ts";

export const TREE_OVERSCAN = 24;
export { DETAIL_BYTES } from "./useNodeDetail.ts";
export { EXPAND_ALL_DEPTH } from "./TreeBar.tsx";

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

/** Copies a text that may first have to be fetched; a failure copies nothing and says why. */
function copy(what: string, text: string | Promise<string>) {
  void copyText(what, text);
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
  copy("value", getNodeValue(docId, row.id));
}

function Tree({ docId }: { docId: number }) {
  const indentWidth = useSettingsStore((s) => s.indentWidth);
  const [collapseDepth] = useState(() => useSettingsStore.getState().collapseDepth);
  const rowHeight = useRowHeights().tree;

  // A new view puts the tree back to the configured depth. Sent as a layout effect ahead of the
  // list's, so before the first layout is read, and before the row cache's first request (a
  // passive effect): the native side answers in order, so the first rows asked for are already
  // the expanded ones, one round trip after the view.
  markStep("tree render");
  useLayoutEffect(() => {
    markStep("tree committed");
    const depth = treeDepthOnOpen(collapseDepth);
    if (depth !== null) expandToDepth(docId, depth).catch(() => {});
  }, [docId, collapseDepth]);

  const [version, setVersion] = useState(0);
  const refresh = useCallback(() => setVersion((v) => v + 1), []);
  const fetchRows = useCallback(
    (start: number, limit: number) =>
      getTreeWindow(docId, start, limit).then((w) => {
        markStep("tree page");
        return { rows: w.nodes, total: w.total };
      }),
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
  const [mirror, setMember, resetMirror] = useExpansionMirror();
  const [menu, setMenu] = useState<{ position: MenuPosition; row: TreeRow } | null>(null);
  const [image, setImage] = useState<TreeRow | null>(null);
  const treeRef = useRef<HTMLDivElement>(null);

  const rowAt = useCallback((i: number) => cache.get(i), [cache]);
  const selectedRow = cache.get(selected);
  const [detail, provideDetail] = useNodeDetail(docId, selectedRow, version);

  useTreeReveal({
    docId,
    cache,
    rowHeight,
    overscan: TREE_OVERSCAN,
    select: setSelected,
    scrollToRow,
    provideDetail,
    treeRef,
  });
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
      setMember(row.id, !collapse);
      setNodeExpanded(docId, row.id, !collapse).then(refresh, () => {});
    },
    [docId, refresh, setMember],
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
        // A cut key is copied whole, read back from the node's pointer.
        copy(
          "key",
          keyMayBeCut(row)
            ? getNodePath(docId, row.id).then((p) => pointerKey(p.pointer))
            : keyText(row),
        );
        break;
      case "path":
        copy(
          "JSONPath",
          getNodePath(docId, row.id).then((p) => p.path),
        );
        break;
      case "pointer":
        copy(
          "JSON Pointer",
          getNodePath(docId, row.id).then((p) => p.pointer),
        );
        break;
      case "expand-subtree":
      case "collapse-subtree": {
        const expand = action === "expand-subtree";
        setMember(row.id, expand);
        afterChange(setSubtreeExpanded(docId, row.id, expand));
        break;
      }
    }
  };

  const closeMenu = useCallback(() => setMenu(null), []);
  const closeImage = useCallback(() => setImage(null), []);

  return (
    <div className="tree-view">
      <TreeBar
        onCollapseAll={() => {
          resetMirror();
          afterChange(collapseAll(docId));
        }}
        onExpandTo={(depth) => afterChange(expandToDepth(docId, depth))}
      />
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
        // The strip shows the path with its keys cut: the copy asks for the whole one.
        onCopyPath={() =>
          selectedRow &&
          copy(
            "path",
            getNodePath(docId, selectedRow.id).then((p) => p.path),
          )
        }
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

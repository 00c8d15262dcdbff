// The tree rows' context menu: copies of the node and its subtree's expansion.
import { Fragment, useEffect, useRef } from "react";
import type { TreeRow } from "../../native/types.ts";
import { menuPlacement } from "./treeRules.ts";

export type MenuAction =
  | "value"
  | "key"
  | "object"
  | "raw"
  | "path"
  | "pointer"
  | "expand-subtree"
  | "collapse-subtree"
  | "compare-subtree";

interface Entry {
  id: MenuAction;
  label: string;
  sepBefore?: boolean;
  disabled?: boolean;
}

const ENTRIES: Entry[] = [
  { id: "value", label: "Copy value" },
  { id: "key", label: "Copy key" },
  { id: "object", label: "Copy object" },
  { id: "raw", label: "Copy raw value" },
  { id: "path", label: "Copy JSONPath", sepBefore: true },
  { id: "pointer", label: "Copy JSON Pointer" },
  { id: "expand-subtree", label: "Expand subtree", sepBefore: true },
  { id: "collapse-subtree", label: "Collapse subtree" },
  { id: "compare-subtree", label: "Compare subtree with…", disabled: true },
];

export interface MenuPosition {
  x: number;
  y: number;
}

export function NodeContextMenu({
  position,
  row,
  onAction,
  onClose,
}: {
  position: MenuPosition;
  row: TreeRow;
  onAction: (action: MenuAction, row: TreeRow) => void;
  onClose: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("mousedown", onPress, true);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onPress, true);
      window.removeEventListener("keydown", onKey);
    };
  }, [onClose]);

  const { left, top } = menuPlacement(
    position.x,
    position.y,
    window.innerWidth,
    window.innerHeight,
  );
  return (
    <div ref={ref} className="menu" role="menu" style={{ left, top }}>
      {ENTRIES.map((entry) => (
        <Fragment key={entry.id}>
          {entry.sepBefore && <div className="sep" role="separator" />}
          <button
            type="button"
            role="menuitem"
            disabled={entry.disabled}
            onClick={() => {
              if (entry.disabled) return;
              onClose();
              onAction(entry.id, row);
            }}
          >
            {entry.label}
          </button>
        </Fragment>
      ))}
    </div>
  );
}

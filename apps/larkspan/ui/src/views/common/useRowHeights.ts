// The lists' row heights for the current font settings.
import { useMemo } from "react";
import { rowHeights, type RowHeights } from "../../state/rowHeights.ts";
import { useSettingsStore } from "../../state/settings.ts";

export function useRowHeights(): RowHeights {
  const fontSize = useSettingsStore((s) => s.fontSize);
  const lineHeight = useSettingsStore((s) => s.lineHeight);
  return useMemo(() => rowHeights({ fontSize, lineHeight }), [fontSize, lineHeight]);
}

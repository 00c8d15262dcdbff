// Where a query result is exported to: the save dialog's default name and filter.
import type { DialogFilter } from "../../native/shell.ts";
import type { ExportFormat } from "../../native/types.ts";

/** The save dialog's default name and its one filter for an exported query result. */
export function exportTarget(format: ExportFormat): {
  defaultPath: string;
  filters: DialogFilter[];
} {
  return {
    defaultPath: `query-result.${format}`,
    filters: [{ name: format.toUpperCase(), extensions: [format] }],
  };
}

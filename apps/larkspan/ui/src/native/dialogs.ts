// The window shell's file dialogs and message box, with the filters the page uses.
import { dialog, type DialogFilter } from "./shell.ts";

const JSON_FILTER: DialogFilter = { name: "JSON", extensions: ["json", "jsonl", "ndjson"] };

/** Asks for files to open; resolves with the chosen paths, empty when cancelled. */
export async function chooseFilesToOpen(): Promise<string[]> {
  const chosen = await dialog.open({
    multiple: true,
    filters: [JSON_FILTER, { name: "All files", extensions: ["*"] }],
  });
  if (chosen === null) return [];
  return Array.isArray(chosen) ? chosen : [chosen];
}

/** Asks where to save, offering `defaultPath` and the given filter; null when cancelled. */
export function chooseSavePath(
  defaultPath: string,
  filter: DialogFilter = JSON_FILTER,
): Promise<string | null> {
  return dialog.save({ defaultPath, filters: [filter] });
}

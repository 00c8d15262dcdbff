// The page's failure alerts, shown as the shell's modal message box. Nobody waits for them.
import { inertBidi } from "./bidi.ts";
import { dialog } from "./shell.ts";

/**
 * Shows `text` in a message box. Its paths, names and native errors may hold direction controls:
 * the box draws them inertly, as the page does, so that "inv\u202Eabc.json" never shows as
 * "invnosj.cba".
 */
export function showAlert(text: string): void {
  dialog.message(inertBidi(text)).catch(() => {});
}

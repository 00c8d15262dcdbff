// The page's failure alerts, shown as the shell's modal message box. Nobody waits for them.
import { dialog } from "./shell.ts";

export function showAlert(text: string): void {
  dialog.message(text).catch(() => {});
}

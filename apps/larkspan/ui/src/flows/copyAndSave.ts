// Copies to the clipboard and saves to files that the views start: each failure is told in the
// shell's message box, as a failed open is.
import { showAlert } from "../native/alerts.ts";
import { writeClipboard, writeClipboardLater } from "../native/clipboard.ts";
import { chooseSavePath } from "../native/dialogs.ts";
import type { DialogFilter } from "../native/shell.ts";
import { queryLimitBytes, useSettingsStore } from "../state/settings.ts";

const MIB = 1024 * 1024;

/**
 * The native side's refusal of a document too large for its in-memory value under the current
 * query limit, or null when the size is within it.
 */
export function sizeLimitRefusal(sizeBytes: number): string | null {
  const limit = queryLimitBytes(useSettingsStore.getState().queryLimitMb);
  if (sizeBytes <= limit) return null;
  return (
    `document is ${Math.floor(sizeBytes / MIB)} MB; in-memory query/diff is limited to ` +
    `${Math.floor(limit / MIB)} MB (raise it in Settings)`
  );
}

/** Says that copying `what` failed, with the reason. */
export function copyFailed(what: string, error: unknown): void {
  showAlert(`Could not copy ${what}\n\n${String(error)}`);
}

/**
 * Waits for a copy that the native side makes itself (a text that never passes through the
 * page); a failure is told.
 */
export async function reportCopy(what: string, copied: Promise<unknown>): Promise<void> {
  try {
    await copied;
  } catch (error) {
    copyFailed(what, error);
  }
}

/**
 * Puts `text`, or the text still being fetched, on the clipboard. When the fetch fails, its
 * error is told rather than the clipboard's, which only learns that it got no text.
 */
export async function copyText(what: string, text: string | Promise<string>): Promise<void> {
  if (typeof text === "string") {
    try {
      await writeClipboard(text);
    } catch (error) {
      copyFailed(what, error);
    }
    return;
  }
  let fetchError: { error: unknown } | null = null;
  const fetched = text.catch((error: unknown) => {
    fetchError = { error };
    throw error;
  });
  fetched.catch(() => {}); // told below, whether or not the clipboard asked for it
  try {
    await writeClipboardLater(fetched);
  } catch (error) {
    await fetched.catch(() => {});
    copyFailed(what, fetchError === null ? error : (fetchError as { error: unknown }).error);
  }
}

/**
 * The save dialog, then `write` into the chosen path; answers whether it wrote. A cancelled
 * dialog is no failure; a failed write is told with the path.
 */
export async function saveWithDialog(
  defaultPath: string,
  filter: DialogFilter,
  write: (path: string) => Promise<unknown>,
): Promise<boolean> {
  let path: string | null;
  try {
    path = await chooseSavePath(defaultPath, filter);
  } catch (error) {
    showAlert(`Could not save file\n\n${String(error)}`);
    return false;
  }
  if (path === null) return false;
  try {
    await write(path);
    return true;
  } catch (error) {
    showAlert(`Could not save ${path}\n\n${String(error)}`);
    return false;
  }
}

/** Refuses, before any dialog, to save `what` when that can already be known to fail. */
export function refuseSave(what: string, reason: string): void {
  showAlert(`Could not save ${what}\n\n${reason}`);
}

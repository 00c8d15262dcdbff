// The flows that bring documents into the workspace and out of it.
import { showAlert } from "../native/alerts.ts";
import {
  closeDocument,
  openDocument,
  openText,
  recentAdd,
  reloadDocument,
  saveText,
} from "../native/commands.ts";
import { chooseFilesToOpen, chooseSavePath } from "../native/dialogs.ts";
import { markStep } from "../native/timeline.ts";
import type { DocumentInfo } from "../native/types.ts";
import { baseName, useWorkspaceStore } from "../state/workspace.ts";

const workspace = () => useWorkspaceStore.getState();

function failedToOpen(path: string, error: unknown, silent: boolean): void {
  console.error(`Failed to open ${path}:`, error);
  if (!silent) showAlert(`Could not open ${path}\n\n${String(error)}`);
}

/** Opens one file; `silent` opens report failures on the console only. */
export async function openPath(path: string, silent = false): Promise<void> {
  const reply = await openFileDocument(path, silent);
  if (!reply) return;
  workspace().openTab(reply);
  // A file that a tab already shows was opened a second time: that document is used nowhere,
  // and closing it hands the file's change events back to the tab's document.
  closeUnshown([reply]);
  // The frame draws the new tab in a microtask queued by openTab; waiting for it lets the
  // tab's view ask for its first rows before the recent-files list is written.
  await Promise.resolve();
  await addToRecent(reply.metadata.path);
}

/** The native open of one file without a tab: its reply, or null once the failure is reported. */
export async function openFileDocument(path: string, silent = false): Promise<DocumentInfo | null> {
  try {
    const reply = await openDocument(path);
    markStep("opened");
    return reply;
  } catch (error) {
    failedToOpen(path, error, silent);
    return null;
  }
}

/** Puts the canonical path at the top of the recent files; a failure leaves the list. */
export async function addToRecent(path: string): Promise<void> {
  try {
    workspace().setRecent(await recentAdd(path));
  } catch {
    // The recent-files list stays as it was.
  }
}

/** Closes the documents of `replies` that no tab shows (a file opened twice). */
export function closeUnshown(replies: DocumentInfo[]): void {
  const shown = new Set(workspace().tabs.map((t) => t.docId));
  for (const reply of replies) if (!shown.has(reply.id)) closeDocument(reply.id).catch(() => {});
}

/** The open dialog, then each chosen file in order. */
export async function openWithDialog(): Promise<void> {
  let paths: string[];
  try {
    paths = await chooseFilesToOpen();
  } catch {
    return;
  }
  for (const path of paths) await openPath(path);
}

let pasteCounter = 0;
/** Names of pasted texts whose documents are being opened and have no tab yet. */
const namesOpening = new Set<string>();

/**
 * `name`, or, when a tab or a paste under way already has it, the name with the first free
 * " (n)" from 2 up put before its extension: "data.jsonl" becomes "data (2).jsonl", so the
 * format read from the name stays.
 */
export function distinctName(name: string, taken: (name: string) => boolean): string {
  if (!taken(name)) return name;
  const base = baseName(name);
  const dot = base.lastIndexOf(".");
  const cut = dot > 0 ? name.length - base.length + dot : name.length;
  const [stem, ext] = [name.slice(0, cut), name.slice(cut)];
  for (let n = 2; ; ++n) {
    const next = `${stem} (${n})${ext}`;
    if (!taken(next)) return next;
  }
}

/**
 * Opens pasted text as a tab under the trimmed name, or under the next running name. A name
 * that an open tab already has is made distinct, so the text always gets a tab of its own.
 */
export async function openPasted(text: string, name = ""): Promise<void> {
  pasteCounter += 1;
  const taken = (n: string) => namesOpening.has(n) || workspace().tabs.some((t) => t.path === n);
  let docName = distinctName(name.trim() || `pasted-${pasteCounter}.json`, taken);
  namesOpening.add(docName);
  try {
    // A file tab may have opened under that very path meanwhile; then the document found no
    // tab, is closed rather than left open natively, and the text opens under the next name.
    for (let attempt = 1; ; ++attempt) {
      const reply = await openText(docName, text);
      workspace().openTab(reply, text);
      if (workspace().tabs.some((t) => t.docId === reply.id)) return;
      closeDocument(reply.id).catch(() => {});
      if (attempt === 3) throw `no free name for ${docName}`;
      namesOpening.delete(docName);
      docName = distinctName(docName, taken);
      namesOpening.add(docName);
    }
  } catch (error) {
    console.error("Failed to open pasted text:", error);
    showAlert(`Could not open pasted JSON\n\n${String(error)}`);
  } finally {
    namesOpening.delete(docName);
  }
}

/**
 * Saves `text` to a file the user chooses; answers whether it saved. Closes the tab `closeId`
 * (without asking) and, when `reopen`, opens the saved file as a watched tab.
 */
export async function saveAs(
  text: string,
  defaultName: string,
  closeId?: number,
  reopen = true,
): Promise<boolean> {
  let path: string | null;
  try {
    path = await chooseSavePath(defaultName);
  } catch {
    return false;
  }
  if (path === null) return false;
  try {
    await saveText(path, text);
  } catch (error) {
    showAlert(`Could not save file\n\n${String(error)}`);
    return false;
  }
  if (closeId !== undefined) workspace().closeTab(closeId);
  if (reopen) await openPath(path);
  return true;
}

/**
 * Reads the tab's file again. A failure (the file deleted or unreadable) is shown with the
 * native text and leaves the tab on its old contents, marked as changed on disk.
 */
export async function reloadTab(id: number): Promise<void> {
  try {
    workspace().applyReload(await reloadDocument(id));
  } catch (error) {
    console.error(`Failed to reload ${id}:`, error);
    const tab = workspace().tabs.find((t) => t.docId === id);
    if (!tab) return; // closed meanwhile: nothing is left to report on
    workspace().markChanged(id);
    showAlert(`Could not reload ${tab.path}\n\n${String(error)}`);
  }
}

/** The file changed on disk: reload the tab at once when it asks for it, else mark it. */
export function documentChanged(id: number): void {
  const tab = workspace().tabs.find((t) => t.docId === id);
  if (!tab) return;
  if (tab.autoReload) void reloadTab(id);
  else workspace().markChanged(id);
}

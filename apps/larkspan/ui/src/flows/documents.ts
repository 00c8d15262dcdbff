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
import { useWorkspaceStore } from "../state/workspace.ts";

const workspace = () => useWorkspaceStore.getState();

/** Opens one file; `silent` opens report failures on the console only. */
export async function openPath(path: string, silent = false): Promise<void> {
  try {
    const reply = await openDocument(path);
    const shown = workspace().tabs.some((t) => t.path === reply.metadata.path);
    workspace().openTab(reply);
    // A file that a tab already shows was opened a second time: that document is used nowhere,
    // and closing it hands the file's change events back to the tab's document.
    if (shown) closeDocument(reply.id).catch(() => {});
    try {
      workspace().setRecent(await recentAdd(reply.metadata.path));
    } catch {
      // The recent-files list stays as it was.
    }
  } catch (error) {
    console.error(`Failed to open ${path}:`, error);
    if (!silent) showAlert(`Could not open ${path}\n\n${String(error)}`);
  }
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

/** Opens pasted text as a tab under the trimmed name, or under the next running name. */
export async function openPasted(text: string, name = ""): Promise<void> {
  pasteCounter += 1;
  const docName = name.trim() || `pasted-${pasteCounter}.json`;
  try {
    const reply = await openText(docName, text);
    workspace().openTab(reply, text);
  } catch (error) {
    console.error("Failed to open pasted text:", error);
    showAlert(`Could not open pasted JSON\n\n${String(error)}`);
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

/** Reads the tab's file again; a failure leaves the tab and its mark as they were. */
export async function reloadTab(id: number): Promise<void> {
  try {
    workspace().applyReload(await reloadDocument(id));
  } catch (error) {
    console.error(`Failed to reload ${id}:`, error);
  }
}

/** The file changed on disk: reload the tab at once when it asks for it, else mark it. */
export function documentChanged(id: number): void {
  const tab = workspace().tabs.find((t) => t.docId === id);
  if (!tab) return;
  if (tab.autoReload) void reloadTab(id);
  else workspace().markChanged(id);
}

// Quitting with pasted text that lives only in the page.
import { destroyWindow } from "../native/shell.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { saveAs } from "./documents.ts";

/** Destroys the window, which ends the program. */
export function quit() {
  destroyWindow().catch(() => {});
}

/** Saves every pasted tab in tab order; the first one not saved cancels the quit. */
export async function saveAllAndQuit(): Promise<void> {
  const workspace = useWorkspaceStore.getState();
  for (const tab of workspace.tabs.filter((t) => t.scratch)) {
    if (!(await saveAs(tab.scratchText, tab.name, undefined, false))) {
      workspace.setQuitting(false);
      return;
    }
  }
  quit();
}

// Reopening the stored session at start.
import { sessionLoad } from "../native/commands.ts";
import { markStep } from "../native/timeline.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { openPath } from "./documents.ts";

/** Reopens the stored files one after another, silently, and activates the stored tab. */
export async function restoreSession(): Promise<void> {
  try {
    const stored = await sessionLoad();
    markStep("session");
    const paths = stored?.paths;
    if (!Array.isArray(paths) || paths.length === 0) return;
    for (const path of paths) await openPath(String(path), true);
    const tab = useWorkspaceStore.getState().tabs.find((t) => t.path === stored?.active);
    if (tab) useWorkspaceStore.getState().setActive(tab.docId);
  } catch {
    // The restore ends here, without a message.
  }
}

// Reopening the stored session at start.
import { sessionLoad } from "../native/commands.ts";
import { markStep } from "../native/timeline.ts";
import type { DocumentInfo } from "../native/types.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { addToRecent, closeUnshown, openFileDocument } from "./documents.ts";

const workspace = () => useWorkspaceStore.getState();

/**
 * Reopens the stored files silently and activates the stored tab. The tab that ends up active
 * (the stored one, else the last) opens first, so its view asks for its rows before the other
 * files are read; the others follow one after another and come in as one change, each tab drawn
 * once. The recent files are updated last, in the stored order.
 */
export async function restoreSession(): Promise<void> {
  try {
    const stored = await sessionLoad();
    markStep("session");
    if (!Array.isArray(stored?.paths) || stored.paths.length === 0) return;
    const paths = stored.paths.map(String);
    const active = typeof stored.active === "string" ? stored.active : null;
    const at = active === null ? -1 : paths.indexOf(active);
    const first = at >= 0 ? at : paths.length - 1;
    const replies: (DocumentInfo | null)[] = paths.map(() => null);
    replies[first] = await openFileDocument(paths[first], true);
    const shown = replies[first];
    if (shown) {
      workspace().openTab(shown);
      // The frame draws the tab in a microtask queued by openTab: its view's first requests go
      // out before the other files' opens.
      await Promise.resolve();
    }
    for (let k = 0; k < paths.length; ++k) {
      if (k !== first) replies[k] = await openFileDocument(paths[k], true);
    }
    // A first tab closed while the others opened stays closed: its document is gone.
    const opened = replies.filter(
      (r): r is DocumentInfo =>
        r !== null && (r !== shown || workspace().tabs.some((t) => t.docId === r.id)),
    );
    workspace().restoreTabs(opened, active);
    closeUnshown(opened);
    await Promise.resolve();
    markStep("tabs");
    for (const reply of opened) await addToRecent(reply.metadata.path);
  } catch {
    // The restore ends here, without a message.
  }
}

// What the page starts once for its life besides its listeners: the recent-files list, the
// session autosave and the restore of the stored session.
import { recentList } from "../native/commands.ts";
import { markStep } from "../native/timeline.ts";
import { restoreSession } from "../flows/restore.ts";
import { startSessionAutosave } from "../state/session.ts";
import { afterFirstRows } from "../views/common/firstRows.ts";
import { loadLaterViews } from "./later.ts";
import { useWorkspaceStore } from "../state/workspace.ts";

function refreshRecent() {
  recentList().then(
    (list) => {
      markStep("recent");
      useWorkspaceStore.getState().setRecent(list);
    },
    () => {},
  );
}

/**
 * Asks for the recent files and the stored session, one right after the other, and reopens the
 * session's files; returns the stop of the autosave, which stores nothing until the restore has
 * ended.
 */
export function startWorkspace(): () => void {
  refreshRecent();
  const restored = restoreSession();
  // The views left out of the page's own script, once the stored tabs are in and, when the
  // active one is a tree, its first rows drawn: their scripts would only delay those.
  void restored.then(() => {
    const tab = useWorkspaceStore.getState().activeTab();
    if (tab?.viewMode === "tree" && !tab.parseError) afterFirstRows(loadLaterViews);
    else loadLaterViews();
  });
  return startSessionAutosave(restored);
}

let ahead: (() => void) | null = null;

/**
 * Starts the workspace before the frame is first drawn, so that the stored files open while the
 * page builds its first layout; the frame's first mount takes this start over.
 */
export function startWorkspaceAhead(): void {
  ahead ??= startWorkspace();
}

/** The start made ahead of the frame, handed over once; otherwise a new start. */
export function takeWorkspaceStart(): () => void {
  const start = ahead ?? startWorkspace();
  ahead = null;
  return start;
}

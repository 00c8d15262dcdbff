// The stored session: the open file tabs and the active one, saved 300 ms after the tabs last
// changed (flows/restore.ts reopens it at start).
import { sessionSave } from "../native/commands.ts";
import type { Session } from "../native/types.ts";
import { useWorkspaceStore, type WorkspaceState } from "./workspace.ts";

export const AUTOSAVE_DELAY_MS = 300;

export function sessionOf(state: Pick<WorkspaceState, "tabs" | "activeId">): Session {
  const active = state.tabs.find((t) => t.docId === state.activeId);
  return {
    paths: state.tabs.filter((t) => !t.scratch).map((t) => t.path),
    active: active ? active.path : null,
  };
}

/**
 * Saves the session whenever the tabs or the active tab settle; returns the stop function.
 * Until `restored` settles nothing is stored: a restore cut short (the program killed while it
 * reopens a large file) must leave the stored session whole. Changes made meanwhile are stored
 * 300 ms after the restore ends.
 */
export function startSessionAutosave(restored?: Promise<unknown>): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let ready = restored === undefined;
  let changed = false;
  let stopped = false;
  const schedule = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      sessionSave(sessionOf(useWorkspaceStore.getState())).catch(() => {});
    }, AUTOSAVE_DELAY_MS);
  };
  const unsubscribe = useWorkspaceStore.subscribe((state, previous) => {
    if (state.tabs === previous.tabs && state.activeId === previous.activeId) return;
    if (ready) schedule();
    else changed = true;
  });
  const release = () => {
    ready = true;
    if (changed && !stopped) schedule();
  };
  restored?.then(release, release);
  return () => {
    stopped = true;
    clearTimeout(timer);
    unsubscribe();
  };
}

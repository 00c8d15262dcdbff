// What App listens for while it lives: files dropped on the window, changes of open files on
// disk, the window's close request and the web view's own context menu.
import { listen, onCloseRequested, onDragDropEvent, type UnlistenFn } from "../native/shell.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { documentChanged, openPath } from "./documents.ts";

/**
 * Keeps a listener whose registration resolves later: the returned function removes it, also
 * when the registration completes only afterwards. A failed registration is ignored.
 */
function keep(registration: Promise<UnlistenFn>): () => void {
  let stop: UnlistenFn | undefined;
  let ended = false;
  registration.then(
    (unlisten) => {
      if (ended) unlisten();
      else stop = unlisten;
    },
    () => {},
  );
  return () => {
    ended = true;
    stop?.();
  };
}

/** Drops open every dropped file at once; `setDragging` follows the drag over the window. */
export function listenForDrops(setDragging: (dragging: boolean) => void): () => void {
  return keep(
    onDragDropEvent((event) => {
      if (event.type === "enter" || event.type === "over") setDragging(true);
      else if (event.type === "leave") setDragging(false);
      else {
        setDragging(false);
        for (const path of event.paths) void openPath(path);
      }
    }),
  );
}

export function listenForChanges(): () => void {
  return keep(listen<number>("document-changed", (event) => documentChanged(event.payload)));
}

/** Pasted text lives only in the page: closing the window with some asks first. */
export function listenForCloseRequest(): () => void {
  return keep(
    onCloseRequested((event) => {
      const workspace = useWorkspaceStore.getState();
      if (workspace.tabs.some((t) => t.scratch)) {
        event.preventDefault();
        workspace.setQuitting(true);
      }
    }),
  );
}

/** The web view's own menu is of no use in the page; fields keep theirs (copy, paste). */
export function suppressContextMenu(): () => void {
  const onContextMenu = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target?.closest('input, textarea, [contenteditable="true"]')) event.preventDefault();
  };
  window.addEventListener("contextmenu", onContextMenu);
  return () => window.removeEventListener("contextmenu", onContextMenu);
}

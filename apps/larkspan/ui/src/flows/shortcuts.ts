// The window-wide keys, handled wherever the focus is.
import { useWorkspaceStore } from "../state/workspace.ts";
import { openWithDialog } from "./documents.ts";

const NOT_TYPED = new Set(["checkbox", "radio", "button", "submit", "reset", "range", "color"]);

/** Whether typing into `el` puts text into it. */
export function isTextField(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !NOT_TYPED.has(el.type);
  return el instanceof HTMLElement && el.isContentEditable;
}

export function handleGlobalKey(event: KeyboardEvent): void {
  const workspace = useWorkspaceStore.getState();
  if (event.key === "?") {
    if (isTextField(document.activeElement)) return;
    event.preventDefault();
    workspace.toggleHelp(true);
    return;
  }
  const command = event.metaKey || event.ctrlKey;
  const key = event.key.toLowerCase();
  const hasActive = workspace.activeTab() !== undefined;
  if (command && key === "o") {
    event.preventDefault();
    void openWithDialog();
  } else if (command && key === "f" && hasActive) {
    event.preventDefault();
    workspace.toggleSearch(true);
  } else if (command && key === "w" && hasActive) {
    event.preventDefault();
    workspace.requestCloseTab(workspace.activeId as number);
  } else if (command && event.shiftKey && key === "d" && hasActive) {
    event.preventDefault();
    workspace.setViewMode(workspace.activeId as number, "diff");
  } else if (event.key === "Escape" && workspace.searchOpen) {
    workspace.toggleSearch(false);
  }
}

export function installGlobalShortcuts(): () => void {
  window.addEventListener("keydown", handleGlobalKey);
  return () => window.removeEventListener("keydown", handleGlobalKey);
}

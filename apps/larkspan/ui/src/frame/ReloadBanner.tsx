// The notice over the main area when the active tab's file changed on disk.
import { RotateCw, X } from "lucide-react";
import { reloadTab } from "../flows/documents.ts";
import { useWorkspaceStore, type Tab } from "../state/workspace.ts";

export function ReloadBanner({ tab }: { tab: Tab }) {
  const setAutoReload = useWorkspaceStore((s) => s.setAutoReload);
  const dismissChanged = useWorkspaceStore((s) => s.dismissChanged);
  if (!tab.modifiedOnDisk) return null;
  return (
    <div className="reload-banner">
      <RotateCw size={14} />
      <span>This file changed on disk.</span>
      <button className="btn primary" onClick={() => void reloadTab(tab.docId)}>
        Reload
      </button>
      <label className="reload-auto">
        <input
          type="checkbox"
          checked={tab.autoReload}
          onChange={(e) => setAutoReload(tab.docId, e.target.checked)}
        />
        Auto-reload
      </label>
      <button className="btn icon" aria-label="Dismiss" onClick={() => dismissChanged(tab.docId)}>
        <X size={14} />
      </button>
    </div>
  );
}

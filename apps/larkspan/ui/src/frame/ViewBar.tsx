// The active tab's view choices, and the pasted tab's edit and save buttons.
import { saveAs } from "../flows/documents.ts";
import { useWorkspaceStore, type Tab } from "../state/workspace.ts";
import { viewsFor } from "./views.ts";

export function ViewBar({ tab }: { tab: Tab }) {
  const setViewMode = useWorkspaceStore((s) => s.setViewMode);
  const togglePaste = useWorkspaceStore((s) => s.togglePaste);
  return (
    <div className="viewbar">
      <div className="seg" role="tablist" aria-label="View mode">
        {viewsFor(tab.metadata.format).map((view) => {
          const chosen = view.id === tab.viewMode;
          return (
            <button
              key={view.id}
              role="tab"
              aria-selected={chosen}
              className={chosen ? "active" : undefined}
              title={view.label}
              onClick={() => setViewMode(tab.docId, view.id)}
            >
              {view.label}
            </button>
          );
        })}
      </div>
      {tab.scratch && (
        <div className="viewbar-actions">
          <button
            className="btn"
            title="Edit this pasted document"
            onClick={() => togglePaste(true, tab.docId)}
          >
            Edit content
          </button>
          <button
            className="btn"
            title="Save this document to a file"
            onClick={() => void saveAs(tab.scratchText, tab.name, tab.docId)}
          >
            Save as…
          </button>
        </div>
      )}
    </div>
  );
}

// What the main area shows without an active tab: the drop hint and the recent files.
import { openWithDialog } from "../flows/documents.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { RecentList } from "./RecentList.tsx";

export function EmptyScreen() {
  const togglePaste = useWorkspaceStore((s) => s.togglePaste);
  return (
    <div className="empty">
      <div className="drop">
        <div className="drop-title">Larkspan</div>
        <div className="drop-line">
          Drag a <code>.json</code>, <code>.jsonl</code> or <code>.ndjson</code> file here
        </div>
        <div className="drop-actions">
          <button className="btn primary" onClick={() => void openWithDialog()}>
            Open file…
          </button>
          <button className="btn" onClick={() => togglePaste(true)}>
            Paste JSON…
          </button>
        </div>
        <div className="drop-hint">or press ⌘/Ctrl + O · press ? for shortcuts</div>
      </div>
      <RecentList />
    </div>
  );
}

// The recently opened files under the empty screen's drop hint.
import { Pin, PinOff, X } from "lucide-react";
import { recentRemove, recentTogglePin } from "../native/commands.ts";
import type { RecentEntry } from "../native/types.ts";
import { openPath } from "../flows/documents.ts";
import { useSettingsStore } from "../state/settings.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { inertBidi } from "../controls/bidi.ts";

function update(change: Promise<RecentEntry[]>) {
  change.then(
    (list) => useWorkspaceStore.getState().setRecent(list),
    () => {},
  );
}

export function RecentList() {
  const recent = useWorkspaceStore((s) => s.recent);
  const limit = useSettingsStore((s) => s.recentLimit);
  if (recent.length === 0) return null;
  return (
    <div className="recent">
      <div className="recent-title">Recent</div>
      {recent.slice(0, limit).map((entry) => (
        <div className="recent-item" key={entry.path}>
          <button
            className="recent-open"
            title={inertBidi(entry.path)}
            onClick={() => void openPath(entry.path)}
          >
            <span className="recent-name" dir="auto">
              {inertBidi(entry.name)}
            </span>
            <span className="recent-path" dir="auto">
              {inertBidi(entry.path)}
            </span>
          </button>
          <button
            className="btn icon"
            aria-label={entry.pinned ? "Unpin" : "Pin"}
            title={entry.pinned ? "Unpin" : "Pin"}
            onClick={() => update(recentTogglePin(entry.path))}
          >
            {entry.pinned ? <PinOff size={13} /> : <Pin size={13} />}
          </button>
          <button
            className="btn icon"
            aria-label="Remove from recent"
            onClick={() => update(recentRemove(entry.path))}
          >
            <X size={13} />
          </button>
        </div>
      ))}
    </div>
  );
}

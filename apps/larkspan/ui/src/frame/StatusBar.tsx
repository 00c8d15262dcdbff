// The bottom line: what the active tab's document is.
import { useWorkspaceStore } from "../state/workspace.ts";
import { inertBidi } from "../controls/bidi.ts";
import { formatBytes } from "../controls/formatBytes.ts";

export function StatusBar() {
  const tab = useWorkspaceStore((s) => s.tabs.find((t) => t.docId === s.activeId));
  if (!tab) {
    return (
      <footer className="statusbar">
        <span>Ready</span>
      </footer>
    );
  }
  const { metadata, parseError } = tab;
  return (
    <footer className="statusbar">
      <span>{metadata.format.toUpperCase()}</span>
      <span>{formatBytes(metadata.size_bytes)}</span>
      <span>{metadata.encoding}</span>
      <span>{metadata.line_count.toLocaleString()} lines</span>
      {metadata.node_count > 0 && <span>{metadata.node_count.toLocaleString()} nodes</span>}
      {parseError && (
        <span className="err">
          Parse error at line {parseError.line}:{parseError.column}
        </span>
      )}
      <span className="status-path" dir="auto" title={inertBidi(metadata.path)}>
        {inertBidi(metadata.path)}
      </span>
    </footer>
  );
}

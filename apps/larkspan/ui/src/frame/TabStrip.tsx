// The strip of open documents.
import { Eye, X } from "lucide-react";
import type { KeyboardEvent } from "react";
import { useWorkspaceStore, type Tab } from "../state/workspace.ts";
import { formatBytes } from "./formatBytes.ts";

function TabItem({ tab, active }: { tab: Tab; active: boolean }) {
  const setActive = useWorkspaceStore((s) => s.setActive);
  const requestCloseTab = useWorkspaceStore((s) => s.requestCloseTab);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      setActive(tab.docId);
    }
  };
  return (
    <div
      className={active ? "tab active" : "tab"}
      role="tab"
      aria-selected={active}
      tabIndex={0}
      title={tab.path}
      onClick={() => setActive(tab.docId)}
      onKeyDown={onKeyDown}
    >
      {tab.modifiedOnDisk && <span className="dot" title="Changed on disk" />}
      {tab.watching && <Eye size={11} aria-label="watching" role="img" />}
      <span className="tab-name">{tab.name}</span>
      <span className="size">{formatBytes(tab.metadata.size_bytes)}</span>
      <button
        className="close"
        aria-label={`Close ${tab.name}`}
        onClick={(e) => {
          e.stopPropagation();
          requestCloseTab(tab.docId);
        }}
      >
        <X size={12} />
      </button>
    </div>
  );
}

export function TabStrip() {
  const tabs = useWorkspaceStore((s) => s.tabs);
  const activeId = useWorkspaceStore((s) => s.activeId);
  return (
    <div className="tabs">
      {tabs.length > 0 && (
        <div className="tab-list" role="tablist" aria-label="Open documents">
          {tabs.map((tab) => (
            <TabItem key={tab.docId} tab={tab} active={tab.docId === activeId} />
          ))}
        </div>
      )}
    </div>
  );
}

// The strip of open documents.
import { Eye, X } from "lucide-react";
import { memo, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { useWorkspaceStore, type Tab } from "../state/workspace.ts";
import { inertBidi } from "../controls/bidi.ts";
import { formatBytes } from "../controls/formatBytes.ts";
import { scrollIntoStrip } from "./scrollIntoStrip.ts";

// Drawn again only when its own record or activation changes, not for every change of the list.
const TabItem = memo(function TabItem({ tab, active }: { tab: Tab; active: boolean }) {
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
      title={inertBidi(tab.path)}
      onClick={() => setActive(tab.docId)}
      onKeyDown={onKeyDown}
    >
      {tab.modifiedOnDisk && <span className="dot" title="Changed on disk" />}
      {tab.watching && <Eye size={11} aria-label="watching" role="img" />}
      <span className="tab-name" dir="auto">
        {inertBidi(tab.name)}
      </span>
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
});

/** Scrolls `strip` so that its active tab, when it has one, shows whole. */
function showActive(strip: HTMLElement): void {
  const active = strip.querySelector<HTMLElement>(".tab.active");
  if (active) scrollIntoStrip(strip, active);
}

export function TabStrip() {
  const tabs = useWorkspaceStore((s) => s.tabs);
  const activeId = useWorkspaceStore((s) => s.activeId);
  const activeAt = useWorkspaceStore((s) => s.tabs.findIndex((t) => t.docId === s.activeId));
  const strip = useRef<HTMLDivElement>(null);
  // Whenever another tab becomes active (a click, a new tab, a closed one, a search hit in
  // another document) or the active one moves (the restored tabs put around it), it is brought
  // into view.
  useLayoutEffect(() => {
    if (strip.current) showActive(strip.current);
  }, [activeId, activeAt]);
  // Whether the tabs overflow the strip, which then makes room for its scroll bar: measured
  // whenever the tabs or the strip's size change. A narrower strip (the window narrowed) keeps
  // its scroll offset and may leave the active tab past its end: each change of its width brings
  // the tab back. Its height alone changes with its scroll bar, and leaves the offset the user
  // scrolled to.
  const [overflowing, setOverflowing] = useState(false);
  const measured = useRef(false);
  useLayoutEffect(() => {
    const el = strip.current;
    if (!el) return;
    // Set only on a change: the strip is not drawn again for every change of the tabs.
    const measure = () => {
      const now = el.scrollWidth > el.clientWidth;
      if (now !== measured.current) setOverflowing((measured.current = now));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    let width = el.clientWidth;
    const observer = new ResizeObserver(() => {
      measure();
      if (el.clientWidth === width) return;
      width = el.clientWidth;
      showActive(el);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [tabs]);
  return (
    <div className={overflowing ? "tabs overflowing" : "tabs"} ref={strip}>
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

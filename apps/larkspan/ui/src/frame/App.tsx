// The page's root: the frame, the active tab's view, the dialogs, and what runs while the
// page lives (listeners, session autosave and restore, shortcuts).
import { Suspense, useEffect, useLayoutEffect, useState } from "react";
import { CloseTabDialog } from "../dialogs/CloseTabDialog.tsx";
import { PasteDialog } from "../dialogs/PasteDialog.tsx";
import { QuitDialog } from "../dialogs/QuitDialog.tsx";
import { ShortcutsDialog } from "../dialogs/ShortcutsDialog.tsx";
import { ViewErrorBoundary } from "../dialogs/ViewErrorBoundary.tsx";
import {
  listenForChanges,
  listenForCloseRequest,
  listenForDrops,
  suppressContextMenu,
} from "../flows/listeners.ts";
import { installGlobalShortcuts } from "../flows/shortcuts.ts";
import { markStep } from "../native/timeline.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { EmptyScreen } from "./EmptyScreen.tsx";
import { SearchPanel } from "./later.ts";
import { MainView } from "./MainView.tsx";
import { ReloadBanner } from "./ReloadBanner.tsx";
import { takeWorkspaceStart } from "./startup.ts";
import { StatusBar } from "./StatusBar.tsx";
import { TabStrip } from "./TabStrip.tsx";
import { Toolbar } from "./Toolbar.tsx";
import { ViewBar } from "./ViewBar.tsx";

export function App() {
  const [dragging, setDragging] = useState(false);
  const tab = useWorkspaceStore((s) => s.tabs.find((t) => t.docId === s.activeId));
  const searchOpen = useWorkspaceStore((s) => s.searchOpen);
  const pasteOpen = useWorkspaceStore((s) => s.pasteOpen);
  const helpOpen = useWorkspaceStore((s) => s.helpOpen);
  const toggleHelp = useWorkspaceStore((s) => s.toggleHelp);

  markStep("app render");
  useLayoutEffect(() => markStep("app committed"), []);
  useEffect(() => {
    markStep("mounted");
    const stops = [
      listenForDrops(setDragging),
      listenForChanges(),
      // The recent files, the autosave and the restore; the page's start has usually begun them
      // before this first mount.
      takeWorkspaceStart(),
      listenForCloseRequest(),
      suppressContextMenu(),
      installGlobalShortcuts(),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  const viewKey = tab ? `${tab.docId}:${tab.viewMode}:${tab.rev}` : "";
  return (
    <div className={dragging ? "app dragover" : "app"}>
      <Toolbar />
      <TabStrip />
      {tab && <ViewBar tab={tab} />}
      <main className="main">
        {tab && <ReloadBanner tab={tab} />}
        {/* The views fill this box below the banner, so the banner covers none of their controls;
            the search panel takes a column of its own at its right, beside them. */}
        <div className="main-view">
          <div className="view-frame">
            {tab ? (
              <ViewErrorBoundary key={viewKey}>
                <MainView key={viewKey} tab={tab} />
              </ViewErrorBoundary>
            ) : (
              <EmptyScreen />
            )}
          </div>
          {tab && searchOpen && (
            <Suspense fallback={null}>
              <SearchPanel key={tab.docId} tab={tab} />
            </Suspense>
          )}
        </div>
      </main>
      <StatusBar />
      {pasteOpen && <PasteDialog />}
      <CloseTabDialog />
      <QuitDialog />
      {helpOpen && <ShortcutsDialog onClose={() => toggleHelp(false)} />}
    </div>
  );
}

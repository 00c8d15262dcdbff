// The active tab's view, chosen by its view mode.
import type { Tab } from "../state/workspace.ts";
import { DiffView } from "../views/diff/DiffView.tsx";
import { QueryPanel } from "../views/query/QueryPanel.tsx";
import { RawView } from "../views/raw/RawView.tsx";
import { RecordsView } from "../views/records/RecordsView.tsx";
import { TreeView } from "../views/tree/TreeView.tsx";

/** The active tab's view, by its view mode. */
export function MainView({ tab }: { tab: Tab }) {
  switch (tab.viewMode) {
    case "tree":
      return <TreeView tab={tab} />;
    case "raw":
      return <RawView tab={tab} />;
    case "query":
      return <QueryPanel tab={tab} />;
    case "diff":
      return <DiffView tab={tab} />;
    case "records":
      return <RecordsView tab={tab} />;
    default:
      return null;
  }
}

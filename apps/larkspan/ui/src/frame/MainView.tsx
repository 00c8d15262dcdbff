// The active tab's view, chosen by its view mode.
import { Suspense, type ComponentType } from "react";
import type { ViewMode } from "../native/types.ts";
import type { Tab } from "../state/workspace.ts";
import { RawView } from "../views/raw/RawView.tsx";
import { RecordsView } from "../views/records/RecordsView.tsx";
import { TreeView } from "../views/tree/TreeView.tsx";
import { DiffView, QueryPanel } from "./later.ts";

// A view mode without its component does not compile.
const COMPONENTS: Record<ViewMode, ComponentType<{ tab: Tab }>> = {
  tree: TreeView,
  records: RecordsView,
  raw: RawView,
  query: QueryPanel,
  diff: DiffView,
};

/** The active tab's view, by its view mode. */
export function MainView({ tab }: { tab: Tab }) {
  const View = COMPONENTS[tab.viewMode];
  // The query and diff views come a moment later when they are the first thing shown.
  return (
    <Suspense fallback={null}>
      <View tab={tab} />
    </Suspense>
  );
}

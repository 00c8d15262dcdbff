import type { Tab } from "../../state/workspace.ts";

export function TreeView({ tab }: { tab: Tab }) {
  return <div className="placeholder">{tab.name}</div>;
}

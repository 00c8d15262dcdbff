import type { Tab } from "../../state/workspace.ts";

export function DiffView({ tab }: { tab: Tab }) {
  return <div className="placeholder">{tab.name}</div>;
}

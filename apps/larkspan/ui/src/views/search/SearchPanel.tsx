import type { Tab } from "../../state/workspace.ts";

export function SearchPanel({ tab }: { tab: Tab }) {
  return <div className="placeholder">{tab.name}</div>;
}

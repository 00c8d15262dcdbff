// Puts both stores back to their first state between unit tests.
import { useSettingsStore } from "./settings.ts";
import { useWorkspaceStore } from "./workspace.ts";

export function resetStores(): void {
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  useWorkspaceStore.setState(useWorkspaceStore.getInitialState(), true);
}

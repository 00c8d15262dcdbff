// The question before a tab of pasted text closes.
import { saveAs } from "../flows/documents.ts";
import { inertBidi } from "../controls/bidi.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { SaveQuestion } from "./SaveQuestion.tsx";

/** Asks before a tab of pasted text closes; shown while closingTab names an open tab. */
export function CloseTabDialog() {
  const tab = useWorkspaceStore((s) => s.tabs.find((t) => t.docId === s.closingTab));
  const closeTab = useWorkspaceStore((s) => s.closeTab);
  const setClosingTab = useWorkspaceStore((s) => s.setClosingTab);
  if (!tab) return null;

  const close = () => {
    closeTab(tab.docId);
    setClosingTab(null);
  };
  const save = async () => {
    if (await saveAs(tab.scratchText, tab.name, undefined, false)) close();
  };
  return (
    <SaveQuestion
      label="Close unsaved document"
      title={`Close ${inertBidi(tab.name)}?`}
      onCancel={() => setClosingTab(null)}
      discardLabel="Don't save"
      onDiscard={close}
      saveLabel="Save…"
      onSave={() => void save()}
    >
      This tab contains pasted JSON that isn't saved to a file. Save it before closing?
    </SaveQuestion>
  );
}

// The question before a tab of pasted text closes.
import { saveAs } from "../flows/documents.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { Modal } from "./Modal.tsx";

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
    <Modal
      label="Close unsaved document"
      title={`Close ${tab.name}?`}
      onCancel={() => setClosingTab(null)}
      actions={
        <>
          <button className="btn" onClick={() => setClosingTab(null)}>
            Cancel
          </button>
          <span className="spacer" />
          <button className="btn" onClick={close}>
            Don't save
          </button>
          <button className="btn primary" onClick={() => void save()}>
            Save…
          </button>
        </>
      }
    >
      <p className="modal-text">
        This tab contains pasted JSON that isn't saved to a file. Save it before closing?
      </p>
    </Modal>
  );
}

// The question before the window closes with pasted text that is not saved.
import { quit, saveAllAndQuit } from "../flows/quit.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { Modal } from "./Modal.tsx";

export function QuitDialog() {
  const quitting = useWorkspaceStore((s) => s.quitting);
  const n = useWorkspaceStore((s) => s.tabs.filter((t) => t.scratch).length);
  const setQuitting = useWorkspaceStore((s) => s.setQuitting);
  if (!quitting) return null;
  const one = n === 1;
  return (
    <Modal
      label="Quit with unsaved tabs"
      title="Quit Larkspan?"
      onCancel={() => setQuitting(false)}
      actions={
        <>
          <button className="btn" onClick={() => setQuitting(false)}>
            Cancel
          </button>
          <span className="spacer" />
          <button className="btn" onClick={quit}>
            Quit without saving
          </button>
          <button className="btn primary" onClick={() => void saveAllAndQuit()}>
            {one ? "Save…" : "Save all…"}
          </button>
        </>
      }
    >
      <p className="modal-text">
        You have {n} pasted {one ? "tab" : "tabs"} that {one ? "isn't" : "aren't"} saved to a file.
        Save {one ? "it" : "them"} before quitting?
      </p>
    </Modal>
  );
}

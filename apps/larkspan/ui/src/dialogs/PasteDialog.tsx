// Pasted or typed text into a new tab, or a pasted tab's text edited.
import { useEffect, useRef, useState } from "react";
import { openPasted, saveAs } from "../flows/documents.ts";
import { showAlert } from "../native/alerts.ts";
import { readClipboard } from "../native/clipboard.ts";
import { updateText } from "../native/commands.ts";
import { whenLive } from "../controls/whenLive.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { CancelAction, Modal } from "./Modal.tsx";
import { PasteField, type FieldShape, type PasteFieldHandle } from "./PasteField.tsx";

/** Above this many characters the dialog steers the text to a file. */
export const LARGE_TEXT = 2_000_000;

/** Whether `text` is empty or only white space (what trim removes), without copying it. */
const blank = (text: string) => !/\S/.test(text);

export function PasteDialog() {
  const editId = useWorkspaceStore((s) => s.pasteEditId);
  const edited = useWorkspaceStore((s) => s.tabs.find((t) => t.docId === s.pasteEditId));
  const togglePaste = useWorkspaceStore((s) => s.togglePaste);
  const editing = editId !== null;
  const [initial] = useState(() => (editing ? (edited?.scratchText ?? "") : ""));
  const [shape, setShape] = useState<FieldShape>(() => ({
    length: initial.length,
    blank: blank(initial),
  }));
  const [name, setName] = useState("");
  const field = useRef<PasteFieldHandle>(null);

  useEffect(() => {
    if (editing) return;
    return whenLive(readClipboard(), (clip) => {
      const start = clip.trimStart();
      if (start.startsWith("{") || start.startsWith("[")) field.current?.prefill(clip);
    });
  }, [editing]);

  const close = () => togglePaste(false);
  const empty = shape.blank;
  const large = shape.length > LARGE_TEXT;
  const text = () => field.current?.text() ?? "";

  const apply = async () => {
    // The field itself decides: the drawn shape may lag a change just made.
    const typed = text();
    if (blank(typed)) return;
    if (editId === null) {
      void openPasted(typed, name);
      close();
      return;
    }
    try {
      const reply = await updateText(editId, typed);
      const workspace = useWorkspaceStore.getState();
      workspace.applyReload(reply);
      workspace.markScratch(editId, typed);
      close();
    } catch (error) {
      showAlert(`Could not update document\n\n${String(error)}`);
    }
  };

  const saveToFile = async () => {
    const defaultName = name.trim() || edited?.name || "document.json";
    if (await saveAs(text(), defaultName, editId ?? undefined)) close();
  };

  return (
    <Modal
      label={editing ? "Edit JSON" : "New tab from JSON"}
      title={editing ? `Edit ${edited?.name ?? "document"}` : "New tab — paste JSON"}
      className="paste-modal"
      onCancel={close}
      actions={
        <>
          <CancelAction onClick={close} />
          <button
            className={large ? "btn primary" : "btn"}
            title="Save to a file and open it memory-mapped"
            disabled={empty}
            onClick={() => void saveToFile()}
          >
            Save to file…
          </button>
          <button
            className={large ? "btn" : "btn primary"}
            disabled={empty}
            onClick={() => void apply()}
          >
            {editing ? "Apply" : "Open in tab"}
          </button>
        </>
      }
    >
      {!editing && (
        <input
          className="paste-name"
          type="text"
          placeholder="Name (optional), e.g. response.json"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      )}
      <PasteField
        initial={initial}
        placeholder="Paste or type JSON / JSONL here…"
        onShape={setShape}
        onSubmit={() => void apply()}
        handle={field}
      />
      {large && (
        <div className="paste-warning">
          This is a large amount of text ({(shape.length / 1_000_000).toFixed(1)} M chars). Keeping
          it in the in-app editor is heavy for the UI — save it to a file and it will reopen
          memory-mapped, with no editor load.
        </div>
      )}
    </Modal>
  );
}

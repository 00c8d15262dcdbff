// Pasted or typed text into a new tab, or a pasted tab's text edited.
import { useEffect, useState, type KeyboardEvent } from "react";
import { openPasted, saveAs } from "../flows/documents.ts";
import { showAlert } from "../native/alerts.ts";
import { readClipboard } from "../native/clipboard.ts";
import { updateText } from "../native/commands.ts";
import { whenLive } from "../controls/whenLive.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { CancelAction, Modal } from "./Modal.tsx";

/** Above this many characters the dialog steers the text to a file. */
export const LARGE_TEXT = 2_000_000;

export function PasteDialog() {
  const editId = useWorkspaceStore((s) => s.pasteEditId);
  const edited = useWorkspaceStore((s) => s.tabs.find((t) => t.docId === s.pasteEditId));
  const togglePaste = useWorkspaceStore((s) => s.togglePaste);
  const editing = editId !== null;
  const [text, setText] = useState(() => (editing ? (edited?.scratchText ?? "") : ""));
  const [name, setName] = useState("");

  useEffect(() => {
    if (editing) return;
    return whenLive(readClipboard(), (clip) => {
      const start = clip.trim();
      if (start.startsWith("{") || start.startsWith("[")) setText(clip);
    });
  }, [editing]);

  const close = () => togglePaste(false);
  const empty = text.trim() === "";
  const large = text.length > LARGE_TEXT;

  const apply = async () => {
    if (empty) return;
    if (editId === null) {
      void openPasted(text, name);
      close();
      return;
    }
    try {
      const reply = await updateText(editId, text);
      const workspace = useWorkspaceStore.getState();
      workspace.applyReload(reply);
      workspace.markScratch(editId, text);
      close();
    } catch (error) {
      showAlert(`Could not update document\n\n${String(error)}`);
    }
  };

  const saveToFile = async () => {
    const defaultName = name.trim() || edited?.name || "document.json";
    if (await saveAs(text, defaultName, editId ?? undefined)) close();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Enter" && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      void apply();
    }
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
      <textarea
        className="paste-area"
        spellCheck={false}
        placeholder="Paste or type JSON / JSONL here…"
        autoFocus
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKeyDown}
      />
      {large && (
        <div className="paste-warning">
          This is a large amount of text ({(text.length / 1_000_000).toFixed(1)} M chars). Keeping
          it in the in-app editor is heavy for the UI — save it to a file and it will reopen
          memory-mapped, with no editor load.
        </div>
      )}
    </Modal>
  );
}

// The question asked before pasted text that is not saved goes away: cancel, go on without
// saving, or save first.
import type { ReactNode } from "react";
import { CancelAction, Modal } from "./Modal.tsx";

export function SaveQuestion({
  label,
  title,
  onCancel,
  discardLabel,
  onDiscard,
  saveLabel,
  onSave,
  children,
}: {
  label: string;
  title: string;
  onCancel: () => void;
  discardLabel: string;
  onDiscard: () => void;
  saveLabel: string;
  onSave: () => void;
  children: ReactNode;
}) {
  return (
    <Modal
      label={label}
      title={title}
      onCancel={onCancel}
      actions={
        <>
          <CancelAction onClick={onCancel} />
          <button className="btn" onClick={onDiscard}>
            {discardLabel}
          </button>
          <button className="btn primary" onClick={onSave}>
            {saveLabel}
          </button>
        </>
      }
    >
      <p className="modal-text">{children}</p>
    </Modal>
  );
}

// The frame every dialog shares: backdrop, box, title and actions.
import type { ReactNode } from "react";
import { useEscape } from "./useEscape.ts";

interface ModalProps {
  label: string;
  title: ReactNode;
  /** Escape and a press on the backdrop outside the box. */
  onCancel: () => void;
  className?: string;
  actions: ReactNode;
  children?: ReactNode;
}

/** A dialog box over a backdrop. */
export function Modal({ label, title, onCancel, className, actions, children }: ModalProps) {
  useEscape(onCancel);
  return (
    <div
      className="overlay"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div
        className={className ? `modal ${className}` : "modal"}
        role="dialog"
        aria-modal="true"
        aria-label={label}
      >
        <div className="modal-title">{title}</div>
        {children}
        <div className="modal-actions">{actions}</div>
      </div>
    </div>
  );
}

/** The first action of a dialog that can be left without acting, and the space after it. */
export function CancelAction({ onClick }: { onClick: () => void }) {
  return (
    <>
      <button className="btn" onClick={onClick}>
        Cancel
      </button>
      <span className="spacer" />
    </>
  );
}

/**
 * The way out of a dialog that only shows or sets things: the last action, always at the right
 * end of the row whatever comes before it.
 */
export function DoneAction({ onClick }: { onClick: () => void }) {
  return (
    <>
      <span className="spacer" />
      <button className="btn primary" onClick={onClick}>
        Done
      </button>
    </>
  );
}

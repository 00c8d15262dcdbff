// The list of keyboard shortcuts.
import { DoneAction, Modal } from "./Modal.tsx";

const GROUPS: [string, [string, string][]][] = [
  [
    "General",
    [
      ["⌘/Ctrl + O", "Open file"],
      ["⌘/Ctrl + F", "Search"],
      ["⌘/Ctrl + W", "Close active tab"],
      ["⌘/Ctrl + Shift + D", "Diff view"],
      ["Esc", "Close menu / panel / dialog"],
      ["?", "Show this help"],
    ],
  ],
  [
    "Tree",
    [
      ["↑ / ↓", "Move selection"],
      ["→", "Expand, or go to first child"],
      ["←", "Collapse, or go to parent"],
      ["Enter / Space", "Toggle expand"],
      ["Home / End", "First / last node"],
    ],
  ],
  ["Query", [["⌘/Ctrl + Enter", "Run query"]]],
];

export function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal
      label="Keyboard shortcuts"
      title="Keyboard shortcuts"
      className="shortcuts-modal"
      onCancel={onClose}
      actions={<DoneAction onClick={onClose} />}
    >
      {GROUPS.map(([heading, rows]) => (
        <section key={heading} className="shortcuts-group">
          <div className="shortcuts-heading">{heading}</div>
          {rows.map(([keys, description]) => (
            <div key={keys} className="shortcuts-row">
              <span className="kbd">{keys}</span>
              <span>{description}</span>
            </div>
          ))}
        </section>
      ))}
    </Modal>
  );
}

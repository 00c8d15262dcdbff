// The settings, each stored as soon as its control changes.
import { useState } from "react";
import { recentClear } from "../native/commands.ts";
import type { Settings } from "../native/types.ts";
import {
  NUMBER_RANGES,
  SETTING_CHOICES,
  useSettingsStore,
  type NumberKey,
} from "../state/settings.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { DoneAction, Modal } from "./Modal.tsx";
import { clampFieldValue } from "./numberField.ts";

type ChoiceKey = "theme" | "defaultView";
type FlagKey = "wordWrap" | "autoReload";

type Row =
  | { label: string; kind: "choice"; key: ChoiceKey; values: string[] }
  | { label: string; kind: "number"; key: NumberKey }
  | { label: string; kind: "flag"; key: FlagKey };

const ROWS: Row[] = [
  { label: "Theme", kind: "choice", key: "theme", values: [...SETTING_CHOICES.theme] },
  {
    label: "Default view (JSON)",
    kind: "choice",
    key: "defaultView",
    values: [...SETTING_CHOICES.defaultView],
  },
  { label: "Font size (px)", kind: "number", key: "fontSize" },
  { label: "Line height", kind: "number", key: "lineHeight" },
  { label: "Indent width (px)", kind: "number", key: "indentWidth" },
  { label: "Word wrap (Raw)", kind: "flag", key: "wordWrap" },
  { label: "Expand depth on open", kind: "number", key: "collapseDepth" },
  { label: "Recent files limit", kind: "number", key: "recentLimit" },
  { label: "Search results limit", kind: "number", key: "searchLimit" },
  { label: "Query / Diff memory (MB)", kind: "number", key: "queryLimitMb" },
  { label: "Auto-reload new tabs", kind: "flag", key: "autoReload" },
];

const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

function fieldId(key: string) {
  return `setting-${key}`;
}

function ChoiceControl({ row }: { row: Extract<Row, { kind: "choice" }> }) {
  const value = useSettingsStore((s) => s[row.key]);
  const set = useSettingsStore((s) => s.set);
  return (
    <div className="seg" id={fieldId(row.key)} role="group" aria-label={row.label}>
      {row.values.map((choice) => (
        <button
          key={choice}
          className={choice === value ? "active" : undefined}
          aria-pressed={choice === value}
          onClick={() => set({ [row.key]: choice } as Partial<Settings>)}
        >
          {capitalised(choice)}
        </button>
      ))}
    </div>
  );
}

// The field shows what is typed while it has the focus; the store takes the clamped value at
// every change, and the field shows the stored value again once the focus leaves it.
function NumberControl({ row }: { row: Extract<Row, { kind: "number" }> }) {
  const value = useSettingsStore((s) => s[row.key]);
  const set = useSettingsStore((s) => s.set);
  const [draft, setDraft] = useState<string | null>(null);
  const { min, max, step, whole } = NUMBER_RANGES[row.key];
  return (
    <input
      id={fieldId(row.key)}
      className="settings-number"
      type="number"
      min={min}
      max={max}
      step={step}
      value={draft ?? String(value)}
      onChange={(e) => {
        setDraft(e.target.value);
        const next = clampFieldValue(e.target.value, min, max, whole);
        if (next !== null) set({ [row.key]: next } as Partial<Settings>);
      }}
      onBlur={() => setDraft(null)}
    />
  );
}

function FlagControl({ row }: { row: Extract<Row, { kind: "flag" }> }) {
  const value = useSettingsStore((s) => s[row.key]);
  const set = useSettingsStore((s) => s.set);
  return (
    <input
      id={fieldId(row.key)}
      type="checkbox"
      checked={value}
      onChange={(e) => set({ [row.key]: e.target.checked } as Partial<Settings>)}
    />
  );
}

function clearLocalHistory() {
  const workspace = useWorkspaceStore.getState();
  recentClear()
    .then(
      () => workspace.setRecent([]),
      () => {},
    )
    .finally(() => useWorkspaceStore.getState().clearQueryHistory());
}

export function SettingsDialog({ onClose }: { onClose: () => void }) {
  const reset = useSettingsStore((s) => s.reset);
  return (
    <Modal
      label="Settings"
      title="Settings"
      className="settings-modal"
      onCancel={onClose}
      actions={
        <>
          <button className="btn" onClick={clearLocalHistory}>
            Clear local history
          </button>
          <button className="btn" onClick={reset}>
            Reset to defaults
          </button>
          <DoneAction onClick={onClose} />
        </>
      }
    >
      <div className="settings-grid">
        {ROWS.map((row) => (
          <div className="settings-row" key={row.key}>
            <label htmlFor={fieldId(row.key)} id={`${fieldId(row.key)}-label`}>
              {row.label}
            </label>
            {row.kind === "choice" && <ChoiceControl row={row} />}
            {row.kind === "number" && <NumberControl row={row} />}
            {row.kind === "flag" && <FlagControl row={row} />}
          </div>
        ))}
      </div>
    </Modal>
  );
}

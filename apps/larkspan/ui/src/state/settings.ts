// The view's settings: held here, applied to the page's root element and stored natively.
import { create } from "zustand";
import { setQueryLimit, settingsLoad, settingsSave } from "../native/commands.ts";
import { showAlert } from "../native/alerts.ts";
import { markStep } from "../native/timeline.ts";
import { DEFAULT_VIEWS, type Settings } from "../native/types.ts";
import { applyRowHeights, rowHeights } from "./rowHeights.ts";

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  theme: "dark",
  fontSize: 13,
  lineHeight: 1.5,
  indentWidth: 14,
  wordWrap: false,
  defaultView: "tree",
  collapseDepth: 2,
  recentLimit: 30,
  searchLimit: 1000,
  queryLimitMb: 64,
  autoReload: false,
});

const SETTING_KEYS = Object.keys(DEFAULT_SETTINGS) as (keyof Settings)[];

/** The settings held as numbers. */
export type NumberKey = {
  [K in keyof Settings]: Settings[K] extends number ? K : never;
}[keyof Settings];

/** A numeric setting's range in the settings dialog; `whole` when only integers are usable. */
export interface NumberRange {
  min: number;
  max: number;
  step: number;
  whole: boolean;
}

export const NUMBER_RANGES: Readonly<Record<NumberKey, NumberRange>> = Object.freeze({
  fontSize: { min: 10, max: 22, step: 1, whole: false },
  lineHeight: { min: 1.1, max: 2.2, step: 0.1, whole: false },
  indentWidth: { min: 8, max: 32, step: 1, whole: false },
  collapseDepth: { min: 1, max: 12, step: 1, whole: true },
  recentLimit: { min: 5, max: 100, step: 1, whole: true },
  searchLimit: { min: 100, max: 20000, step: 100, whole: true },
  queryLimitMb: { min: 8, max: 2048, step: 8, whole: true },
});

const inRange =
  ({ min, max, whole }: NumberRange) =>
  (v: unknown) =>
    typeof v === "number" && v >= min && v <= max && (!whole || Number.isInteger(v));
const oneOf =
  (...choices: string[]) =>
  (v: unknown) =>
    typeof v === "string" && choices.includes(v);
const isFlag = (v: unknown) => typeof v === "boolean";

/**
 * What each stored setting must be to be used: one of the dialog's choices, or a number the
 * dialog could have set. Anything else (a number far out of range is one) would break what
 * reads it, or be refused by the native side, so it gives way to the default.
 */
const USABLE: Record<keyof Settings, (v: unknown) => boolean> = {
  theme: oneOf("system", "light", "dark"),
  fontSize: inRange(NUMBER_RANGES.fontSize),
  lineHeight: inRange(NUMBER_RANGES.lineHeight),
  indentWidth: inRange(NUMBER_RANGES.indentWidth),
  wordWrap: isFlag,
  defaultView: oneOf(...DEFAULT_VIEWS),
  collapseDepth: inRange(NUMBER_RANGES.collapseDepth),
  recentLimit: inRange(NUMBER_RANGES.recentLimit),
  searchLimit: inRange(NUMBER_RANGES.searchLimit),
  queryLimitMb: inRange(NUMBER_RANGES.queryLimitMb),
  autoReload: isFlag,
};

/** The stored members that are settings, each one unusable replaced by its default. */
export function usableSettings(stored: Record<string, unknown>): Partial<Settings> {
  const out: Record<string, unknown> = {};
  for (const key of SETTING_KEYS) {
    if (key in stored) out[key] = USABLE[key](stored[key]) ? stored[key] : DEFAULT_SETTINGS[key];
  }
  return out as Partial<Settings>;
}

export interface SettingsState extends Settings {
  loaded: boolean;
  set(partial: Partial<Settings>): void;
  reset(): void;
  load(): Promise<void>;
}

/** The eleven settings of a state, in their stored order. */
export function pickSettings(state: Settings): Settings {
  const out: Record<string, unknown> = {};
  for (const key of SETTING_KEYS) out[key] = state[key];
  return out as unknown as Settings;
}

/** Sets the theme, the monospace font metrics and the lists' row heights on the page's root. */
export function applySettings(state: Settings): void {
  const root = document.documentElement;
  let theme: string = state.theme;
  if (theme === "system") {
    const dark =
      typeof window.matchMedia === "function" &&
      window.matchMedia("(prefers-color-scheme: dark)").matches;
    theme = dark ? "dark" : "light";
  }
  root.setAttribute("data-theme", theme);
  root.style.setProperty("--mono-fs", `${state.fontSize}px`);
  root.style.setProperty("--mono-lh", String(state.lineHeight));
  applyRowHeights(root, rowHeights(state));
}

/** The native size limit for a limit in MiB, as persistSettings sends it. */
export function queryLimitBytes(mb: number): number {
  return Math.max(1, mb) * 1024 * 1024;
}

// Whether a failed store of the settings has been reported since the last one that worked:
// settings that cannot be stored (a read-only folder) are said once, not at every change.
let saveFailureShown = false;

function persistSettings(state: Settings): void {
  settingsSave(pickSettings(state)).then(
    () => {
      saveFailureShown = false;
    },
    (error: unknown) => {
      if (saveFailureShown) return;
      saveFailureShown = true;
      showAlert(`Could not save settings\n\n${String(error)}`);
    },
  );
  setQueryLimit(queryLimitBytes(state.queryLimitMb)).catch(() => {});
}

export const useSettingsStore = create<SettingsState>()((set, get) => ({
  ...DEFAULT_SETTINGS,
  loaded: false,
  set(partial) {
    set(partial);
    applySettings(get());
    persistSettings(get());
  },
  reset() {
    set({ ...DEFAULT_SETTINGS });
    applySettings(get());
    persistSettings(get());
  },
  async load() {
    try {
      const stored = await settingsLoad();
      markStep("settings");
      if (stored !== null && typeof stored === "object" && !Array.isArray(stored)) {
        // Members other than the eleven settings (only a hand-edited file has them) are
        // dropped, so none can replace an action.
        set(usableSettings(stored));
      }
    } catch {
      // The defaults stay in force.
    }
    set({ loaded: true });
    applySettings(get());
    setQueryLimit(queryLimitBytes(get().queryLimitMb)).catch(() => {});
  },
}));

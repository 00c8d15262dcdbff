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

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const isCount = (min: number) => (v: unknown) => Number.isInteger(v) && (v as number) >= min;
const oneOf =
  (...choices: string[]) =>
  (v: unknown) =>
    typeof v === "string" && choices.includes(v);
const isFlag = (v: unknown) => typeof v === "boolean";

/**
 * What each setting must be for what reads it to work. A stored number outside the dialog's
 * range still counts (a font size of 40 is used as stored); a text outside the choices, a value
 * of another type, or a count its command refuses (a negative search limit) does not.
 */
const USABLE: Record<keyof Settings, (v: unknown) => boolean> = {
  theme: oneOf("system", "light", "dark"),
  fontSize: (v) => isNumber(v) && v > 0,
  lineHeight: (v) => isNumber(v) && v > 0,
  indentWidth: (v) => isNumber(v) && v >= 0,
  wordWrap: isFlag,
  defaultView: oneOf(...DEFAULT_VIEWS),
  collapseDepth: isCount(0),
  recentLimit: isCount(0),
  searchLimit: isCount(1),
  queryLimitMb: isNumber,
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

function queryLimitBytes(mb: number): number {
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

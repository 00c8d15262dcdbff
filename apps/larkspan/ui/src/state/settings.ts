// The view's settings: held here, applied to the page's root element and stored natively.
import { create } from "zustand";
import { setQueryLimit, settingsLoad, settingsSave } from "../native/commands.ts";
import type { Settings } from "../native/types.ts";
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

function persistSettings(state: Settings): void {
  settingsSave(pickSettings(state)).catch(() => {});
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
      if (stored !== null && typeof stored === "object" && !Array.isArray(stored)) {
        // Stored values are used unchecked; members other than the eleven settings (only a
        // hand-edited file has them) are dropped, so none can replace an action.
        const merged: Record<string, unknown> = {};
        for (const key of SETTING_KEYS) if (key in stored) merged[key] = stored[key];
        set(merged as Partial<Settings>);
      }
    } catch {
      // The defaults stay in force.
    }
    set({ loaded: true });
    applySettings(get());
    setQueryLimit(queryLimitBytes(get().queryLimitMb)).catch(() => {});
  },
}));

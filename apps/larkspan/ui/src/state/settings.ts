// The view's settings: held here, applied to the page's root element and stored natively.
import { create } from "zustand";
import { setQueryLimit, settingsLoad, settingsSave } from "../native/commands.ts";
import { showAlert } from "../native/alerts.ts";
import { markStep } from "../native/timeline.ts";
import type { DefaultView, DocumentFormat, Settings, Theme, ViewMode } from "../native/types.ts";
import { applyRowHeights, rowHeights } from "./rowHeights.ts";
import RULES from "./settingRules.json";

/**
 * One setting's rule, as the rules file gives it (the native side reads the same file to prepare
 * what the page will ask for at its start): its default, and the values the page keeps when they
 * are stored, the settings dialog's choices or range. A setting with neither takes a value of its
 * default's type.
 */
interface SettingRule {
  default: unknown;
  choices?: readonly string[];
  min?: number;
  max?: number;
  step?: number;
  whole?: boolean;
}

const SETTING_RULES: Readonly<Record<keyof Settings, SettingRule>> = RULES.settings;

/** The eleven settings in their stored order, each with its default. */
export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze(
  Object.fromEntries(
    Object.entries(SETTING_RULES).map(([key, rule]) => [key, rule.default]),
  ) as unknown as Settings,
);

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

const rangeOf = (key: NumberKey): NumberRange => {
  const { min = 0, max = 0, step = 1, whole = false } = SETTING_RULES[key];
  return { min, max, step, whole };
};

export const NUMBER_RANGES: Readonly<Record<NumberKey, NumberRange>> = Object.freeze({
  fontSize: rangeOf("fontSize"),
  lineHeight: rangeOf("lineHeight"),
  indentWidth: rangeOf("indentWidth"),
  collapseDepth: rangeOf("collapseDepth"),
  recentLimit: rangeOf("recentLimit"),
  searchLimit: rangeOf("searchLimit"),
  queryLimitMb: rangeOf("queryLimitMb"),
});

/** The choices of the settings held as one of a few texts, in the dialog's order. */
export const SETTING_CHOICES = Object.freeze({
  theme: (SETTING_RULES.theme.choices ?? []) as readonly Theme[],
  defaultView: (SETTING_RULES.defaultView.choices ?? []) as readonly DefaultView[],
});

/**
 * Whether the page keeps a stored value: one of the dialog's choices, or a number the dialog
 * could have set. Anything else (a number far out of range is one) would break what reads it, or
 * be refused by the native side, so it gives way to the default.
 */
function usable({ default: fallback, choices, min, max, whole }: SettingRule, v: unknown) {
  if (choices) return typeof v === "string" && choices.includes(v);
  if (min !== undefined && max !== undefined) {
    return typeof v === "number" && v >= min && v <= max && (!whole || Number.isInteger(v));
  }
  return typeof v === typeof fallback;
}

/** The stored members that are settings, each one unusable replaced by its default. */
export function usableSettings(stored: Record<string, unknown>): Partial<Settings> {
  const out: Record<string, unknown> = {};
  for (const key of SETTING_KEYS) {
    if (key in stored) {
      out[key] = usable(SETTING_RULES[key], stored[key]) ? stored[key] : DEFAULT_SETTINGS[key];
    }
  }
  return out as Partial<Settings>;
}

/**
 * The view a new tab shows first: the rules' view for a document that did not parse, else the
 * one for its format, else the setting `defaultView`.
 */
export function firstViewOf(
  format: DocumentFormat,
  parsed: boolean,
  defaultView: DefaultView,
): ViewMode {
  if (!parsed) return RULES.firstView.unparsed as ViewMode;
  const byFormat: Partial<Record<string, string>> = RULES.firstView.byFormat;
  return (byFormat[format] as ViewMode | undefined) ?? defaultView;
}

/** The depth a new tree view expands to under `collapseDepth`; null when it leaves it as it is. */
export function treeDepthOnOpen(collapseDepth: number): number | null {
  return collapseDepth > RULES.treeExpandsAbove ? collapseDepth : null;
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

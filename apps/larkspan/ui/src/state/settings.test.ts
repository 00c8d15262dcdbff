// Tests of the settings store: applying, setting and resetting, loading.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_VIEWS, type DocumentFormat, type Settings } from "../native/types.ts";
import { installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import {
  applySettings,
  DEFAULT_SETTINGS,
  firstViewOf,
  SETTING_CHOICES,
  treeDepthOnOpen,
  useSettingsStore,
} from "./settings.ts";
import CASES from "./settingRules.cases.json";
import { resetStores } from "./testStores.ts";

const root = document.documentElement;
const KEYS = [
  "theme",
  "fontSize",
  "lineHeight",
  "indentWidth",
  "wordWrap",
  "defaultView",
  "collapseDepth",
  "recentLimit",
  "searchLimit",
  "queryLimitMb",
  "autoReload",
];

function mockColourScheme(dark: boolean) {
  window.matchMedia = ((query: string) => ({
    matches: query === "(prefers-color-scheme: dark)" && dark,
  })) as unknown as typeof window.matchMedia;
}

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
});
afterEach(removeBridge);

describe("applySettings", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
  ] as const)("theme %s (system dark: %s) sets data-theme %s", (theme, dark, shown) => {
    mockColourScheme(dark);
    applySettings({ ...DEFAULT_SETTINGS, theme, fontSize: 17, lineHeight: 1.7 });
    expect(root.getAttribute("data-theme")).toBe(shown);
    expect(root.style.getPropertyValue("--mono-fs")).toBe("17px");
    expect(root.style.getPropertyValue("--mono-lh")).toBe("1.7");
  });
});

describe("set and reset", () => {
  it("store the eleven settings in order and the size limit in bytes", async () => {
    bridge = installBridge();
    useSettingsStore.getState().set({ queryLimitMb: 256, theme: "light" });
    await Promise.resolve();
    const save = bridge.calls.find((c) => c.cmd === "settings_save");
    expect(Object.keys(save?.args.value as object)).toEqual(KEYS);
    expect(save?.args.value).toMatchObject({ queryLimitMb: 256, theme: "light" });
    expect(bridge.calls.find((c) => c.cmd === "set_query_limit")?.args).toEqual({
      bytes: 268_435_456,
    });
    expect(root.getAttribute("data-theme")).toBe("light");

    useSettingsStore.getState().set({ queryLimitMb: 0 });
    expect(bridge.calls.at(-1)).toEqual({ cmd: "set_query_limit", args: { bytes: 1_048_576 } });
    useSettingsStore.getState().reset();
    expect(useSettingsStore.getState().theme).toBe("dark");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "set_query_limit", args: { bytes: 67_108_864 } });
  });
});

describe("load", () => {
  it("keeps the defaults without a stored value and sends the default limit", async () => {
    bridge = installBridge(() => null);
    await useSettingsStore.getState().load();
    expect(useSettingsStore.getState()).toMatchObject({ ...DEFAULT_SETTINGS, loaded: true });
    expect(bridge.commands()).toEqual(["settings_load", "set_query_limit"]);
    expect(bridge.calls[1].args).toEqual({ bytes: 67_108_864 });
  });

  it("merges stored values and drops members that are not settings", async () => {
    bridge = installBridge((cmd) =>
      cmd === "settings_load" ? { fontSize: 20, queryLimitMb: 256, set: "x", extra: 1 } : null,
    );
    await useSettingsStore.getState().load();
    const state = useSettingsStore.getState();
    expect(state.fontSize).toBe(20);
    expect(typeof state.set).toBe("function");
    expect("extra" in state).toBe(false);
    expect(root.style.getPropertyValue("--mono-fs")).toBe("20px");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "set_query_limit", args: { bytes: 268_435_456 } });
    expect(bridge.commands()).not.toContain("settings_save");
  });

  it("puts the default in place of each stored value of the wrong type or choice", async () => {
    const stored = {
      theme: 42,
      fontSize: "13",
      lineHeight: -1,
      indentWidth: null,
      wordWrap: "yes",
      defaultView: "nonsense",
      collapseDepth: 2.5,
      recentLimit: Number.NaN,
      searchLimit: -5,
      queryLimitMb: "many",
      autoReload: 1,
    };
    bridge = installBridge((cmd) => (cmd === "settings_load" ? stored : null));
    await useSettingsStore.getState().load();
    expect(useSettingsStore.getState()).toMatchObject(DEFAULT_SETTINGS);
    expect(root.getAttribute("data-theme")).toBe("dark");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "set_query_limit", args: { bytes: 67_108_864 } });
  });

  // Every number the dialog can set is kept, its ends included; any other falls back.
  it.each([
    ["searchLimit", "many", 1000],
    ["searchLimit", 0, 1000],
    ["searchLimit", 100, 100],
    ["searchLimit", 20_000, 20_000],
    ["searchLimit", 1e300, 1000],
    ["searchLimit", 150.5, 1000],
    ["theme", "system", "system"],
    ["defaultView", "raw", "raw"],
    ["fontSize", 1e6, 13],
    ["fontSize", 5e-324, 13],
    ["fontSize", Number.POSITIVE_INFINITY, 13],
    ["fontSize", 10, 10],
    ["fontSize", 12.5, 12.5],
    ["fontSize", 22, 22],
    ["lineHeight", 0, 1.5],
    ["lineHeight", 2.3, 1.5],
    ["lineHeight", 1.1, 1.1],
    ["lineHeight", 2.2, 2.2],
    ["indentWidth", 7, 14],
    ["indentWidth", 1e9, 14],
    ["indentWidth", 32, 32],
    ["collapseDepth", 0, 2],
    ["collapseDepth", 13, 2],
    ["collapseDepth", 2.5, 2],
    ["collapseDepth", 12, 12],
    ["recentLimit", 4, 30],
    ["recentLimit", 1e300, 30],
    ["recentLimit", 100, 100],
    ["queryLimitMb", 0.5, 64],
    ["queryLimitMb", 4096, 64],
    ["queryLimitMb", 8.5, 64],
    ["queryLimitMb", Number.NEGATIVE_INFINITY, 64],
    ["queryLimitMb", 8, 8],
    ["queryLimitMb", 2048, 2048],
  ])("stored %s %j becomes %j", async (key, value, expected) => {
    bridge = installBridge((cmd) => (cmd === "settings_load" ? { [key]: value } : null));
    await useSettingsStore.getState().load();
    expect(useSettingsStore.getState()[key as keyof Settings]).toBe(expected);
  });

  it("sends the native side a whole number of bytes whatever limit was stored", async () => {
    for (const queryLimitMb of [1e300, 0.1, 8.000001]) {
      bridge = installBridge((cmd) => (cmd === "settings_load" ? { queryLimitMb } : null));
      await useSettingsStore.getState().load();
      const bytes = bridge.calls.at(-1)?.args.bytes;
      expect(Number.isSafeInteger(bytes), `${queryLimitMb} MB sent ${bytes}`).toBe(true);
    }
  });

  it("keeps the defaults when the call fails", async () => {
    bridge = installBridge(() => {
      throw new Error("unreadable");
    });
    await useSettingsStore.getState().load();
    expect(useSettingsStore.getState()).toMatchObject({ ...DEFAULT_SETTINGS, loaded: true });
  });
});

describe("a store that cannot be written", () => {
  it("is reported once through the message box, and again only after a store worked", async () => {
    let failing = false;
    bridge = installBridge((cmd) => {
      if (cmd === "settings_save" && failing) {
        throw new Error("cannot write settings.json: Read-only file system (os error 30)");
      }
      return null;
    });
    const { set } = useSettingsStore.getState();
    const alerts = () => bridge.calls.filter((c) => c.cmd === "shell:dialog.message");
    // The native side answers in order; here each answer is awaited before the next store.
    const answered = () => new Promise((resolve) => setTimeout(resolve, 0));
    set({ fontSize: 14 });
    await answered();
    failing = true;
    for (const fontSize of [15, 16, 17]) {
      set({ fontSize });
      await vi.waitFor(() => expect(alerts()).toHaveLength(1));
    }
    expect(alerts()[0].args.message).toBe(
      "Could not save settings\n\ncannot write settings.json: Read-only file system (os error 30)",
    );
    expect(bridge.commands().filter((c) => c === "settings_save")).toHaveLength(4);
    failing = false;
    set({ fontSize: 18 });
    await answered();
    failing = true;
    set({ fontSize: 19 });
    await vi.waitFor(() => expect(alerts()).toHaveLength(2));
  });
});

// The native side prepares the first tree of a start by the same rules file, and its tests read
// these same cases: both halves must reach the same view and depth from the same stored text.
describe("the rules shared with the native side", () => {
  /** The settings the page holds after loading the stored text (none: no settings file). */
  async function loaded(text: string | null) {
    let stored: unknown = null;
    try {
      stored = text === null ? null : JSON.parse(text);
    } catch {
      // A file that does not parse loads as none.
    }
    bridge = installBridge((cmd) => (cmd === "settings_load" ? stored : null));
    await useSettingsStore.getState().load();
    return useSettingsStore.getState();
  }

  it.each(CASES.firstTreeDepth)(
    "stored $stored: the first tree asks for depth $depth",
    async (c) => {
      const s = await loaded(c.stored);
      const view = firstViewOf("json", true, s.defaultView);
      expect(view === "tree" ? treeDepthOnOpen(s.collapseDepth) : null).toBe(c.depth);
    },
  );

  it.each(CASES.firstView)("stored $stored: $format (parsed $parsed) opens in $view", async (c) => {
    const s = await loaded(c.stored);
    expect(firstViewOf(c.format as DocumentFormat, c.parsed, s.defaultView)).toBe(c.view);
  });

  it("offers the views that can be the default, as the view list marks them", () => {
    expect(SETTING_CHOICES.defaultView).toEqual(DEFAULT_VIEWS);
  });
});

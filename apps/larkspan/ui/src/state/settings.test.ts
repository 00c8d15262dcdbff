// Tests of the settings store: applying, setting and resetting, loading.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { applySettings, DEFAULT_SETTINGS, useSettingsStore } from "./settings.ts";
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

  it("merges stored values unchecked and drops members that are not settings", async () => {
    bridge = installBridge((cmd) =>
      cmd === "settings_load" ? { fontSize: 40, queryLimitMb: 256, set: "x", extra: 1 } : null,
    );
    await useSettingsStore.getState().load();
    const state = useSettingsStore.getState();
    expect(state.fontSize).toBe(40);
    expect(typeof state.set).toBe("function");
    expect("extra" in state).toBe(false);
    expect(root.style.getPropertyValue("--mono-fs")).toBe("40px");
    expect(bridge.calls.at(-1)).toEqual({ cmd: "set_query_limit", args: { bytes: 268_435_456 } });
    expect(bridge.commands()).not.toContain("settings_save");
  });

  it("keeps the defaults when the call fails", async () => {
    bridge = installBridge(() => {
      throw new Error("unreadable");
    });
    await useSettingsStore.getState().load();
    expect(useSettingsStore.getState()).toMatchObject({ ...DEFAULT_SETTINGS, loaded: true });
  });
});

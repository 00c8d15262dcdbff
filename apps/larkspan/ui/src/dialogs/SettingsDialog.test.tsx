// The settings dialog's tests.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { DEFAULT_SETTINGS, useSettingsStore } from "../state/settings.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { clampFieldValue } from "./numberField.ts";
import { SettingsDialog } from "./SettingsDialog.tsx";

const settings = () => useSettingsStore.getState();

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  bridge = installBridge((cmd) => (cmd === "recent_clear" ? [] : null));
});
afterEach(removeBridge);

describe("SettingsDialog", () => {
  it.each([
    ["Font size (px)", "", "fontSize", 10],
    ["Font size (px)", "30", "fontSize", 22],
    ["Font size (px)", "16", "fontSize", 16],
    ["Line height", "1.55", "lineHeight", 1.55],
    ["Query / Diff memory (MB)", "100", "queryLimitMb", 100],
    ["Search results limit", "5", "searchLimit", 100],
    ["Recent files limit", "1e3", "recentLimit", 100],
  ] as const)("%s given %j stores %s = %d", (label, text, key, value) => {
    render(<SettingsDialog onClose={() => {}} />);
    fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
    expect(settings()[key]).toBe(value);
    const saved = bridge.calls.filter((c) => c.cmd === "settings_save").at(-1);
    expect(saved?.args.value).toMatchObject({ [key]: value });
  });

  it("shows the stored value once the field is left", () => {
    render(<SettingsDialog onClose={() => {}} />);
    const field = screen.getByLabelText("Indent width (px)");
    fireEvent.change(field, { target: { value: "99" } });
    expect(field).toHaveValue(99);
    expect(settings().indentWidth).toBe(32);
    fireEvent.blur(field);
    expect(field).toHaveValue(32);
  });

  it.each([
    ["Infinity", false, null],
    ["-Infinity", false, null],
    ["abc", false, null],
    ["", false, 8],
    ["  12 ", false, 12],
    ["12.5", false, 12.5],
    ["12.5", true, 13],
    ["12.4", true, 12],
    ["1e300", true, 32],
  ])("a field text %j (whole numbers only: %s) converts to %s", (text, whole, value) => {
    expect(clampFieldValue(text, 8, 32, whole)).toBe(value);
  });

  it("stores only whole numbers from the fields of counts", () => {
    render(<SettingsDialog onClose={() => {}} />);
    fireEvent.change(screen.getByLabelText("Search results limit"), {
      target: { value: "150.5" },
    });
    fireEvent.change(screen.getByLabelText("Query / Diff memory (MB)"), {
      target: { value: "8.25" },
    });
    fireEvent.change(screen.getByLabelText("Line height"), { target: { value: "1.55" } });
    expect(settings()).toMatchObject({ searchLimit: 151, queryLimitMb: 8, lineHeight: 1.55 });
  });

  it("switches choices and boxes at once, resets, and clears the local history", async () => {
    useWorkspaceStore.setState({
      recent: [{ path: "/a.json", name: "a.json", pinned: false, opened_at: 1 }],
    });
    useWorkspaceStore.getState().pushQuery(1, "$.a");
    const user = userEvent.setup();
    render(<SettingsDialog onClose={() => {}} />);
    await user.click(screen.getByRole("button", { name: "Light" }));
    await user.click(screen.getByRole("button", { name: "Raw" }));
    await user.click(screen.getByLabelText("Auto-reload new tabs"));
    expect(settings()).toMatchObject({ theme: "light", defaultView: "raw", autoReload: true });
    expect(screen.getByRole("button", { name: "Light" })).toHaveClass("active");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");

    await user.click(screen.getByRole("button", { name: "Reset to defaults" }));
    expect(settings()).toMatchObject(DEFAULT_SETTINGS);
    expect(screen.getByRole("button", { name: "Dark" })).toHaveClass("active");

    await user.click(screen.getByRole("button", { name: "Clear local history" }));
    await waitFor(() => expect(useWorkspaceStore.getState().recent).toEqual([]));
    expect(useWorkspaceStore.getState().queryHistory.size).toBe(0);
    expect(screen.getByRole("dialog", { name: "Settings" })).toBeInTheDocument();
  });

  it("clears the query history even when the recent list cannot be cleared", async () => {
    bridge = installBridge(() => {
      throw new Error("read-only");
    });
    const recent = [{ path: "/a.json", name: "a.json", pinned: false, opened_at: 1 }];
    useWorkspaceStore.setState({ recent });
    useWorkspaceStore.getState().pushQuery(1, "$.a");
    render(<SettingsDialog onClose={() => {}} />);
    await userEvent.setup().click(screen.getByRole("button", { name: "Clear local history" }));
    await waitFor(() => expect(useWorkspaceStore.getState().queryHistory.size).toBe(0));
    expect(useWorkspaceStore.getState().recent).toBe(recent);
  });
});

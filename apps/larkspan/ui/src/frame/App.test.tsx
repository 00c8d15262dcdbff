// The frame's tests: what the page shows at start, and the tab strip over open documents.
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  docInfo,
  installBridge,
  installPageData,
  removeBridge,
  type FakeBridge,
} from "../native/testBridge.ts";
import { useSettingsStore } from "../state/settings.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { AUTOSAVE_DELAY_MS } from "../state/session.ts";
import { App } from "./App.tsx";
import { startWorkspaceAhead } from "./startup.ts";

// The views inside a tab have tests of their own; here they stay empty, noting the tabs whose
// view was built.
const built = vi.hoisted(() => [] as number[]);
vi.mock("./MainView.tsx", async () => {
  const { useEffect } = await import("react");
  return {
    MainView: ({ tab }: { tab: { docId: number } }) => {
      useEffect(() => void built.push(tab.docId), [tab.docId]);
      return null;
    },
  };
});

const ws = () => useWorkspaceStore.getState();

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  built.length = 0;
});
afterEach(() => {
  removeBridge();
  vi.restoreAllMocks();
});

function nativeSide(stored: { settings?: unknown; session?: unknown } = {}) {
  let next = 0;
  return (cmd: string, args: Record<string, unknown>) => {
    switch (cmd) {
      case "settings_load":
        return stored.settings ?? null;
      case "session_load":
        return stored.session ?? null;
      case "recent_list":
      case "recent_add":
        return [];
      case "open_document":
        return docInfo(next++, args.path as string);
      default:
        return null;
    }
  };
}

// What every start asks for, in order, before it reopens the first stored file.
const START = ["settings_load", "recent_list", "session_load", "set_query_limit"];

describe("the start of the page", () => {
  it("asks for settings, recent files and session, then reopens the files in order", async () => {
    bridge = installBridge(
      nativeSide({
        settings: { queryLimitMb: 256, defaultView: "raw" },
        session: { paths: ["/a.json", "/b.json"], active: "/a.json" },
      }),
    );
    void useSettingsStore.getState().load();
    render(<App />);
    await waitFor(() => expect(ws().activeTab()?.path).toBe("/a.json"));
    await waitFor(() => expect(bridge.commands()).toContain("set_query_limit"));
    expect(bridge.commands()).toEqual([
      ...START,
      "open_document",
      "open_document",
      "recent_add",
      "recent_add",
    ]);
    expect(bridge.calls.find((c) => c.cmd === "set_query_limit")?.args).toEqual({
      bytes: 268_435_456,
    });
    // The stored settings were in before the first restored tab was built.
    expect(ws().tabs.map((t) => t.viewMode)).toEqual(["raw", "raw"]);
  });

  it("takes over a start made before it was drawn, asking for nothing twice", async () => {
    bridge = installBridge(nativeSide({ session: { paths: ["/a.json"], active: "/a.json" } }));
    void useSettingsStore.getState().load();
    startWorkspaceAhead();
    const { unmount } = render(<App />);
    await waitFor(() => expect(bridge.commands()).toContain("recent_add"));
    expect(bridge.commands()).toEqual([...START, "open_document", "recent_add"]);
    // The autosave of the start ahead ends with the frame: a change after it stores nothing.
    unmount();
    ws().openTab(docInfo(7, "/b.json"));
    await new Promise((r) => setTimeout(r, AUTOSAVE_DELAY_MS + 50));
    expect(bridge.commands()).not.toContain("session_save");
  });

  it("builds the restored tabs before the first drawing when the start was answered ahead", async () => {
    const native = nativeSide();
    // Native replies take a while; those given ahead do not.
    bridge = installBridge(
      (cmd, args) => new Promise((r) => setTimeout(() => r(native(cmd, args)), 20)),
    );
    // The second file was not ready when the page's data was made: the page opens it itself.
    installPageData([
      { cmd: "settings_load", args: {}, value: { defaultView: "raw" } },
      { cmd: "recent_list", args: {}, value: [] },
      {
        cmd: "session_load",
        args: {},
        value: { paths: ["/a.json", "/b.json"], active: "/a.json" },
      },
      { cmd: "open_document", args: { path: "/a.json" }, value: docInfo(0, "/a.json") },
    ]);
    void useSettingsStore.getState().load();
    startWorkspaceAhead();
    // The page's script ends before the frame is first drawn.
    await new Promise((r) => setTimeout(r, 0));
    expect(ws().tabs.map((t) => [t.path, t.viewMode])).toEqual([["/a.json", "raw"]]);
    render(<App />);
    expect(screen.getByRole("tab", { name: /a\.json/ })).toHaveAttribute("aria-selected", "true");
    await waitFor(() => expect(ws().tabs).toHaveLength(2));
    await waitFor(() => expect(ws().activeTab()?.path).toBe("/a.json"));
    await waitFor(() =>
      expect(bridge.commands()).toEqual([
        "set_query_limit",
        "open_document",
        "recent_add",
        "recent_add",
      ]),
    );
  });

  it("draws a restored session of many files once, building only the stored tab's view", async () => {
    const paths = Array.from({ length: 24 }, (_, k) => `/d/${k}.json`);
    bridge = installBridge(nativeSide({ session: { paths, active: paths[15] } }));
    let commits = 0;
    render(
      <Profiler id="app" onRender={() => ++commits}>
        <App />
      </Profiler>,
    );
    await waitFor(() =>
      expect(bridge.commands().filter((c) => c === "recent_add")).toHaveLength(24),
    );
    const strip = screen.getByRole("tablist", { name: "Open documents" });
    const tabs = within(strip).getAllByRole("tab");
    expect(tabs.map((t) => t.title)).toEqual(paths);
    expect(
      tabs.filter((t) => t.getAttribute("aria-selected") === "true").map((t) => t.title),
    ).toEqual([paths[15]]);
    // The stored tab's file opened first, as document 0.
    expect(built).toEqual([0]);
    // The first drawing, the recent files, the stored tab, then all of them: not one per file.
    expect(commits).toBeLessThanOrEqual(4);
  });

  it("shows the empty screen without tabs and the frame rows in order", () => {
    bridge = installBridge(nativeSide());
    const { container } = render(<App />);
    expect(screen.getByText("Larkspan", { selector: ".drop-title" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Search" })).toBeDisabled();
    expect(container.querySelector(".statusbar")).toHaveTextContent(/^Ready$/);
    const rows = Array.from(container.querySelector(".app")?.children ?? [], (el) => el.className);
    expect(rows).toEqual(["toolbar", "tabs", "main", "statusbar"]);
  });
});

describe("the frame with tabs", () => {
  it("draws tabs, the view bar of the format and the status bar of the active tab", async () => {
    bridge = installBridge(nativeSide());
    render(<App />);
    ws().openTab({ ...docInfo(1, "/d/a.json", { parseError: true, size: 1280 }) });
    ws().openTab(docInfo(2, "/d/b.jsonl", { format: "jsonl" }));
    ws().openTab(docInfo(3, "pasted-1.json"), "[1]");
    const user = userEvent.setup();

    const tabs = await screen.findAllByRole("tab", { name: /json/ });
    expect(tabs.map((t) => t.getAttribute("title"))).toEqual([
      "/d/a.json",
      "/d/b.jsonl",
      "pasted-1.json",
    ]);
    expect(screen.getAllByRole("img", { name: "watching" })).toHaveLength(2);
    expect(screen.getByRole("button", { name: "Edit content" })).toBeInTheDocument();

    await user.click(screen.getByText("b.jsonl"));
    const modes = screen.getByRole("tablist", { name: "View mode" });
    expect(Array.from(modes.children, (b) => b.textContent)).toEqual(["Records", "Raw", "Diff"]);
    expect(screen.queryByRole("button", { name: "Save as…" })).not.toBeInTheDocument();
    expect(document.querySelector(".statusbar")?.textContent).not.toMatch(/nodes/);

    await user.click(screen.getByText("a.json"));
    const status = document.querySelector(".statusbar");
    expect(status).toHaveTextContent("JSON1.3 KBUTF-81 linesParse error at line 2:5/d/a.json");
    expect(screen.getByRole("tab", { name: "Raw" })).toHaveAttribute("aria-selected", "true");

    // Closing a tab that is not active leaves the active one.
    await user.click(screen.getByRole("button", { name: "Close b.jsonl" }));
    expect(ws().tabs.map((t) => t.docId)).toEqual([1, 3]);
    expect(ws().activeId).toBe(1);
  });

  it("shows the change mark and the banner, which reloads, dismisses and switches auto-reload", async () => {
    bridge = installBridge((cmd, args) =>
      cmd === "reload_document" ? docInfo(args.id as number, "/a.json", { size: 2048 }) : [],
    );
    render(<App />);
    ws().openTab(docInfo(1, "/a.json"));
    const user = userEvent.setup();

    bridge.emit("document-changed", 1);
    bridge.emit("document-changed", 9); // no tab: ignored
    expect(await screen.findByTitle("Changed on disk")).toBeInTheDocument();
    expect(screen.getByText("This file changed on disk.")).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByTitle("Changed on disk")).not.toBeInTheDocument();
    expect(bridge.commands()).not.toContain("reload_document");

    bridge.emit("document-changed", 1);
    await user.click(await screen.findByRole("checkbox", { name: "Auto-reload" }));
    expect(ws().tabs[0].autoReload).toBe(true);
    await user.click(screen.getByRole("button", { name: "Reload" }));
    await waitFor(() => expect(ws().tabs[0].rev).toBe(1));
    expect(screen.queryByText("This file changed on disk.")).not.toBeInTheDocument();

    bridge.emit("document-changed", 1);
    await waitFor(() => expect(ws().tabs[0].rev).toBe(2));
    expect(ws().tabs[0].modifiedOnDisk).toBe(false);
  });

  it("the theme button moves system and light to dark, and dark to light", async () => {
    bridge = installBridge(nativeSide());
    render(<App />);
    const user = userEvent.setup();
    const button = screen.getByRole("button", { name: "Toggle theme" });
    for (const [from, to] of [
      ["system", "dark"],
      ["dark", "light"],
      ["light", "dark"],
    ]) {
      useSettingsStore.setState({ theme: from as "system" });
      await user.click(button);
      expect(useSettingsStore.getState().theme).toBe(to);
    }
  });
});

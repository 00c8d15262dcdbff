// The paste dialog's tests, for a new tab and for editing a pasted one.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { PasteDialog } from "./PasteDialog.tsx";

const ws = () => useWorkspaceStore.getState();

// What the shell's clipboard read answers: the text, null for a clipboard without text, or a
// failure.
let clipboard: string | null | Error = "";
const clipboardHolds = (held: string | null | Error) => (clipboard = held);
const clipboardReads = () => bridge.calls.filter((c) => c.cmd === "shell:clipboard.read_text");

let bridge: FakeBridge;
let next = 10;
beforeEach(() => {
  resetStores();
  clipboardHolds("");
  bridge = installBridge((cmd, args) => {
    if (cmd === "shell:clipboard.read_text") {
      if (clipboard instanceof Error) throw clipboard;
      return clipboard;
    }
    if (cmd === "open_text") return docInfo(next++, args.name as string);
    if (cmd === "update_text") return docInfo(args.id as number, "pasted-1.json", { size: 77 });
    return null;
  });
});
afterEach(() => {
  removeBridge();
  vi.restoreAllMocks();
});

const area = () => screen.getByPlaceholderText("Paste or type JSON / JSONL here…");

describe("PasteDialog for a new tab", () => {
  it.each([
    ["  [1, 2]", "  [1, 2]"],
    ['\n{"a": 1}\n', '\n{"a": 1}\n'],
    ["word", ""],
    ["", ""],
    [null, ""],
    [new Error("refused"), ""],
  ])("with %j on the clipboard starts with %j", async (clip, shown) => {
    clipboardHolds(clip);
    render(<PasteDialog />);
    expect(screen.getByRole("dialog", { name: "New tab from JSON" })).toBeInTheDocument();
    expect(area()).toHaveFocus();
    // The shell reads the clipboard, once, when the dialog opens.
    expect(clipboardReads()).toHaveLength(1);
    if (shown) await waitFor(() => expect(area()).toHaveValue(shown));
    else {
      await Promise.resolve();
      expect(area()).toHaveValue("");
    }
  });

  it("opens under the running name on Ctrl+Enter and closes at once", async () => {
    useWorkspaceStore.setState({ pasteOpen: true });
    render(<PasteDialog />);
    const open = screen.getByRole("button", { name: "Open in tab" });
    expect(open).toBeDisabled();
    fireEvent.change(area(), { target: { value: " [1] " } });
    expect(open).toBeEnabled();
    expect(open).toHaveClass("primary");
    fireEvent.keyDown(area(), { key: "Enter", ctrlKey: true });
    expect(ws().pasteOpen).toBe(false);
    await waitFor(() => expect(ws().tabs).toHaveLength(1));
    const call = bridge.calls.find((c) => c.cmd === "open_text");
    expect(call?.args.text).toBe(" [1] ");
    expect(call?.args.name).toMatch(/^pasted-\d+\.json$/);
    expect(ws().tabs[0]).toMatchObject({ scratch: true, scratchText: " [1] " });
  });

  it("takes the typed name, trimmed", async () => {
    render(<PasteDialog />);
    await userEvent.setup().type(screen.getByPlaceholderText(/^Name/), "  log.jsonl ");
    fireEvent.change(area(), { target: { value: "{}" } });
    fireEvent.click(screen.getByRole("button", { name: "Open in tab" }));
    await waitFor(() => expect(ws().tabs).toHaveLength(1));
    expect(bridge.calls.find((c) => c.cmd === "open_text")?.args.name).toBe("log.jsonl");
  });

  it("warns above 2,000,000 characters and makes saving the primary choice", () => {
    render(<PasteDialog />);
    fireEvent.change(area(), { target: { value: "x".repeat(2_000_000) } });
    expect(document.querySelector(".paste-warning")).toBeNull();
    fireEvent.change(area(), { target: { value: "x".repeat(2_000_001) } });
    expect(document.querySelector(".paste-warning")?.textContent).toBe(
      "This is a large amount of text (2.0 M chars). Keeping it in the in-app editor is heavy " +
        "for the UI — save it to a file and it will reopen memory-mapped, with no editor load.",
    );
    expect(screen.getByRole("button", { name: "Save to file…" })).toHaveClass("primary");
    expect(screen.getByRole("button", { name: "Open in tab" })).not.toHaveClass("primary");
  });
});

describe("PasteDialog editing a pasted tab", () => {
  beforeEach(() => {
    ws().openTab(docInfo(1, "pasted-1.json"), "[1]");
    ws().togglePaste(true, 1);
  });

  it("starts from the tab's text, applies the edit and closes", async () => {
    clipboardHolds("[9]"); // not read in edit mode
    render(<PasteDialog />);
    expect(clipboardReads()).toHaveLength(0);
    expect(screen.getByRole("dialog", { name: "Edit JSON" })).toHaveTextContent(
      "Edit pasted-1.json",
    );
    expect(screen.queryByPlaceholderText(/^Name/)).not.toBeInTheDocument();
    expect(area()).toHaveValue("[1]");
    fireEvent.change(area(), { target: { value: "[1, 2]" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    await waitFor(() => expect(ws().pasteOpen).toBe(false));
    expect(ws().tabs[0]).toMatchObject({ scratchText: "[1, 2]", rev: 1 });
    expect(ws().tabs[0].metadata.size_bytes).toBe(77);
    expect(ws().pasteEditId).toBeNull();
  });

  it("keeps the dialog and the text when the update fails", async () => {
    bridge = installBridge((cmd) => {
      if (cmd === "update_text") throw new Error("too large");
      return null;
    });
    render(<PasteDialog />);
    fireEvent.change(area(), { target: { value: "[2]" } });
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    await waitFor(() =>
      expect(bridge.calls.find((c) => c.cmd === "shell:dialog.message")?.args.message).toBe(
        "Could not update document\n\ntoo large",
      ),
    );
    expect(ws().pasteOpen).toBe(true);
    expect(area()).toHaveValue("[2]");
    expect(ws().tabs[0].scratchText).toBe("[1]");
  });
});

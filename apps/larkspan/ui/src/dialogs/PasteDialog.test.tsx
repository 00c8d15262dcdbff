// The paste dialog's tests, for a new tab and for editing a pasted one.
import { EditorView } from "@codemirror/view";
import { act, createEvent, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { PasteDialog } from "./PasteDialog.tsx";

const ws = () => useWorkspaceStore.getState();

// jsdom lays nothing out; the field's editor measures text ranges all the same.
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

// What the shell's clipboard read answers: the text, null for a clipboard without text, a
// failure, or a text still on its way.
let clipboard: string | null | Error | Promise<string> = "";
const clipboardHolds = (held: typeof clipboard) => (clipboard = held);
const clipboardReads = () => bridge.calls.filter((c) => c.cmd === "shell:clipboard.take_text");
// The shell hands the text over in pieces of this many characters here.
const PIECE = 4;

let bridge: FakeBridge;
let next = 10;
beforeEach(() => {
  resetStores();
  clipboardHolds("");
  let held = "";
  bridge = installBridge(async (cmd, args) => {
    if (cmd === "shell:clipboard.take_text") {
      if (clipboard instanceof Error) throw clipboard;
      const text = await clipboard;
      if (text === null) return null;
      held = text;
      return { take: 1, pieces: Math.ceil(text.length / PIECE), bytes: text.length };
    }
    if (cmd === "shell:clipboard.text_piece") {
      const at = (args.index as number) * PIECE;
      return held.slice(at, at + PIECE);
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

const area = () => screen.getByRole("textbox", { name: "Paste or type JSON / JSONL here…" });
/** The field's whole text, and where its selection lies. */
const editor = () => EditorView.findFromDOM(area().closest(".paste-area") as HTMLElement)!;
const fieldText = () => editor().state.doc.toString();
const selection = () => {
  const { from, to } = editor().state.selection.main;
  return [from, to];
};
/** Replaces the field's text as typing it over a selected whole would. */
const typeOver = (text: string) =>
  act(() => {
    const view = editor();
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: text },
      userEvent: "input.type",
    });
  });
/** A paste of `text` from the system clipboard (Ctrl+V) into the field. */
function pasteInto(text: string) {
  const event = createEvent.paste(area());
  Object.defineProperty(event, "clipboardData", {
    value: {
      getData: (type: string) => (type === "text/plain" ? text : ""),
      types: ["text/plain"],
    },
  });
  act(() => {
    fireEvent(area(), event);
  });
}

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
    if (shown) await waitFor(() => expect(fieldText()).toBe(shown));
    else {
      await Promise.resolve();
      expect(fieldText()).toBe("");
    }
  });

  it("selects the prefilled text, so that pasting or typing replaces it", async () => {
    const clip = '{"a": 1}';
    clipboardHolds(clip);
    render(<PasteDialog />);
    await waitFor(() => expect(fieldText()).toBe(clip));
    expect(selection()).toEqual([0, clip.length]);
    expect(area()).toHaveFocus();
    // Ctrl+V out of habit: one copy, not two.
    pasteInto(clip);
    expect(fieldText()).toBe(clip);
    typeOver("[2]");
    expect(fieldText()).toBe("[2]");
  });

  it("drops a prefill that arrives after the user began to type", async () => {
    let arrive!: (text: string) => void;
    clipboardHolds(new Promise<string>((resolve) => (arrive = resolve)));
    render(<PasteDialog />);
    await waitFor(() => expect(clipboardReads()).toHaveLength(1));
    pasteInto("[1");
    typeOver("[1]");
    await act(async () => arrive("[5, 6, 7]"));
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.cmd === "shell:clipboard.text_piece")).toHaveLength(3),
    );
    await act(() => Promise.resolve());
    expect(fieldText()).toBe("[1]");
    fireEvent.click(screen.getByRole("button", { name: "Open in tab" }));
    await waitFor(() => expect(ws().tabs).toHaveLength(1));
    expect(bridge.calls.find((c) => c.cmd === "open_text")?.args.text).toBe("[1]");
  });

  it("keeps the clipboard's text exactly, in pieces and with its line ends", async () => {
    const clip = ' [\r\n  "Zoë 😀",\r\n  2\n]\r\n';
    clipboardHolds(clip);
    render(<PasteDialog />);
    await waitFor(() => expect(fieldText()).toBe(clip));
    fireEvent.keyDown(area(), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(ws().tabs).toHaveLength(1));
    expect(bridge.calls.find((c) => c.cmd === "open_text")?.args.text).toBe(clip);
  });

  it("opens under the running name on Ctrl+Enter and closes at once", async () => {
    useWorkspaceStore.setState({ pasteOpen: true });
    render(<PasteDialog />);
    const open = screen.getByRole("button", { name: "Open in tab" });
    expect(open).toBeDisabled();
    typeOver(" [1] ");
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
    typeOver("{}");
    fireEvent.click(screen.getByRole("button", { name: "Open in tab" }));
    await waitFor(() => expect(ws().tabs).toHaveLength(1));
    expect(bridge.calls.find((c) => c.cmd === "open_text")?.args.name).toBe("log.jsonl");
  });

  it("warns above 2,000,000 characters and makes saving the primary choice", () => {
    render(<PasteDialog />);
    typeOver("x".repeat(2_000_000));
    expect(document.querySelector(".paste-warning")).toBeNull();
    typeOver("x".repeat(2_000_001));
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
    expect(fieldText()).toBe("[1]");
    typeOver("[1, 2]");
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
    typeOver("[2]");
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    await waitFor(() =>
      expect(bridge.calls.find((c) => c.cmd === "shell:dialog.message")?.args.message).toBe(
        "Could not update document\n\ntoo large",
      ),
    );
    expect(ws().pasteOpen).toBe(true);
    expect(fieldText()).toBe("[2]");
    expect(ws().tabs[0].scratchText).toBe("[1]");
  });
});

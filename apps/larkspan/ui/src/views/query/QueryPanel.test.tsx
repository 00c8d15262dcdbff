// The query panel's tests.
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { choose, optionNames } from "../../controls/testDropDown.ts";
import { showAlert } from "../../native/alerts.ts";
import * as clipboard from "../../native/clipboard.ts";
import * as commands from "../../native/commands.ts";
import * as dialogs from "../../native/dialogs.ts";
import type { QueryReply, TreeRow } from "../../native/types.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { QueryPanel } from "./QueryPanel.tsx";
import { sizedElements, testTab } from "../../testing/testTab.ts";

vi.mock("../../native/commands.ts");
// Like the web view's write, it fails when the text's promise rejects.
vi.mock("../../native/clipboard.ts", () => ({
  writeClipboard: vi.fn(() => Promise.resolve()),
  writeClipboardLater: vi.fn((text: Promise<string>) => text.then(() => {})),
}));
vi.mock("../../native/dialogs.ts");
vi.mock("../../native/alerts.ts", () => ({ showAlert: vi.fn() }));

const lastCopied = async () => vi.mocked(clipboard.writeClipboardLater).mock.lastCall?.[0];

const row = (id: number, value_type: TreeRow["value_type"], preview: string, line: number) =>
  ({ id, value_type, preview, line }) as TreeRow;

const reply = (nodes: TreeRow[], count = nodes.length, truncated = false): QueryReply => ({
  nodes,
  count,
  execution_ms: 3,
  truncated,
});

const tab = testTab(7, "store.json");
sizedElements();

beforeEach(() => {
  vi.resetAllMocks();
  useWorkspaceStore.setState({ tabs: [tab], activeId: 7, queryHistory: new Map() });
});

async function runWith(text: string, result: QueryReply) {
  vi.mocked(commands.runQuery).mockResolvedValueOnce(result);
  const editor = screen.getByRole("textbox", { name: "JSONPath" });
  await userEvent.clear(editor);
  await userEvent.type(
    editor,
    text.replace(/[[{]/g, (c) => c + c),
  );
  await userEvent.click(screen.getByRole("button", { name: "Run" }));
  await screen.findByRole("button", { name: "Run" });
}

describe("QueryPanel", () => {
  it("starts on $ with the hint and runs on Ctrl+Enter", async () => {
    render(<QueryPanel tab={tab} />);
    expect(screen.getByRole("textbox", { name: "JSONPath" })).toHaveValue("$");
    expect(screen.getByText(/Enter a JSONPath and press Run/)).toHaveTextContent(
      "Enter a JSONPath and press Run (⌘/Ctrl+Enter).Examples: $ (root), $[*] (array items), " +
        "$.store.book[*].author, $..price",
    );
    expect(screen.getByRole("button", { name: "Cancel" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveAttribute(
      "title",
      "Queries run locally and return immediately",
    );
    vi.mocked(commands.runQuery).mockResolvedValueOnce(reply([row(0, "object", "{3}", 1)]));
    fireEvent.keyDown(screen.getByRole("textbox"), { key: "Enter", ctrlKey: true });
    expect(await screen.findByText("1 match · 3 ms")).toBeInTheDocument();
    expect(commands.runQuery).toHaveBeenCalledWith(7, "$", 5000);
  });

  it("lists rows with badges and reveals a row in the tree", async () => {
    render(<QueryPanel tab={tab} />);
    await runWith("$..price", reply([row(4, "number", "8.95", 12), row(9, "null", "null", 20)]));
    const hit = screen.getByRole("button", { name: /8\.95/ });
    expect(hit).toHaveAttribute("title", "Reveal in tree · line 12");
    expect(hit).toHaveTextContent("N8.95L12");
    expect(hit.querySelector(".hit-kind.value")).toHaveTextContent("N");
    expect(hit.querySelector(".hit-preview.number")).not.toBeNull();
    expect(screen.getByText("2 matches · 3 ms")).toHaveClass("query-meta");
    await userEvent.click(hit);
    const s = useWorkspaceStore.getState();
    expect(s.tabs[0].viewMode).toBe("tree");
    expect(s.treeReveal).toMatchObject({ docId: 7, nodeId: 4 });
  });

  it("shows the truncated count and the no-match hint", async () => {
    render(<QueryPanel tab={tab} />);
    await runWith("$..id", reply([row(1, "number", "1", 2)], 12000, true));
    expect(screen.getByText("12000 matches (truncated) · 3 ms")).toBeInTheDocument();
    await runWith("$.nothing", reply([]));
    expect(screen.getByText("0 matches · 3 ms")).toBeInTheDocument();
    expect(screen.getByText(/No matches for/)).toHaveTextContent(
      "No matches for $.nothing. If the root is an array, try $[*].",
    );
    expect(screen.queryByRole("button", { name: "Copy paths" })).toBeNull();
  });

  it("leaves only the error banner after a failed run", async () => {
    render(<QueryPanel tab={tab} />);
    await runWith("$.a", reply([row(1, "string", '"x"', 2)]));
    vi.mocked(commands.runQuery).mockRejectedValueOnce("invalid JSONPath: unexpected end");
    await userEvent.click(screen.getByRole("button", { name: "Run" }));
    expect(await screen.findByText("invalid JSONPath: unexpected end")).toHaveClass(
      "parse-error-banner",
    );
    expect(document.querySelector(".query-meta")).toBeNull();
    expect(document.querySelector(".search-hit")).toBeNull();
    expect(document.querySelector(".query-empty")).toBeNull();
  });

  it("refuses a document without a node table before any command", async () => {
    render(<QueryPanel tab={testTab(8, "big.jsonl", { format: "jsonl", node_count: 0 })} />);
    await userEvent.click(screen.getByRole("button", { name: "Run" }));
    expect(screen.getByText("Document has no parsed tree (open it in Raw view).")).toHaveClass(
      "parse-error-banner",
    );
    expect(commands.runQuery).not.toHaveBeenCalled();
  });

  it("keeps a history, newest first, that fills the editor without running", async () => {
    render(<QueryPanel tab={tab} />);
    expect(screen.queryByRole("combobox", { name: "History" })).toBeNull();
    await runWith("$.a", reply([]));
    await runWith("$.b", reply([]));
    await runWith("$.a", reply([]));
    const history = screen.getByRole("combobox", { name: "History" });
    expect(history).toHaveTextContent("History…");
    expect(await optionNames("History")).toEqual(["$.a", "$.b"]);
    await choose("History", "$.b");
    const editor = screen.getByRole("textbox", { name: "JSONPath" });
    expect(editor).toHaveValue("$.b");
    await waitFor(() => expect(editor).toHaveFocus());
    expect(history).toHaveTextContent("History…");
    // The same entry again still fills the editor: the drop-down never keeps a choice.
    await userEvent.type(editor, "x");
    await choose("History", "$.b");
    expect(editor).toHaveValue("$.b");
    expect(commands.runQuery).toHaveBeenCalledTimes(3);
  });

  it("copies paths and the result to the clipboard", async () => {
    render(<QueryPanel tab={tab} />);
    await runWith("$[*]", reply([row(1, "object", "{1}", 2), row(5, "object", "{1}", 3)]));
    vi.mocked(commands.getNodePath).mockImplementation(async (_, id) => ({
      path: `$[${id}]`,
      pointer: `/${id}`,
    }));
    await userEvent.click(screen.getByRole("button", { name: "Copy paths" }));
    await waitFor(async () => expect(await lastCopied()).toBe("$[1]\n$[5]"));
    // The result goes natively to the clipboard, never through the page.
    vi.mocked(commands.exportQuery).mockResolvedValueOnce(null);
    await userEvent.click(screen.getByRole("button", { name: "Copy result" }));
    expect(commands.exportQuery).toHaveBeenCalledWith(7, "$[*]", "json", { clipboard: true });

    expect(showAlert).not.toHaveBeenCalled();

    // One failed path copies nothing (the write's text rejects) and says why.
    vi.mocked(commands.getNodePath).mockRejectedValueOnce("unknown node");
    await userEvent.click(screen.getByRole("button", { name: "Copy paths" }));
    await expect(lastCopied()).rejects.toBe("unknown node");
    await waitFor(() =>
      expect(showAlert).toHaveBeenCalledWith("Could not copy paths\n\nunknown node"),
    );
    // The result of an expression edited since the run fails natively, and says so.
    vi.mocked(commands.exportQuery).mockRejectedValueOnce("invalid JSONPath: unexpected end");
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "$[*][" } });
    await userEvent.click(screen.getByRole("button", { name: "Copy result" }));
    expect(commands.exportQuery).toHaveBeenLastCalledWith(7, "$[*][", "json", { clipboard: true });
    await waitFor(() =>
      expect(showAlert).toHaveBeenLastCalledWith(
        "Could not copy result\n\ninvalid JSONPath: unexpected end",
      ),
    );
    expect(document.querySelector(".parse-error-banner")).toBeNull();
  });

  it.each([
    ["Export JSON", "json", "query-result.json", "JSON"],
    ["Export JSONL", "jsonl", "query-result.jsonl", "JSONL"],
  ])(
    "%s offers %s files and saves the editor's current text",
    async (button, fmt, name, filter) => {
      render(<QueryPanel tab={tab} />);
      await runWith("$.a", reply([row(1, "string", '"x"', 2)]));
      await userEvent.type(screen.getByRole("textbox"), "b");
      vi.mocked(commands.exportQuery).mockResolvedValue(null);
      vi.mocked(dialogs.chooseSavePath).mockResolvedValueOnce("/tmp/out");
      await userEvent.click(screen.getByRole("button", { name: button }));
      // The dialog comes first; the native side writes the file, the text never reaches the page.
      await waitFor(() =>
        expect(commands.exportQuery).toHaveBeenCalledWith(7, "$.ab", fmt, { path: "/tmp/out" }),
      );
      expect(dialogs.chooseSavePath).toHaveBeenCalledWith(name, {
        name: filter,
        extensions: [fmt],
      });

      // A cancelled dialog exports nothing and is no error; a failed write is told with its
      // path and the native error.
      vi.mocked(dialogs.chooseSavePath).mockResolvedValueOnce(null);
      await userEvent.click(screen.getByRole("button", { name: button }));
      await act(async () => {});
      expect(commands.exportQuery).toHaveBeenCalledTimes(1);
      expect(showAlert).not.toHaveBeenCalled();
      vi.mocked(dialogs.chooseSavePath).mockResolvedValueOnce("/ro/out");
      vi.mocked(commands.exportQuery).mockRejectedValueOnce(
        "could not save file: Permission denied (os error 13)",
      );
      await userEvent.click(screen.getByRole("button", { name: button }));
      await waitFor(() =>
        expect(showAlert).toHaveBeenCalledExactlyOnceWith(
          "Could not save /ro/out\n\ncould not save file: Permission denied (os error 13)",
        ),
      );
      expect(commands.saveText).not.toHaveBeenCalled();
    },
  );

  describe.each(["Export JSON", "Export JSONL"])("%s", (button) => {
    const INVALID = "invalid JSONPath: unexpected end of input at 3";
    const OVER =
      "document is 65 MB; in-memory query/diff is limited to 64 MB (raise it in Settings)";
    it.each([
      // The native side is asked about an edited expression only; a size it need not be asked.
      ["an edited expression that does not parse", 100, INVALID, 2],
      ["a document over the size limit", 65 * 1024 * 1024, OVER, 1],
    ])("refuses %s before any dialog", async (_, size, reason, runs) => {
      useSettingsStore.setState({ queryLimitMb: 64 });
      render(<QueryPanel tab={testTab(7, "store.json", { size_bytes: size })} />);
      await runWith("$.a", reply([row(1, "string", '"x"', 2)]));
      vi.mocked(commands.runQuery).mockRejectedValueOnce(INVALID);
      fireEvent.change(screen.getByRole("textbox"), { target: { value: "$.a[" } });
      await userEvent.click(screen.getByRole("button", { name: button }));
      await waitFor(() =>
        expect(showAlert).toHaveBeenCalledExactlyOnceWith(
          `Could not save query result\n\n${reason}`,
        ),
      );
      expect(commands.runQuery).toHaveBeenCalledTimes(runs);
      expect(dialogs.chooseSavePath).not.toHaveBeenCalled();
      expect(commands.exportQuery).not.toHaveBeenCalled();
      expect(document.querySelector(".parse-error-banner")).toBeNull();
    });

    it("checks an edited expression natively and the one that ran not again", async () => {
      render(<QueryPanel tab={tab} />);
      await runWith("$.a", reply([row(1, "string", '"x"', 2)]));
      vi.mocked(dialogs.chooseSavePath).mockResolvedValue(null);
      await userEvent.click(screen.getByRole("button", { name: button }));
      await waitFor(() => expect(dialogs.chooseSavePath).toHaveBeenCalledTimes(1));
      expect(commands.runQuery).toHaveBeenCalledTimes(1);
      // Edited: run once for its first row, then the dialog.
      vi.mocked(commands.runQuery).mockResolvedValueOnce(reply([row(2, "number", "1", 3)], 9));
      fireEvent.change(screen.getByRole("textbox"), { target: { value: "$.b" } });
      await userEvent.click(screen.getByRole("button", { name: button }));
      await waitFor(() => expect(dialogs.chooseSavePath).toHaveBeenCalledTimes(2));
      expect(commands.runQuery).toHaveBeenLastCalledWith(7, "$.b", 1);
      expect(showAlert).not.toHaveBeenCalled();
      // The check leaves the rows and the result line of the run.
      expect(document.querySelector(".query-meta")).toHaveTextContent("1 match");
    });
  });
});

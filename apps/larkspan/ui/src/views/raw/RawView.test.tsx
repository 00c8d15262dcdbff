import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { showAlert } from "../../native/alerts.ts";
import * as commands from "../../native/commands.ts";
import { chooseSavePath } from "../../native/dialogs.ts";
import { useSettingsStore } from "../../state/settings.ts";
import { useWorkspaceStore } from "../../state/workspace.ts";
import { sizedElements, testTab } from "../../testing/testTab.ts";
import { MAX_LINE_BYTES } from "./rawRules.ts";
import { RawView } from "./RawView.tsx";

vi.mock("../../native/commands.ts");
vi.mock("../../native/alerts.ts", () => ({ showAlert: vi.fn() }));
vi.mock("../../native/dialogs.ts", () => ({
  chooseSavePath: vi.fn(() => Promise.resolve("/tmp/out.json")),
}));

const m = vi.mocked(commands);
sizedElements(200);

// A document of `total` lines "line N"; line 3 is long and comes cut.
function serve(total: number) {
  m.getRawLines.mockImplementation(async (_id, start, count) => {
    const end = Math.min(total, start + Math.min(count, 5000));
    const lines = Array.from(
      { length: Math.max(0, end - start) },
      (_, k) => `line ${start + k + 1}`,
    );
    return {
      lines,
      start_line: start,
      total_lines: total,
      cut_bytes: lines.map((_, k) => (start + k === 2 ? 5000 : 0)),
    };
  });
}

beforeEach(() => {
  vi.clearAllMocks();
  useSettingsStore.setState({ wordWrap: false, queryLimitMb: 64 });
  useWorkspaceStore.setState({ rawGoto: null });
  m.formatDocument.mockResolvedValue(null);
});

const rowTexts = () => [...document.querySelectorAll(".raw-row")].map((r) => r.textContent);
const firstDrawn = () => Number(document.querySelector(".raw-gutter")?.textContent);
const scroller = () => document.querySelector(".raw-view > .scroll") as HTMLElement;

describe("RawView", () => {
  it("draws numbered lines with their gutter, and marks a line cut for display", async () => {
    serve(5);
    render(<RawView tab={testTab(1, "a.json")} />);
    await waitFor(() => expect(rowTexts()).toHaveLength(5));
    expect(m.getRawLines).toHaveBeenCalledWith(1, 0, 200, MAX_LINE_BYTES);
    expect(rowTexts()[0]).toBe("1line 1");
    expect(rowTexts()[2]).toBe("3line 3… 4.9 KB more");
    expect(document.querySelector(".raw-gutter")).toHaveStyle({ width: "48px" });
    expect(screen.getByRole("button", { name: "Copy pretty" })).toHaveAttribute(
      "title",
      "Copy pretty-printed JSON",
    );
  });

  it("goes to a typed line, ignoring what is not a line number", async () => {
    serve(1000);
    render(<RawView tab={testTab(1, "a.json")} />);
    await waitFor(() => expect(rowTexts().length).toBeGreaterThan(0));
    const field = screen.getByRole("textbox", { name: "Go to line" });
    for (const bad of ["0", "-4", "abc"]) {
      fireEvent.change(field, { target: { value: bad } });
      fireEvent.keyDown(field, { key: "Enter" });
      expect(scroller().scrollTop).toBe(0);
    }
    fireEvent.change(field, { target: { value: " 500" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(scroller().scrollTop).toBe(499 * 20);
    await waitFor(() => expect(firstDrawn()).toBe(500 - 30));
    fireEvent.change(field, { target: { value: "99999" } });
    fireEvent.click(screen.getByRole("button", { name: "Go" }));
    expect(scroller().scrollTop).toBe(1000 * 20 - 200);
    await waitFor(() => expect(rowTexts().at(-1)).toBe("1000line 1000"));
  });

  it("tints the parse error's line, jumps to it and offers no format actions", async () => {
    serve(300);
    const tab = {
      ...testTab(1, "bad.json"),
      parseError: { message: "x", line: 250, column: 2, byte_offset: 0 },
    };
    render(<RawView tab={tab} />);
    fireEvent.click(await screen.findByRole("button", { name: "Jump to error (L250)" }));
    await waitFor(() =>
      expect(document.querySelector(".raw-row.error")).toHaveTextContent("250line 250"),
    );
    expect(scroller().scrollTop).toBe(249 * 20 + 10 - 100);
    expect(screen.queryByRole("button", { name: "Copy pretty" })).toBeNull();
  });

  it("shows no format actions for JSON Lines", async () => {
    serve(3);
    render(<RawView tab={testTab(1, "a.jsonl", { format: "jsonl", node_count: 0 })} />);
    await waitFor(() => expect(rowTexts()).toHaveLength(3));
    expect(screen.queryByRole("button", { name: "Minify" })).toBeNull();
  });

  it("carries out a pending jump once the first page is in", async () => {
    serve(1000);
    act(() => useWorkspaceStore.setState({ rawGoto: 400 }));
    render(<RawView tab={testTab(1, "a.json")} />);
    await waitFor(() => expect(useWorkspaceStore.getState().rawGoto).toBeNull());
    expect(scroller().scrollTop).toBe(399 * 20 + 10 - 100);
  });

  it("switches wrapping for this view only", async () => {
    serve(3);
    render(<RawView tab={testTab(1, "a.json")} />);
    const wrap = screen.getByRole("button", { name: "Wrap" });
    fireEvent.click(wrap);
    expect(wrap).toHaveClass("btn", "primary");
    expect(document.querySelector(".raw")).toHaveClass("raw", "wrap");
    expect(useSettingsStore.getState().wordWrap).toBe(false);
  });

  it("copies and saves the document formatted natively, disabled while busy", async () => {
    serve(3);
    render(<RawView tab={testTab(1, "a.json")} />);
    let copied = () => {};
    m.formatDocument.mockImplementationOnce(
      () => new Promise((resolve) => (copied = () => resolve(null))),
    );
    fireEvent.click(screen.getByRole("button", { name: "Minify" }));
    expect(m.formatDocument).toHaveBeenCalledWith(1, false, { clipboard: true });
    expect(screen.getByRole("button", { name: "Copy pretty" })).toBeDisabled();
    act(() => copied());
    await waitFor(() => expect(screen.getByRole("button", { name: "Copy pretty" })).toBeEnabled());

    // The dialog comes first; the text goes straight from the native side into the file.
    fireEvent.click(screen.getByRole("button", { name: "Save…" }));
    await waitFor(() =>
      expect(m.formatDocument).toHaveBeenCalledWith(1, true, { path: "/tmp/out.json" }),
    );
    expect(chooseSavePath).toHaveBeenCalledWith("pretty.json", {
      name: "JSON",
      extensions: ["json"],
    });
    await waitFor(() => expect(screen.getByRole("button", { name: "Save…" })).toBeEnabled());
    vi.mocked(chooseSavePath).mockResolvedValueOnce(null);
    fireEvent.click(screen.getByRole("button", { name: "Save…" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Save…" })).toBeEnabled());
    const saves = () => m.formatDocument.mock.calls.filter((call) => "path" in (call[2] ?? {}));
    expect(saves()).toHaveLength(1);

    m.formatDocument.mockRejectedValueOnce("document too large");
    fireEvent.click(screen.getByRole("button", { name: "Copy pretty" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Copy pretty" })).toBeEnabled());
    // The text itself is never asked for.
    expect(m.formatDocument.mock.calls.every((call) => call[2] !== undefined)).toBe(true);
    expect(m.saveText).not.toHaveBeenCalled();
  });

  it.each([
    ["Copy pretty", "could not copy: no clipboard", "Could not copy pretty-printed JSON"],
    ["Minify", "could not copy: no clipboard", "Could not copy minified JSON"],
    [
      "Save…",
      "could not save file: Permission denied (os error 13)",
      "Could not save /tmp/out.json",
    ],
  ])("tells a failed %s with the native error", async (name, error, told) => {
    serve(3);
    render(<RawView tab={testTab(1, "a.json")} />);
    m.formatDocument.mockRejectedValueOnce(error);
    fireEvent.click(screen.getByRole("button", { name }));
    await waitFor(() => expect(showAlert).toHaveBeenCalledWith(`${told}\n\n${error}`));
    await waitFor(() => expect(screen.getByRole("button", { name })).toBeEnabled());
  });

  it("refuses to save a document over the size limit before asking for a path", async () => {
    serve(3);
    useSettingsStore.setState({ queryLimitMb: 8 });
    const { unmount } = render(
      <RawView tab={testTab(1, "a.json", { size_bytes: 20 * 1024 * 1024 - 1 })} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Save…" }));
    await waitFor(() =>
      expect(showAlert).toHaveBeenCalledWith(
        "Could not save formatted JSON\n\ndocument is 19 MB; in-memory query/diff is limited to 8 MB (raise it in Settings)",
      ),
    );
    expect(chooseSavePath).not.toHaveBeenCalled();
    expect(m.formatDocument).not.toHaveBeenCalled();
    unmount();

    // At the limit exactly, the document is saved.
    render(<RawView tab={testTab(1, "a.json", { size_bytes: 8 * 1024 * 1024 })} />);
    fireEvent.click(screen.getByRole("button", { name: "Save…" }));
    await waitFor(() =>
      expect(m.formatDocument).toHaveBeenCalledWith(1, true, { path: "/tmp/out.json" }),
    );
    expect(showAlert).toHaveBeenCalledTimes(1);
  });
});

// Tests of the quit and close-tab dialogs.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { docInfo, installBridge, removeBridge, type FakeBridge } from "../native/testBridge.ts";
import { resetStores } from "../state/testStores.ts";
import { useWorkspaceStore } from "../state/workspace.ts";
import { CloseTabDialog } from "./CloseTabDialog.tsx";
import { QuitDialog } from "./QuitDialog.tsx";

const ws = () => useWorkspaceStore.getState();

/** The save dialog answers the given paths in turn; null is a cancel. */
function nativeSide(answers: (string | null)[]) {
  return (cmd: string) => {
    if (cmd === "shell:dialog.save") return answers.shift() ?? null;
    return null;
  };
}

let bridge: FakeBridge;
beforeEach(() => {
  resetStores();
  ws().openTab(docInfo(1, "/file.json"));
  ws().openTab(docInfo(2, "one.json"), "[1]");
  ws().openTab(docInfo(3, "two.json"), "[2]");
});
afterEach(removeBridge);

const saves = () =>
  bridge.calls.filter((c) => c.cmd === "save_text").map((c) => [c.args.path, c.args.contents]);
const destroyed = () => bridge.calls.some((c) => c.cmd === "shell:window.destroy");

describe("QuitDialog", () => {
  it("asks about every pasted tab and saves them one after another, then quits", async () => {
    bridge = installBridge(nativeSide(["/out/1.json", "/out/2.json"]));
    ws().setQuitting(true);
    render(<QuitDialog />);
    expect(screen.getByRole("dialog", { name: "Quit with unsaved tabs" })).toHaveTextContent(
      "You have 2 pasted tabs that aren't saved to a file. Save them before quitting?",
    );
    await userEvent.setup().click(screen.getByRole("button", { name: "Save all…" }));
    await waitFor(() => expect(destroyed()).toBe(true));
    expect(saves()).toEqual([
      ["/out/1.json", "[1]"],
      ["/out/2.json", "[2]"],
    ]);
    const defaults = bridge.calls.filter((c) => c.cmd === "shell:dialog.save");
    expect(defaults.map((c) => c.args.defaultPath)).toEqual(["one.json", "two.json"]);
    expect(ws().tabs).toHaveLength(3); // nothing reopened or closed
  });

  it("stops at the first save that does not happen and keeps the window", async () => {
    bridge = installBridge(nativeSide(["/out/1.json", null]));
    ws().setQuitting(true);
    render(<QuitDialog />);
    await userEvent.setup().click(screen.getByRole("button", { name: "Save all…" }));
    await waitFor(() => expect(ws().quitting).toBe(false));
    expect(saves()).toEqual([["/out/1.json", "[1]"]]);
    expect(destroyed()).toBe(false);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("words one tab in the singular; quits without saving or cancels", async () => {
    bridge = installBridge(nativeSide([]));
    ws().closeTab(3);
    ws().setQuitting(true);
    const user = userEvent.setup();
    render(<QuitDialog />);
    expect(screen.getByRole("dialog")).toHaveTextContent(
      "Quit Larkspan?You have 1 pasted tab that isn't saved to a file. Save it before quitting?",
    );
    expect(screen.getByRole("button", { name: "Save…" })).toHaveClass("primary");
    await user.keyboard("{Escape}");
    expect(ws().quitting).toBe(false);
    ws().setQuitting(true);
    await user.click(await screen.findByRole("button", { name: "Quit without saving" }));
    await waitFor(() => expect(destroyed()).toBe(true));
    expect(saves()).toEqual([]);
  });
});

describe("CloseTabDialog", () => {
  it.each([
    ["Save… with a chosen path saves and closes", "Save…", ["/out/x.json"], [3]],
    ["Save… cancelled keeps the tab and the question", "Save…", [null], [2, 3]],
    ["Don't save closes", "Don't save", [], [3]],
    ["Cancel keeps the tab", "Cancel", [], [2, 3]],
  ])("%s", async (_name, choice, answers, left) => {
    bridge = installBridge(nativeSide([...answers]));
    ws().requestCloseTab(2);
    const user = userEvent.setup();
    render(<CloseTabDialog />);
    expect(screen.getByRole("dialog", { name: "Close unsaved document" })).toHaveTextContent(
      "Close one.json?This tab contains pasted JSON that isn't saved to a file. Save it before closing?",
    );
    await user.click(screen.getByRole("button", { name: choice }));
    await waitFor(() =>
      expect(
        ws()
          .tabs.filter((t) => t.scratch)
          .map((t) => t.docId),
      ).toEqual(left),
    );
    const stillAsking = choice === "Save…" && answers[0] === null;
    expect(ws().closingTab).toBe(stillAsking ? 2 : null);
    if (choice === "Save…" && answers[0]) expect(saves()).toEqual([["/out/x.json", "[1]"]]);
  });
});

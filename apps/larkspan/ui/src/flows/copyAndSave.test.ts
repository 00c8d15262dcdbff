// Tests of copying and saving: what is told when they fail, and the size limit known ahead.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { showAlert } from "../native/alerts.ts";
import { writeClipboard, writeClipboardLater } from "../native/clipboard.ts";
import { chooseSavePath } from "../native/dialogs.ts";
import { useSettingsStore } from "../state/settings.ts";
import { copyText, reportCopy, saveWithDialog, sizeLimitRefusal } from "./copyAndSave.ts";

vi.mock("../native/alerts.ts", () => ({ showAlert: vi.fn() }));
vi.mock("../native/clipboard.ts", () => ({
  writeClipboard: vi.fn(() => Promise.resolve()),
  // Like the web view's write: it waits for the text, and fails without it.
  writeClipboardLater: vi.fn((text: Promise<string>) => text.then(() => {})),
}));
vi.mock("../native/dialogs.ts", () => ({ chooseSavePath: vi.fn() }));

const MIB = 1024 * 1024;
const DENIED = "NotAllowedError: The request is not allowed";

beforeEach(() => {
  vi.clearAllMocks();
  useSettingsStore.setState({ queryLimitMb: 8 });
});

describe("sizeLimitRefusal", () => {
  it.each([
    [8, 8 * MIB, null],
    [8, 8 * MIB + 1, "document is 8 MB; in-memory query/diff is limited to 8 MB"],
    [8, 20 * MIB - 1, "document is 19 MB; in-memory query/diff is limited to 8 MB"],
    [64, 100, null],
    [64, 3000 * MIB, "document is 3000 MB; in-memory query/diff is limited to 64 MB"],
  ])("a limit of %i MB and %i bytes: %s", (queryLimitMb, size, refusal) => {
    useSettingsStore.setState({ queryLimitMb });
    expect(sizeLimitRefusal(size)).toBe(refusal && `${refusal} (raise it in Settings)`);
  });
});

describe("copies", () => {
  it.each([
    ["a text at hand the clipboard refuses", () => "x", writeClipboard, DENIED],
    [
      "a fetched text the clipboard refuses",
      () => Promise.resolve("x"),
      writeClipboardLater,
      DENIED,
    ],
    // The clipboard only learns that the text never came; the fetch's error is the reason.
    ["a fetch that fails", () => Promise.reject("unknown node"), null, "unknown node"],
  ])("%s is told", async (_, text, refusing, told) => {
    if (refusing !== null) vi.mocked(refusing).mockRejectedValueOnce(DENIED);
    await copyText("JSONPath", text());
    expect(showAlert).toHaveBeenCalledExactlyOnceWith(`Could not copy JSONPath\n\n${told}`);
  });

  it("tells nothing when the copy is made", async () => {
    await copyText("key", "k");
    await copyText("path", Promise.resolve("$.a"));
    await reportCopy("result", Promise.resolve(null));
    expect(writeClipboard).toHaveBeenCalledWith("k");
    expect(showAlert).not.toHaveBeenCalled();
  });

  it("tells a copy the native side failed to make", async () => {
    await reportCopy("result", Promise.reject("invalid JSONPath: unexpected end"));
    expect(showAlert).toHaveBeenCalledWith(
      "Could not copy result\n\ninvalid JSONPath: unexpected end",
    );
  });
});

describe("saveWithDialog", () => {
  const FILTER = { name: "JSON", extensions: ["json"] };

  it("writes into the chosen path, and a cancelled dialog writes nothing and tells nothing", async () => {
    const write = vi.fn(() => Promise.resolve(null));
    vi.mocked(chooseSavePath).mockResolvedValueOnce("/tmp/out.json").mockResolvedValueOnce(null);
    expect(await saveWithDialog("pretty.json", FILTER, write)).toBe(true);
    expect(chooseSavePath).toHaveBeenCalledWith("pretty.json", FILTER);
    expect(write).toHaveBeenCalledExactlyOnceWith("/tmp/out.json");
    expect(await saveWithDialog("pretty.json", FILTER, write)).toBe(false);
    expect(write).toHaveBeenCalledTimes(1);
    expect(showAlert).not.toHaveBeenCalled();
  });

  it.each([
    [
      "a failed write, with its path",
      () => vi.mocked(chooseSavePath).mockResolvedValueOnce("/ro/out.json"),
      "Could not save /ro/out.json\n\ncould not save file: Permission denied (os error 13)",
    ],
    [
      "a dialog that fails to show",
      () => vi.mocked(chooseSavePath).mockRejectedValueOnce("no dialog"),
      "Could not save file\n\nno dialog",
    ],
  ])("tells %s", async (_, dialog, told) => {
    dialog();
    const write = () => Promise.reject("could not save file: Permission denied (os error 13)");
    expect(await saveWithDialog("pretty.json", FILTER, write)).toBe(false);
    expect(showAlert).toHaveBeenCalledExactlyOnceWith(told);
  });
});

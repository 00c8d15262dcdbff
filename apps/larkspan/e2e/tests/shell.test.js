// The window shell as a person meets it: a window that answers while a command works, the paste
// dialog filled from a real clipboard, the editing keys in fields, bounded dialog texts and
// Ctrl+Q. The tests share one window and run in order; the last one quits.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  childrenOf,
  clickButton,
  clickOn,
  endGroup,
  fieldText,
  findWindow,
  hasTool,
  invoke,
  launch,
  pasteTab,
  saveScreenshot,
  spawnGroup,
  waitFor,
  waitGone,
  xdo,
} from "./harness.js";

const skip = hasTool("xdotool") && hasTool("xclip") ? false : "xdotool or xclip is not installed";

let app;
let driver;
const clipboardOwners = [];

before(async () => {
  app = await launch();
  driver = app.driver;
});
after(async () => {
  for (const owner of clipboardOwners) await endGroup(owner);
  await app?.close();
});

const fieldValue = (css) => fieldText(driver, css);

test("the window answers while a slow open runs; opens keep their order", async () => {
  // Ten million nodes in 20 MB: its open takes a while on any machine.
  const big = join(app.home, "big.json");
  writeFileSync(big, "[" + "0,".repeat(9_999_999) + "0]");
  const small = join(app.home, "small.json");
  writeFileSync(small, "[1]");
  await driver.executeScript(
    `const b = window.__SHELL_BRIDGE__;
     const order = (window.__order = []);
     b.invoke("open_document", { path: arguments[0] }).then(
       (info) => { window.__bigId = info.id; order.push("open"); },
       (error) => order.push("open failed: " + error));
     // A later open waits for the one before it.
     b.invoke("open_document", { path: arguments[1] }).then(
       (info) => { window.__smallId = info.id; order.push("second open"); },
       (error) => order.push("second open failed: " + error));
     // A shell operation answers on the main thread at once (here the capability's refusal); a
     // program command does not wait behind the opens.
     const shellDone = () => order.push("shell operation");
     b.invoke("shell:app.name").then(shellDone, shellDone);
     b.invoke("get_metadata", { id: 4294967295 }).then(
       () => order.push("metadata?"), () => order.push("program command"));`,
    big,
    small,
  );
  // Script calls of the driver go through the main thread: they keep answering meanwhile.
  let answeredInFlight = 0;
  await driver.wait(
    async () => {
      const order = await driver.executeScript("return window.__order");
      if (!order.includes("open")) ++answeredInFlight;
      return order.length === 4;
    },
    WAIT_MS,
    "the four calls did not all answer",
  );
  const order = await driver.executeScript("return window.__order");
  // The two answers on the main thread and the command thread may come in either order.
  assert.deepEqual(order.slice(2), ["open", "second open"]);
  assert.deepEqual([...order.slice(0, 2)].sort(), ["program command", "shell operation"]);
  assert.ok(answeredInFlight > 0, "no script call answered while the open ran");
  for (const id of await driver.executeScript("return [window.__bigId, window.__smallId]")) {
    assert.deepEqual(await invoke(driver, "close_document", { id }), { ok: true, value: null });
  }
});

test("the message dialog refuses an oversized text at once", async () => {
  const reply = await invoke(driver, "shell:dialog.message", { message: "x".repeat(5_000_000) });
  assert.deepEqual(reply, { ok: false, error: "invalid options: longer than 1048576 bytes" });
  const long = await invoke(driver, "shell:dialog.message", { message: "x".repeat(16_385) });
  assert.deepEqual(long, {
    ok: false,
    error: "invalid options: `message` is longer than 16384 bytes",
  });
});

// A desktop program offers copied text under several targets; terminals and other X programs
// may offer UTF8_STRING alone, and xclip offers only the one it is given.
const TEXT_TARGETS = ["UTF8_STRING", "text/plain;charset=utf-8"];

/** Makes `text` the X clipboard's content, owned by an xclip of the program's display. */
async function setClipboard(text, target = TEXT_TARGETS[0]) {
  const owner = spawnGroup("xclip", ["-selection", "clipboard", "-t", target, "-i"], {
    env: app.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  clipboardOwners.push(owner);
  owner.stdin.end(text);
  const read = () => {
    try {
      return execFileSync("xclip", ["-selection", "clipboard", "-t", target, "-o"], {
        env: app.env,
        encoding: "utf8",
        timeout: 5_000,
        maxBuffer: 64 << 20,
      });
    } catch {
      return null;
    }
  };
  await driver.wait(async () => read() === text, WAIT_MS, "the clipboard was not set");
}

test("the new-tab paste dialog fills itself from the clipboard", { skip }, async () => {
  const cases = [
    { clipboard: "  [1,2]", field: "  [1,2]" },
    { clipboard: '{"name":"Zoë"}', field: '{"name":"Zoë"}' },
    { clipboard: "hello [1]", field: "" },
  ];
  for (const target of TEXT_TARGETS) {
    for (const { clipboard, field } of cases) {
      const what = `${JSON.stringify(clipboard)} offered as ${target} only`;
      await setClipboard(clipboard, target);
      await clickButton(driver, "New tab", ".toolbar");
      await waitFor(driver, ".paste-modal .paste-area");
      if (field) {
        let last;
        await driver
          .wait(async () => (last = await fieldValue(".paste-area")) === field, WAIT_MS)
          .catch(() => {
            throw new Error(`with ${what} the field holds ${JSON.stringify(last)}`);
          });
        if (field.startsWith(" ")) {
          await saveScreenshot(driver, `shell-paste-prefilled-${target.replace(/\W+/g, "-")}.png`);
        }
      } else {
        // The page reads the clipboard too: the dialog's own read, started first, is over.
        const seen = await invoke(driver, "shell:clipboard.read_text");
        assert.deepEqual(seen, { ok: true, value: clipboard }, what);
        assert.equal(await fieldValue(".paste-area"), "", what);
      }
      await clickButton(driver, "Cancel", ".paste-modal");
      await waitGone(driver, ".paste-modal");
    }
  }
});

test(
  "a clipboard text of megabytes fills the dialog, which steers it to a file",
  { skip },
  async () => {
    // Handed over in pieces (the owner's incremental transfer) while the window keeps answering.
    const big = "[" + "1,".repeat(1_249_999) + "1]";
    await setClipboard(big);
    await clickButton(driver, "New tab", ".toolbar");
    await waitFor(driver, ".paste-modal .paste-area");
    // The field draws only the part of the text in view: its start, and its length in the warning.
    await waitFor(driver, ".paste-modal .paste-area .cm-line", "[1,1,1,1,");
    const warning = await waitFor(driver, ".paste-modal .paste-warning");
    assert.match(await warning.getText(), /^This is a large amount of text \(2\.5 M chars\)/);
    await clickButton(driver, "Cancel", ".paste-modal");
    await waitGone(driver, ".paste-modal");
  },
);

/** Presses `keys` (xdotool key names) in the program's window, one after another. */
async function press(...keys) {
  const id = await findWindow(app, "Larkspan");
  xdo(app, "windowfocus", "--sync", id);
  for (const key of keys) xdo(app, "key", "--clearmodifiers", key);
}

test("cut, copy, paste, select all, undo and redo work in fields", { skip }, async () => {
  await setClipboard("start");
  await clickButton(driver, "New tab", ".toolbar");
  await clickOn(driver, ".paste-modal .paste-name");
  const id = await findWindow(app, "Larkspan");
  xdo(app, "windowfocus", "--sync", id);
  xdo(app, "type", "--delay", "5", "abc");
  const expect = async (css, value, what) => {
    let last;
    await driver
      .wait(async () => (last = await fieldValue(css)) === value, WAIT_MS, what)
      .catch((err) => {
        throw new Error(`${err.message}: the field holds ${JSON.stringify(last)}`);
      });
  };
  await expect(".paste-name", "abc", "typing reached the field");
  await press("ctrl+a", "ctrl+x");
  await expect(".paste-name", "", "Ctrl+A, Ctrl+X cut the text");
  await press("ctrl+v", "ctrl+v");
  await expect(".paste-name", "abcabc", "Ctrl+V pasted it twice");
  await press("ctrl+z");
  await expect(".paste-name", "abc", "Ctrl+Z undid the second paste");
  await press("ctrl+shift+z");
  await expect(".paste-name", "abcabc", "Ctrl+Shift+Z redid it");
  await press("ctrl+z");
  await expect(".paste-name", "abc", "Ctrl+Z undid it again");
  await press("ctrl+a", "ctrl+c");
  await clickOn(driver, ".paste-modal .paste-area");
  await press("ctrl+v");
  await expect(".paste-area", "abc", "Ctrl+C copied what Ctrl+A selected");
  await clickButton(driver, "Cancel", ".paste-modal");
  await waitGone(driver, ".paste-modal");
});

test("Ctrl+Q asks about pasted text first, as closing the window does", { skip }, async () => {
  await pasteTab(driver, "[1]");
  await press("ctrl+q");
  await waitFor(driver, '[role="dialog"][aria-label="Quit with unsaved tabs"]');
  await saveScreenshot(driver, "shell-ctrl-q-question.png");
  await clickButton(driver, "Cancel", ".modal");
  await waitGone(driver, ".modal");
  assert.equal((await driver.getAllWindowHandles()).length, 1, "the window stays");

  await press("ctrl+q");
  await waitFor(driver, '[role="dialog"][aria-label="Quit with unsaved tabs"]');
  await clickOn(driver, ".modal button", "Quit without saving").catch((err) => {
    if (err?.name !== "NoSuchWindowError") throw err; // the window may go before the answer
  });
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline && childrenOf(app.driverPid).length > 0) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(childrenOf(app.driverPid), [], "the program ended");
});

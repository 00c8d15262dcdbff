// The paste dialog's text field with a real clipboard and real keys: the clipboard's JSON comes in
// selected, so the habit of pressing Ctrl+V gives one copy and typing replaces it; a clipboard
// that comes in after the user began to type leaves the typed text alone; and megabytes of text
// fill the field and open as a tab while the window keeps answering.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  clickButton,
  endGroup,
  fieldText,
  findWindow,
  hasTool,
  launch,
  saveScreenshot,
  spawnGroup,
  waitFor,
  waitGone,
  xdo,
} from "./harness.js";

const skip = hasTool("xdotool") && hasTool("xclip") ? false : "xdotool or xclip is not installed";

let app;
let driver;
const owners = [];

before(async () => {
  if (skip) return;
  app = await launch(undefined, {
    prepare(home, env) {
      env.SHELL_TRACE = "1"; // the shell's trace tells when the clipboard has been handed over
    },
  });
  driver = app.driver;
});
after(async () => {
  for (const owner of owners) await endGroup(owner);
  await app?.close();
});

/** Makes `text` the X clipboard's content, owned by an xclip of the program's display. */
async function setClipboard(text) {
  const owner = spawnGroup("xclip", ["-selection", "clipboard", "-t", "UTF8_STRING", "-i"], {
    env: app.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  owners.push(owner);
  await new Promise((resolve) => owner.stdin.end(text, () => resolve(undefined)));
  const read = () => {
    try {
      return execFileSync("xclip", ["-selection", "clipboard", "-t", "UTF8_STRING", "-o"], {
        env: app.env,
        encoding: "utf8",
        timeout: 20_000,
        maxBuffer: 64 << 20,
        stdio: ["ignore", "pipe", "ignore"],
      });
    } catch {
      return null;
    }
  };
  await driver.wait(async () => read() === text, WAIT_MS, "the clipboard was not set");
}

/** Presses `keys` (xdotool key names) in the program's window, one after another. */
async function press(...keys) {
  const id = await findWindow(app, "Larkspan");
  xdo(app, "windowfocus", "--sync", id);
  for (const key of keys) xdo(app, "key", "--clearmodifiers", key);
}

/** Types `text` into the focused field of the program's window. */
async function type(text) {
  const id = await findWindow(app, "Larkspan");
  xdo(app, "windowfocus", "--sync", id);
  xdo(app, "type", "--delay", "5", text);
}

const FIELD = ".paste-modal .paste-area";

async function waitField(value, what) {
  let last;
  await driver
    .wait(async () => (last = await fieldText(driver, FIELD)) === value, WAIT_MS, what)
    .catch((err) => {
      throw new Error(`${err.message}: the field holds ${JSON.stringify(last)}`);
    });
}

async function openDialog() {
  await clickButton(driver, "New tab", ".toolbar");
  await waitFor(driver, FIELD);
  await driver.wait(
    () =>
      driver.executeScript(
        "return document.querySelector(arguments[0])?.contains(document.activeElement)",
        FIELD,
      ),
    WAIT_MS,
    "the field took no focus",
  );
}

/** The status bar's text once the active tab is `name`. */
async function statusOf(name) {
  await driver.wait(
    async () =>
      (await driver.executeScript(
        "return document.querySelector('.tab.active .tab-name')?.textContent",
      )) === name,
    WAIT_MS,
    `no active tab ${name}`,
  );
  return driver.executeScript("return document.querySelector('.statusbar').textContent");
}

async function closeActiveTab() {
  await press("ctrl+w");
  await clickButton(driver, "Don't save", ".modal");
  await waitGone(driver, ".modal");
}

test("the empty field shows its placeholder, at the narrowest window too", { skip }, async () => {
  for (const width of [1280, 720]) {
    await driver.manage().window().setRect({ width, height: 840 });
    await openDialog();
    assert.equal(await fieldText(driver, FIELD), "");
    await waitFor(driver, `${FIELD} .cm-placeholder`, "Paste or type JSON / JSONL here…");
    const [field, dialog] = await driver.executeScript(
      `return [arguments[0], ".paste-modal"].map((css) => {
         const r = document.querySelector(css).getBoundingClientRect();
         return [Math.round(r.width), Math.round(r.height)];
       })`,
      FIELD,
    );
    assert.equal(field[1], 320, "the field is 320 pixels high");
    assert.ok(
      field[0] < dialog[0] && dialog[0] <= Math.min(720, width * 0.92) + 1,
      `${field} in ${dialog}`,
    );
    await saveScreenshot(driver, `paste-field-empty-${width}.png`);
    await clickButton(driver, "Cancel", ".paste-modal");
    await waitGone(driver, ".paste-modal");
  }
  await driver.manage().window().setRect({ width: 1280, height: 840 });
});

test(
  "Ctrl+V over the prefilled clipboard gives one copy; typing replaces it",
  { skip },
  async () => {
    const clip = '{"a": 1}';
    await setClipboard(clip);
    await openDialog();
    await waitField(clip, "the clipboard's JSON filled the field");
    await saveScreenshot(driver, "paste-field-prefilled.png");
    // Ctrl+V out of habit, then Ctrl+Enter: one key after the other, as the user presses them.
    await press("ctrl+v", "ctrl+Return");
    await waitGone(driver, ".paste-modal");
    const status = await statusOf("pasted-1.json");
    assert.match(status, /8 B/, status);
    assert.doesNotMatch(status, /Parse error/, status);
    await waitFor(driver, ".main .tree-row .tree-key", "a");
    await closeActiveTab();

    await openDialog();
    await waitField(clip, "the clipboard's JSON filled the field again");
    await type("[1,2]");
    await waitField("[1,2]", "typing replaced the prefilled text");
    // The shell's Undo and Redo keys reach the field's own history.
    await press("ctrl+z");
    await waitField(clip, "Ctrl+Z gave the prefilled text back");
    await press("ctrl+shift+z");
    await waitField("[1,2]", "Ctrl+Shift+Z typed it again");
    await press("ctrl+Return");
    await waitGone(driver, ".paste-modal");
    assert.match(await statusOf("pasted-2.json"), /5 B/);
    await closeActiveTab();
  },
);

/** How many replies to `op` the shell's trace shows so far. */
const replies = (op) =>
  app
    .stderr()
    .split("\n")
    .filter((line) => line.endsWith(` reply ${op}`)).length;

test("a clipboard that arrives after the user began to type does not land", { skip }, async () => {
  // Megabytes take a while to come over; the user types meanwhile.
  const big = "[" + "1,".repeat(3_000_000) + "1]";
  await setClipboard(big);
  const [reads, pieces] = [
    replies("shell:clipboard.read_text"),
    replies("shell:clipboard.text_piece"),
  ];
  await openDialog();
  await type("[7]");
  await waitField("[7]", "typing reached the field");
  // The whole clipboard has been handed to the page, in one reply or in its pieces of 1 MiB...
  const count = Math.ceil(big.length / (1 << 20));
  await driver.wait(
    async () =>
      replies("shell:clipboard.read_text") > reads ||
      replies("shell:clipboard.text_piece") - pieces >= count,
    WAIT_MS,
    "the clipboard was not handed over",
  );
  // ... and the page has taken it: two frames after a script call that follows it.
  await driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
  assert.equal(await fieldText(driver, FIELD), "[7]");
  assert.equal(
    await driver.executeScript("return !!document.querySelector('.paste-warning')"),
    false,
  );
  await clickButton(driver, "Cancel", ".paste-modal");
  await waitGone(driver, ".paste-modal");
});

test(
  "megabytes of clipboard fill the field and open while the window answers",
  { skip },
  async () => {
    const big = "[" + '{"id":1,"name":"Zoë"},'.repeat(250_000) + "0]";
    await setClipboard(big);
    await openDialog();
    const warning = await waitFor(driver, ".paste-modal .paste-warning");
    const chars = (big.length / 1e6).toFixed(1);
    assert.match(
      await warning.getText(),
      new RegExp(`^This is a large amount of text \\(${chars} M chars\\)`),
    );
    await waitFor(driver, `${FIELD} .cm-line`, '[{"id":1,"name":"Zoë"}');
    await saveScreenshot(driver, "paste-field-large.png");
    // Every call of the driver while the text opens answers.
    const t0 = Date.now();
    await clickButton(driver, "Open in tab", ".paste-modal");
    let longest = 0;
    for (;;) {
      const sent = Date.now();
      const rows = await driver.executeScript(
        "return document.querySelectorAll('.main .tree-row[role=\"treeitem\"]').length",
      );
      longest = Math.max(longest, Date.now() - sent);
      if (rows > 0) break;
      assert.ok(Date.now() - t0 < 4 * WAIT_MS, "the large paste opened no rows");
    }
    const status = await statusOf("pasted-3.json");
    assert.match(status, /750.?002 nodes/, status);
    assert.doesNotMatch(status, /Parse error/, status);
    console.log(`large paste: the longest script call while it opened took ${longest} ms`);
    // The tab keeps the text exactly: editing it shows it again.
    await clickButton(driver, "Edit content", ".viewbar");
    await waitFor(driver, ".paste-modal .paste-warning", `(${chars} M chars)`);
    await clickButton(driver, "Cancel", ".paste-modal");
    await waitGone(driver, ".paste-modal");
  },
);

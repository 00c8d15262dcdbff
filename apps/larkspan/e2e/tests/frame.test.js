// The frame as a person uses it in one window: opening through the dialog and by dropping,
// pasting, editing and saving, changes on disk, closing a pasted tab, the theme button, the
// shortcuts dialog and Escape. The tests share the window and run in order.
import assert from "node:assert/strict";
import { readFileSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import {
  WAIT_MS,
  answerWindow,
  clickButton,
  clickOn,
  countOf,
  dragFile,
  endGroup,
  fieldText,
  hasTool,
  shareWindow,
  visibleWindow,
  xdo,
  pasteTab,
  saveScreenshot,
  setField,
  waitFor,
  waitGone,
  E2E_APP_BIN,
  changesSettled,
} from "./harness.js";
import { tabNamesOf } from "./views.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";
const DRAG_SOURCE = process.env.LARKSPAN_E2E_DRAG_SOURCE;

let app;
let driver;
shareWindow(
  skip,
  (launched) => {
    app = launched;
    driver = launched.driver;
  },
  E2E_APP_BIN,
);

const tabNames = () => tabNamesOf(driver);
const activeName = () =>
  driver.executeScript(
    "return document.querySelector('.tab.active .tab-name')?.textContent ?? null",
  );
const statusText = () =>
  driver.executeScript("return document.querySelector('.statusbar').textContent");

// Replaces a file's contents in one step (a rename), so the watcher reports one change.
function replaceFile(path, text) {
  writeFileSync(`${path}.tmp`, text);
  renameSync(`${path}.tmp`, path);
}

const size = (text) => `${Buffer.byteLength(text)} B`;

/**
 * Presses "?" as the keyboard does, through the X server. A click on the status bar first gives
 * the web view the keyboard focus, which a closed native dialog may have left elsewhere.
 */
function typeQuestionMark({ focusPage = true } = {}) {
  const id = visibleWindow(app, "Larkspan");
  xdo(app, "windowfocus", "--sync", id);
  if (focusPage) xdo(app, "mousemove", "--window", id, "400", "828", "click", "1");
  xdo(app, "key", "question");
}

async function waitUntil(what, condition) {
  await driver.wait(async () => Boolean(await condition()), WAIT_MS, what);
}

/** The text (or another property) of the first element matching `css`. */
const textOf = (css, property = "textContent") =>
  driver.executeScript(
    "return document.querySelector(arguments[0])?.[arguments[1]]",
    css,
    property,
  );

const click = (name, scope) => clickButton(driver, name, scope);

/** Answers the open or save dialog with the path typed into its location field. */
async function chooseInDialog(title, path, answered) {
  const keys = [{ key: "ctrl+l" }, { key: "ctrl+a" }, { type: path }, { key: "Return" }];
  await answerWindow(app, title, answered, ...keys);
}

test("a file chosen in the open dialog opens in a watched tab", { skip }, async () => {
  const file = join(app.home, "alpha.json");
  writeFileSync(file, '{"a": [1, 2, 3], "b": {"c": null}}');
  await click("Open file…", ".empty");
  await chooseInDialog("Open", file, async () => (await tabNames()).includes("alpha.json"));
  assert.equal(await activeName(), "alpha.json");
  await waitFor(driver, '.tab.active [aria-label="watching"]');
  const status = await statusText();
  assert.match(status, /^JSON/);
  assert.match(status, /1 lines/);
  assert.ok(status.includes(file), status);
});

// Before the drop: under Xvfb, keys typed through the X server after the test's drag no longer
// reach the page.
test("? opens the shortcuts; one Escape closes every open dialog", { skip }, async () => {
  typeQuestionMark();
  await waitFor(driver, '[role="dialog"][aria-label="Keyboard shortcuts"]');
  await saveScreenshot(driver, "shortcuts-dialog-dark.png");
  // The headings are drawn in capitals.
  assert.deepEqual(
    await driver.executeScript(
      "return [...document.querySelectorAll('.shortcuts-heading')].map((h) => h.innerText)",
    ),
    ["GENERAL", "TREE", "QUERY"],
  );
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitGone(driver, ".overlay");

  await click("Settings", ".toolbar");
  await waitFor(driver, ".settings-modal");
  typeQuestionMark({ focusPage: false });
  await waitFor(driver, ".shortcuts-modal");
  assert.equal(await countOf(driver, ".overlay"), 2);
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitGone(driver, ".overlay");
});

test(
  "a dropped file opens; dropping an open file again activates its tab",
  {
    skip: skip || (DRAG_SOURCE ? false : "no drag source built"),
  },
  async () => {
    const file = join(app.home, "beta.jsonl");
    writeFileSync(file, '{"id": 1}\n{"id": 2}\n');
    const dragging = async () =>
      driver.executeScript("return document.querySelector('.app').classList.contains('dragover')");
    let source = await dragFile(app, DRAG_SOURCE, file, dragging);
    await waitUntil("the dropped file's tab", async () => (await activeName()) === "beta.jsonl");
    await endGroup(source);
    assert.equal(await dragging(), false);
    // A JSON Lines file opens in its records view, with no node count.
    const views = await driver.executeScript(
      "return [...document.querySelectorAll('.viewbar .seg button')].map((b) => b.textContent)",
    );
    assert.deepEqual(views, ["Records", "Raw", "Diff"]);
    assert.doesNotMatch(await statusText(), /nodes/);

    // The same file again: no second tab, and the first tab goes on hearing of changes.
    await clickOn(driver, ".tab", "alpha.json");
    await waitUntil("alpha active", async () => (await activeName()) === "alpha.json");
    source = await dragFile(app, DRAG_SOURCE, file, dragging);
    await waitUntil("beta active again", async () => (await activeName()) === "beta.jsonl");
    await endGroup(source);
    assert.deepEqual(await tabNames(), ["alpha.json", "beta.jsonl"]);
    replaceFile(file, '{"id": 1}\n{"id": 2}\n{"id": 3}\n');
    await waitFor(driver, ".tab.active .dot");
    await waitFor(driver, ".reload-banner", "This file changed on disk.");
    await changesSettled(app);
    await click("Reload", ".reload-banner");
    await waitGone(driver, ".reload-banner");
    assert.match(await statusText(), /4 lines/);
  },
);

test("a change on disk marks the tab; Dismiss, Reload and Auto-reload", { skip }, async () => {
  const file = join(app.home, "alpha.json");
  const first = readFileSync(file, "utf8");
  await clickOn(driver, ".tab", "alpha.json");
  await waitUntil("alpha active", async () => (await activeName()) === "alpha.json");

  replaceFile(file, '{"a": 2}');
  await waitFor(driver, '.tab.active .dot[title="Changed on disk"]');
  await waitFor(driver, ".reload-banner", "This file changed on disk.");
  await changesSettled(app);
  await saveScreenshot(driver, "reload-banner-dark.png");
  await click("Dismiss", ".reload-banner");
  await waitGone(driver, ".reload-banner");
  await waitGone(driver, ".tab .dot");
  assert.ok((await statusText()).includes(size(first))); // not reloaded

  const second = '{"a": 3}\n';
  replaceFile(file, second);
  await waitFor(driver, ".reload-banner");
  await changesSettled(app);
  await click("Reload", ".reload-banner");
  await waitGone(driver, ".reload-banner");
  await waitGone(driver, ".tab .dot");
  assert.ok((await statusText()).includes(size(second)));

  replaceFile(file, '{"a": 4}');
  await waitFor(driver, ".reload-banner");
  await changesSettled(app);
  await clickOn(driver, ".reload-auto input");
  await click("Dismiss", ".reload-banner");
  const last = '{"a": [4, 5, 6]}';
  replaceFile(file, last);
  await waitUntil("the auto-reload", async () => (await statusText()).includes(size(last)));
  assert.equal(await countOf(driver, ".tab .dot, .reload-banner"), 0);
});

test("pasted text opens in a tab, is edited, and saved as a watched file", { skip }, async () => {
  await pasteTab(driver, '{"pasted": true}');
  await waitUntil("the pasted tab", async () => (await activeName()) === "pasted-1.json");
  assert.equal(await countOf(driver, '.tab.active [aria-label="watching"]'), 0);

  await click("Edit content", ".viewbar");
  await waitFor(driver, '[role="dialog"][aria-label="Edit JSON"]');
  assert.equal(await textOf(".paste-modal .modal-title"), "Edit pasted-1.json");
  assert.equal(await fieldText(driver, ".paste-modal .paste-area"), '{"pasted": true}');
  await setField(driver, ".paste-area", '{"pasted": "edited"}');
  await click("Apply", ".paste-modal");
  await waitGone(driver, ".paste-modal");
  await waitUntil("the edited size", async () =>
    (await statusText()).includes(size('{"pasted": "edited"}')),
  );

  const target = join(app.home, "saved.json");
  await click("Save as…", ".viewbar");
  await chooseInDialog("Save", target, async () => (await tabNames()).includes("saved.json"));
  assert.deepEqual(await tabNames(), ["alpha.json", "beta.jsonl", "saved.json"]);
  assert.equal(await activeName(), "saved.json");
  await waitFor(driver, '.tab.active [aria-label="watching"]');
  assert.equal(readFileSync(target, "utf8"), '{"pasted": "edited"}');
});

test(
  "screenshots: three tabs, the paste and settings dialogs, in both themes",
  { skip },
  async () => {
    const theme = () => driver.executeScript("return document.documentElement.dataset.theme");
    assert.equal(await theme(), "dark");
    for (const name of ["dark", "light"]) {
      await saveScreenshot(driver, `frame-three-tabs-${name}.png`);
      await click("New tab", ".toolbar");
      await setField(driver, ".paste-area", '[\n  {"id": 1, "name": "one"}\n]');
      await saveScreenshot(driver, `paste-dialog-${name}.png`);
      await click("Cancel", ".paste-modal");
      await waitGone(driver, ".paste-modal");
      await click("Settings", ".toolbar");
      await waitFor(driver, '[role="dialog"][aria-label="Settings"]');
      await saveScreenshot(driver, `settings-dialog-${name}.png`);
      await click("Done", ".settings-modal");
      await waitGone(driver, ".settings-modal");
      // The theme button: dark goes to light, light to dark.
      await click("Toggle theme", ".toolbar");
      await waitUntil("the other theme", async () => (await theme()) !== name);
    }
    assert.equal(await theme(), "dark");
  },
);

test(
  "closing a pasted tab asks first; Cancel keeps it, Don't save closes it",
  { skip },
  async () => {
    await pasteTab(driver, "[1]");
    await waitUntil("the pasted tab", async () => (await activeName()) === "pasted-2.json");
    await click("Close pasted-2.json", ".tabs");
    await waitFor(driver, '[role="dialog"][aria-label="Close unsaved document"]');
    assert.equal(await textOf(".modal .modal-title"), "Close pasted-2.json?");
    await saveScreenshot(driver, "close-question-dark.png");
    await click("Cancel", ".modal");
    await waitGone(driver, ".modal");
    assert.ok((await tabNames()).includes("pasted-2.json"));
    // The close shortcut asks the same question.
    await driver.actions().keyDown(Key.CONTROL).sendKeys("w").keyUp(Key.CONTROL).perform();
    await waitFor(driver, '[role="dialog"][aria-label="Close unsaved document"]');
    await click("Don't save", ".modal");
    await waitGone(driver, ".modal");
    assert.ok(!(await tabNames()).includes("pasted-2.json"));
    // A file tab closes at once, and the one after it becomes active.
    await clickOn(driver, ".tab", "alpha.json");
    await click("Close alpha.json", ".tabs");
    await waitUntil("alpha closed", async () => !(await tabNames()).includes("alpha.json"));
    assert.equal(await activeName(), "beta.jsonl");
  },
);

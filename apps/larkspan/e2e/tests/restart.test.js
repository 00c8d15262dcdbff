// What outlives a window: the stored session, the settings and the recent files, across two
// launches in one HOME; and the quit question, which keeps the window until every pasted text
// is saved or given up. The tests run in order.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, test } from "node:test";
import { Key } from "selenium-webdriver";
import {
  WAIT_MS,
  answerWindow,
  childrenOf,
  clickButton,
  clickOn,
  configDir,
  countOf,
  hasTool,
  invoke,
  launch,
  makeHome,
  pasteTab,
  saveScreenshot,
  waitFor,
  waitGone,
} from "./harness.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";

const home = makeHome();
const config = configDir({ XDG_CONFIG_HOME: join(home, ".config") });
const fileA = join(home, "a.json");
const fileB = join(home, "b.json");
let app;
let driver;

after(async () => {
  await app?.close();
  rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
});

async function start() {
  app = await launch(undefined, { keepHome: home });
  driver = app.driver;
}

const tabNames = () =>
  driver.executeScript(
    "return [...document.querySelectorAll('.tab .tab-name')].map((e) => e.textContent)",
  );
const activeName = () =>
  driver.executeScript("return document.querySelector('.tab.active .tab-name')?.textContent");
const rootStyle = (what) =>
  driver.executeScript(
    "return arguments[0] === 'theme' ? document.documentElement.dataset.theme" +
      " : document.documentElement.style.getPropertyValue(arguments[0])",
    what,
  );

async function waitUntil(what, condition) {
  await driver.wait(async () => Boolean(await condition()), WAIT_MS, what);
}

/** Asks the window to close, as its title bar's button does, and waits for the program to end. */
async function closeWindowAndWaitForExit() {
  const program = childrenOf(app.driverPid);
  assert.equal(program.length, 1, "the driver runs one program");
  await invoke(driver, "shell:window.close").catch(() => {}); // the page may go first
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline && childrenOf(app.driverPid).includes(program[0])) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(childrenOf(app.driverPid), [], "the program ended");
  await app.close();
  app = undefined;
}

/** Types into the settings number field labelled `label` as a person does. */
async function typeSetting(label, text) {
  const field = await waitFor(driver, `.settings-modal input[id="${await fieldId(label)}"]`);
  await field.click();
  // Element Clear would empty the field without an input event: select all and delete instead.
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(Key.BACK_SPACE);
  await field.sendKeys(text);
}

const fieldId = (label) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.settings-row label')]" +
      ".find((l) => l.textContent === arguments[0]).htmlFor",
    label,
  );

test("a stored session reopens its files; a missing one leaves the next session", async () => {
  writeFileSync(fileA, '{"a": 1}');
  writeFileSync(fileB, "[1, 2, 3]");
  mkdirSync(config, { recursive: true });
  const missing = join(home, "gone.json");
  writeFileSync(
    join(config, "session.json"),
    JSON.stringify({ paths: [fileA, missing, fileB], active: fileA }),
  );
  // Older entries of the recent-files list, more than the limit set below.
  const older = Array.from({ length: 7 }, (_, i) => ({
    path: `/data/older-${i}.json`,
    name: `older-${i}.json`,
    pinned: false,
    opened_at: 1_700_000_000_000 - i,
  }));
  writeFileSync(join(config, "recent.json"), JSON.stringify(older, null, 2));

  await start();
  await waitUntil("the restored tabs", async () => (await tabNames()).length === 2);
  assert.deepEqual(await tabNames(), ["a.json", "b.json"]);
  // The stored active tab is chosen once every file has been reopened, just after the last one.
  await waitUntil("the stored tab active", async () => (await activeName()) === "a.json");
  await waitUntil("the session stored again", () => {
    const stored = JSON.parse(readFileSync(join(config, "session.json"), "utf8"));
    return stored.paths.length === 2;
  });
  const stored = JSON.parse(readFileSync(join(config, "session.json"), "utf8"));
  assert.deepEqual(stored, { paths: [fileA, fileB], active: fileA });
});

test("settings change the theme, the font size and the recent list", async () => {
  await clickButton(driver, "Close a.json", ".tabs");
  await clickButton(driver, "Close b.json", ".tabs");
  await waitFor(driver, ".empty .recent");
  // Opening added both files at the top of the list.
  assert.equal(await countOf(driver, ".recent-item"), 9);
  assert.deepEqual(
    await driver.executeScript(
      "return [...document.querySelectorAll('.recent-name')].slice(0, 2).map((e) => e.textContent)",
    ),
    ["b.json", "a.json"],
  );
  await saveScreenshot(driver, "empty-recent-dark.png");

  await clickButton(driver, "Settings", ".toolbar");
  await clickButton(driver, "Light", ".settings-modal");
  await waitUntil("the light theme", async () => (await rootStyle("theme")) === "light");
  await typeSetting("Font size (px)", "16");
  await waitUntil("the font size", async () => (await rootStyle("--mono-fs")) === "16px");
  await typeSetting("Recent files limit", "5");
  await clickButton(driver, "Done", ".settings-modal");
  await waitGone(driver, ".overlay");
  await waitUntil("five recent files", async () => (await countOf(driver, ".recent-item")) === 5);
  await saveScreenshot(driver, "empty-recent-light.png");
});

test("the settings survive a restart", async () => {
  await closeWindowAndWaitForExit();
  await start();
  await waitUntil("the stored theme", async () => (await rootStyle("theme")) === "light");
  assert.equal(await rootStyle("--mono-fs"), "16px");
  await waitUntil("five recent files", async () => (await countOf(driver, ".recent-item")) === 5);
  assert.deepEqual(await tabNames(), []); // both tabs were closed before the restart
  await clickButton(driver, "Settings", ".toolbar");
  const id = await fieldId("Font size (px)");
  assert.equal(await (await waitFor(driver, `input[id="${id}"]`)).getAttribute("value"), "16");
  await clickButton(driver, "Done", ".settings-modal");
  await waitGone(driver, ".overlay");
});

test("the quit question saves pasted tabs one after another", { skip }, async () => {
  await pasteTab(driver, "[1]");
  await pasteTab(driver, "[2]");
  const ask = async () => {
    await invoke(driver, "shell:window.close");
    await waitFor(driver, '[role="dialog"][aria-label="Quit with unsaved tabs"]');
    assert.equal(
      await driver.executeScript("return document.querySelector('.modal-text').textContent"),
      "You have 2 pasted tabs that aren't saved to a file. Save them before quitting?",
    );
  };
  await ask();
  const first = join(home, "first.json");
  await clickButton(driver, "Save all…", ".modal");
  const keys = [{ key: "ctrl+l" }, { key: "ctrl+a" }, { type: first }, { key: "Return" }];
  await answerWindow(app, "Save", async () => existsSync(first), ...keys);
  // The second save dialog is cancelled: the window stays, with both tabs.
  await answerWindow(app, "Save", async () => (await countOf(driver, ".overlay")) === 0, {
    key: "Escape",
  });
  assert.equal(readFileSync(first, "utf8"), "[1]");
  assert.equal((await driver.getAllWindowHandles()).length, 1);
  assert.deepEqual(await tabNames(), ["pasted-1.json", "pasted-2.json"]);

  // Asked again about both; quitting without saving ends the program.
  await ask();
  // The window may be gone before the click's answer is.
  await clickOn(driver, ".modal button", "Quit without saving").catch((err) => {
    if (err?.name !== "NoSuchWindowError") throw err;
  });
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline && childrenOf(app.driverPid).length > 0) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(childrenOf(app.driverPid), []);
});

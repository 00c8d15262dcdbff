// What the window tells a person and where it puts the focus: a reload that fails, the search
// field asked for again, the counter beside edited text, and where a dialog's "Done" sits. The
// tests share the window and run in order.
import assert from "node:assert/strict";
import { renameSync, unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { Key } from "selenium-webdriver";
import {
  WAIT_MS,
  clickButton,
  clickOn,
  hasTool,
  shareWindow,
  saveScreenshot,
  waitFor,
  waitGone,
  E2E_APP_BIN,
  changesSettled,
} from "./harness.js";
import { closeBox, waitForBoxes } from "./boxes.js";
import { openFiles, waitText } from "./views.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";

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

const activeMarked = () =>
  driver.executeScript("return document.querySelector('.tab.active .dot') !== null");

test(
  "a reload that fails is shown in a message box and leaves the tab marked",
  { skip },
  async () => {
    const gone = join(app.home, "gone.json");
    const auto = join(app.home, "auto.json");
    writeFileSync(gone, '{"v": 1}');
    writeFileSync(auto, '{"v": 1}');
    await openFiles(app, [auto, gone]);

    // "Reload" on a file deleted meanwhile.
    writeFileSync(gone, '{"v": 2}');
    await waitFor(driver, ".reload-banner", "This file changed on disk.");
    unlinkSync(gone);
    await changesSettled(app);
    await clickButton(driver, "Reload", ".reload-banner");
    await waitForBoxes(app, 1);
    await closeBox(app);
    assert.equal(await activeMarked(), true);
    await waitFor(driver, ".reload-banner", "This file changed on disk.");

    // Auto-reload of a file deleted meanwhile: no reload can take place, and the tab says so.
    await clickOn(driver, ".tab", "auto.json");
    writeFileSync(auto, '{"v": 2}');
    await waitFor(driver, ".reload-banner");
    await changesSettled(app);
    await clickOn(driver, ".reload-auto input");
    await clickButton(driver, "Dismiss", ".reload-banner");
    await waitGone(driver, ".reload-banner");
    assert.equal(await activeMarked(), false);
    // Moved away: the reload finds no file.
    const moved = join(app.home, "auto.json.old");
    renameSync(auto, moved);
    await waitForBoxes(app, 1);
    await driver.wait(activeMarked, WAIT_MS, "the tab is not marked");
    await waitFor(driver, ".reload-banner", "This file changed on disk.");
    await saveScreenshot(driver, "failed-auto-reload-dark.png");
    await closeBox(app);
    await waitForBoxes(app, 0);
  },
);

test(
  "the search shortcut takes the field again; the count belongs to its text",
  { skip },
  async () => {
    const file = join(app.home, "items.json");
    writeFileSync(file, '{"items": [{"name": "one"}, {"name": "two"}]}');
    await openFiles(app, [file]);
    await waitText(driver, ".tree-view .tree-row", "");
    const ctrlF = () =>
      driver.actions().keyDown(Key.CONTROL).sendKeys("f").keyUp(Key.CONTROL).perform();
    await ctrlF();
    await waitText(driver, ".search-input", "");
    await driver.wait(
      async () =>
        driver.executeScript("return document.activeElement?.className === 'search-input'"),
      WAIT_MS,
    );
    await driver.actions().sendKeys("zzz", Key.ENTER).perform();
    await waitText(driver, ".search-count", "0");
    await driver.actions().sendKeys("y").perform();
    await driver.wait(
      async () =>
        (await driver.executeScript(
          "return document.querySelector('.search-count').textContent",
        )) === "",
      WAIT_MS,
      "the count of the text before still shows",
    );

    // The focus elsewhere (a row of the tree), the shortcut brings it back, the text selected.
    await clickOn(driver, ".tree-view .tree-row", "items");
    await driver.wait(
      async () =>
        driver.executeScript("return document.activeElement?.className !== 'search-input'"),
      WAIT_MS,
    );
    await ctrlF();
    await driver.wait(
      async () =>
        driver.executeScript(
          `const f = document.activeElement;
         return f?.className === "search-input" && f.selectionStart === 0 && f.selectionEnd === f.value.length;`,
        ),
      WAIT_MS,
      "the search field did not take the focus with its text selected",
    );
    await saveScreenshot(driver, "search-refocused-dark.png");
    await clickButton(driver, "Close search", ".search-panel");
  },
);

test("Done sits at the same place, the right end, in every dialog", { skip }, async () => {
  const place = () =>
    driver.executeScript(
      `const row = document.querySelector(".modal-actions").getBoundingClientRect();
       const done = [...document.querySelectorAll(".modal-actions button")].find((b) => b.textContent === "Done");
       const box = done.getBoundingClientRect();
       return { rowRight: Math.round(row.right), doneRight: Math.round(box.right) };`,
    );
  await clickButton(driver, "Keyboard shortcuts", ".toolbar");
  await waitFor(driver, ".shortcuts-modal");
  const shortcuts = await place();
  await saveScreenshot(driver, "shortcuts-done-dark.png");
  await clickButton(driver, "Done", ".modal");
  await waitGone(driver, ".overlay");

  await clickButton(driver, "Settings", ".toolbar");
  await waitFor(driver, ".settings-modal");
  const settings = await place();
  await saveScreenshot(driver, "settings-done-dark.png");
  await clickButton(driver, "Done", ".modal");
  await waitGone(driver, ".overlay");

  assert.equal(shortcuts.doneRight, shortcuts.rowRight, JSON.stringify(shortcuts));
  assert.equal(settings.doneRight, settings.rowRight, JSON.stringify(settings));
});

// The stored session and settings against what breaks them: a restore that takes long (the
// program may be killed meanwhile), stored settings of the wrong type, and a settings file that
// cannot be written. Each test runs a program of its own.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  E2E_APP_BIN,
  WAIT_MS,
  clickButton,
  configDir,
  hasTool,
  invoke,
  launch,
  saveScreenshot,
  setField,
  waitFor,
} from "./harness.js";
import { closeBox, messageBoxes, noNewBox, waitForBoxes } from "./boxes.js";
import { openFiles, reloadPage, waitText } from "./views.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";

const tabTitles = (driver) =>
  driver.executeScript("return [...document.querySelectorAll('.tab')].map((t) => t.title)");

test("the stored session stays whole until its restore has ended", async () => {
  let files;
  let sessionFile;
  const app = await launch(undefined, {
    prepare(home, env) {
      files = ["a.json", "b.json", "zeros.json", "c.json"].map((name) => join(home, name));
      for (const file of files) writeFileSync(file, '{"n": 1}');
      // 128 MiB of zero bytes (a sparse file): opening it takes seconds, as every byte is read
      // and decoded, so the restore is caught in the middle.
      truncateSync(files[2], 128 * 1024 * 1024);
      mkdirSync(configDir(env), { recursive: true });
      sessionFile = join(configDir(env), "session.json");
      writeFileSync(sessionFile, JSON.stringify({ paths: files, active: files[3] }));
    },
  });
  try {
    const { driver } = app;
    // What a kill at any moment of the restore would leave: the file is read all along.
    const seen = new Set();
    await driver.wait(
      async () => {
        seen.add(JSON.stringify(JSON.parse(readFileSync(sessionFile, "utf8")).paths));
        return (await tabTitles(driver)).includes(files[3]);
      },
      4 * WAIT_MS,
      "the restore did not end",
    );
    const opened = await tabTitles(driver);
    assert.ok(opened.length >= 3, JSON.stringify(opened));
    assert.deepEqual([...seen], [JSON.stringify(files)]);
    // Once the restore has ended, the autosave stores what opened, the last tab active.
    await driver.wait(
      async () => {
        const stored = JSON.parse(readFileSync(sessionFile, "utf8"));
        return JSON.stringify(stored) === JSON.stringify({ paths: opened, active: files[3] });
      },
      WAIT_MS,
      "the session was not stored after the restore",
    );
  } finally {
    await app.close();
  }
});

test("the first page finds its start answered; a reloaded page asks for what is stored then", async () => {
  const files = {};
  const app = await launch(E2E_APP_BIN, {
    prepare(home, env) {
      for (const name of ["a.json", "b.json"]) {
        files[name] = join(home, name);
        writeFileSync(files[name], `{"${name}": [1, 2]}`);
      }
      mkdirSync(configDir(env), { recursive: true });
      writeFileSync(join(configDir(env), "settings.json"), JSON.stringify({ theme: "light" }));
      writeFileSync(
        join(configDir(env), "session.json"),
        JSON.stringify({ paths: [files["a.json"]], active: files["a.json"] }),
      );
    },
  });
  try {
    const { driver } = app;
    const theme = () => driver.executeScript("return document.documentElement.dataset.theme");
    const asked = (cmd) =>
      app
        .stderr()
        .split("\n")
        .filter((l) => l === `e2e: command ${cmd}`);
    await driver.wait(async () => (await tabTitles(driver)).join() === files["a.json"], WAIT_MS);
    await waitFor(driver, ".tree-row .tree-key", "a.json");
    assert.equal(await theme(), "light");
    await saveScreenshot(driver, "stores-first-page.png");
    // All of it came with the page: none of the start's commands went to the native side.
    for (const cmd of ["settings_load", "recent_list", "session_load", "open_document"]) {
      assert.deepEqual(asked(cmd), [], cmd);
    }
    // The restore's own save is made before the stores change under the page.
    await driver.wait(async () => asked("session_save").length > 0, WAIT_MS);
    await invoke(driver, "settings_save", { value: { theme: "dark" } });
    await invoke(driver, "session_save", {
      value: { paths: [files["b.json"]], active: files["b.json"] },
    });
    await reloadPage(driver);
    await driver.wait(async () => (await tabTitles(driver)).join() === files["b.json"], WAIT_MS);
    await waitFor(driver, ".tree-row .tree-key", "b.json");
    assert.equal(await theme(), "dark");
    for (const cmd of ["settings_load", "recent_list", "session_load", "open_document"]) {
      assert.equal(asked(cmd).length, 1, cmd);
    }
  } finally {
    await app.close();
  }
});

test("stored settings of the wrong type, outside the choices or the dialog's ranges fall back to defaults", async () => {
  const app = await launch();
  try {
    const { driver } = app;
    const file = join(app.home, "prices.json");
    writeFileSync(file, '{"items": [{"price": 3}, {"price": 4}]}');
    const cases = [
      [{ defaultView: "nonsense", searchLimit: "many", theme: 42 }, "dark", "13px"],
      [{ searchLimit: -5, theme: "light", fontSize: 40 }, "light", "13px"],
      [{ searchLimit: 1e300, fontSize: 1e6, lineHeight: 5e-324 }, "dark", "13px"],
      [{ collapseDepth: 2.5, fontSize: 5e-324, queryLimitMb: 1e300 }, "dark", "13px"],
    ];
    for (const [stored, theme, fontSize] of cases) {
      const saved = await invoke(driver, "settings_save", { value: stored });
      assert.equal(saved.ok, true, JSON.stringify(saved));
      // A new page reads the stored settings at its start.
      await openFiles(app, [file]);
      const root = await driver.executeScript(
        `const s = document.documentElement;
         return [s.dataset.theme, s.style.getPropertyValue("--mono-fs")];`,
      );
      assert.deepEqual(root, [theme, fontSize], JSON.stringify(stored));
      // The document opens in its tree, its rows as high as the default font makes them, and
      // a search runs within the default limit.
      await waitText(driver, ".tree-view .tree-row", "");
      const rowHeight = await driver.executeScript(
        "return document.querySelector('.tree-view .tree-row').getBoundingClientRect().height",
      );
      assert.equal(rowHeight, 22, JSON.stringify(stored));
      await clickButton(driver, "Search", ".toolbar");
      await setField(driver, ".search-input", "price");
      await clickButton(driver, "Search", ".search-panel");
      await waitText(driver, ".search-count", "1/2");
      assert.equal(
        await driver.executeScript("return document.querySelector('.search-error')?.textContent"),
        null,
      );
    }
    await saveScreenshot(driver, "settings-fallback-search.png");
  } finally {
    await app.close();
  }
});

test("settings that cannot be stored are reported once", { skip }, async () => {
  const app = await launch(undefined, {
    prepare(home, env) {
      // A folder where the settings file should be: every store of the settings fails.
      mkdirSync(join(configDir(env), "settings.json"), { recursive: true });
    },
  });
  try {
    const { driver } = app;
    const theme = () => driver.executeScript("return document.documentElement.dataset.theme");
    assert.equal(messageBoxes(app), 0);
    await clickButton(driver, "Toggle theme", ".toolbar");
    await waitForBoxes(app, 1);
    // The change applies all the same.
    assert.equal(await theme(), "light");
    await closeBox(app);
    await waitForBoxes(app, 0);
    for (const next of ["dark", "light", "dark"]) {
      await clickButton(driver, "Toggle theme", ".toolbar");
      await driver.wait(async () => (await theme()) === next, WAIT_MS);
    }
    assert.equal(await noNewBox(app, driver), true, "a second message box showed");
  } finally {
    await app.close();
  }
});

// The raw view's format actions in the real window with the text kept native: "Save…" asks for
// the file first and the pretty form goes straight into it, "Copy pretty" and "Minify" put a
// document of megabytes on the system clipboard.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  answerWindow,
  button,
  clickButton,
  configDir,
  hasTool,
  launch,
  saveScreenshot,
  pause,
  setField,
  visibleWindow,
} from "./harness.js";
import {
  boxPicture,
  closeBox,
  messageBoxes,
  noNewBox,
  saveScreenShot,
  waitForBoxes,
} from "./boxes.js";
import { openFiles, readClipboard } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed for the save dialog and the clipboard";

let app;
const files = {};
before(async () => {
  if (skip) return;
  // The smallest query memory the settings offer, which a document of 9 MB is over.
  app = await launch(undefined, {
    prepare(home, env) {
      mkdirSync(configDir(env), { recursive: true });
      writeFileSync(join(configDir(env), "settings.json"), JSON.stringify({ queryLimitMb: 8 }));
    },
  });
  files.small = join(app.home, "small.json");
  writeFileSync(files.small, '{"a":[1,2],"b":{"c":true},"s":"\\u00e9\\/"}');
  // 1.3 MB on one line; its pretty form has some 200,000 lines.
  const records = [];
  for (let i = 0; i < 20_000; i++) {
    records.push(
      JSON.stringify({ id: i, name: `item-${i}`, tags: ["a", "b"], v: i % 97, ok: i % 3 === 0 }),
    );
  }
  files.large = join(app.home, "large.json");
  writeFileSync(files.large, `[${records.join(",")}]`);
  files.over = join(app.home, "over.json");
  writeFileSync(files.over, `["${"x".repeat(9 * 1024 * 1024)}"]`);
});
after(async () => {
  await app?.close();
});

const buttonEnabled = (driver, name) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.raw-view .viewbar button')].some((b) => b.textContent === arguments[0] && !b.disabled)",
    name,
  );

test("Save… writes the pretty form into the file chosen in the dialog", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.small]);
  await (await button(driver, "Raw")).click();
  const saved = join(app.home, "out-pretty.json");
  await (await button(driver, "Save…")).click();
  // The dialog offers "pretty.json"; the text typed before it makes it "out-pretty.json".
  await answerWindow(
    app,
    "Save",
    async () => existsSync(saved) && readFileSync(saved, "utf8").startsWith("{"),
    { key: "Home" },
    { type: `${app.home}/out-` },
    { key: "Return" },
  );
  assert.equal(
    readFileSync(saved, "utf8"),
    '{\n  "a": [\n    1,\n    2\n  ],\n  "b": {\n    "c": true\n  },\n  "s": "é/"\n}',
  );
  await driver.wait(async () => buttonEnabled(driver, "Save…"), WAIT_MS);
  await saveScreenshot(driver, "format-saved.png");
});

test("Copy pretty and Minify put a large document on the clipboard", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.large]);
  await (await button(driver, "Raw")).click();
  const source = readFileSync(files.large, "utf8");
  const pretty = JSON.stringify(JSON.parse(source), null, 2);

  await (await button(driver, "Copy pretty")).click();
  await driver.wait(async () => buttonEnabled(driver, "Copy pretty"), WAIT_MS);
  let copied = "";
  await driver.wait(
    async () => (copied = await readClipboard(app)).length === pretty.length,
    4 * WAIT_MS,
  );
  assert.ok(copied === pretty, "the clipboard holds the pretty form");

  await (await button(driver, "Minify")).click();
  await driver.wait(
    async () => (copied = await readClipboard(app)).length === source.length,
    4 * WAIT_MS,
  );
  assert.ok(copied === source, "the clipboard holds the compact form");
  await saveScreenshot(driver, "format-copied.png");
});

test("copies and saves that fail say so in a message box", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.over]);
  await (await button(driver, "Raw")).click();
  const before = readdirSync(app.home).sort();

  // Over the size limit, "Save…" is refused before a path is asked for.
  await (await button(driver, "Save…")).click();
  await waitForBoxes(app, 1);
  assert.equal(visibleWindow(app, "Save"), "", "the save dialog showed");
  saveScreenShot(app, "format-save-refused-box.png");
  await closeBox(app);
  await driver.wait(async () => buttonEnabled(driver, "Save…"), WAIT_MS);
  // "Copy pretty" asks the native side, which refuses.
  await (await button(driver, "Copy pretty")).click();
  await waitForBoxes(app, 1);
  await closeBox(app);
  assert.deepEqual(readdirSync(app.home).sort(), before, "a file was written");

  // The query panel: a result copied for an expression edited since its run fails natively.
  await openFiles(app, [files.small]);
  await (await button(driver, "Query")).click();
  await clickButton(driver, "Run", ".query-actions");
  await button(driver, "Copy result");
  await setField(driver, ".query-input", "$[");
  await clickButton(driver, "Copy result");
  await waitForBoxes(app, 1);
  saveScreenShot(app, "format-copy-failed-box.png");
  await closeBox(app);
  // A copy that works tells nothing.
  await setField(driver, ".query-input", "$.a");
  await clickButton(driver, "Copy result");
  await driver.wait(async () => (await readClipboard(app)) === "[\n[1,2]\n]", WAIT_MS);
  assert.equal(await noNewBox(app, driver), true, "a message box showed for a copy that worked");
});

test("a query export that cannot work is refused before the save dialog", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.small]);
  await (await button(driver, "Query")).click();
  await clickButton(driver, "Run", ".query-actions");
  await button(driver, "Export JSON");
  const before = readdirSync(app.home).sort();
  // Edited since the run into an expression that does not parse.
  await setField(driver, ".query-input", "$[");
  for (const name of ["Export JSON", "Export JSONL"]) {
    await clickButton(driver, name);
    // Whichever comes first: the message box, or the save dialog that must not show.
    const deadline = Date.now() + WAIT_MS;
    while (messageBoxes(app) === 0 && !visibleWindow(app, "Save") && Date.now() < deadline) {
      await pause(50);
    }
    assert.equal(visibleWindow(app, "Save"), "", `${name}: the save dialog showed`);
    await waitForBoxes(app, 1);
    await boxPicture(app, `query-export-refused-${name.endsWith("JSONL") ? "jsonl" : "json"}.png`);
    await closeBox(app);
  }
  assert.deepEqual(readdirSync(app.home).sort(), before, "a file was written");
  // The result and its line stay as the run left them.
  await button(driver, "Export JSONL");
  assert.equal(
    await driver.executeScript("return document.querySelector('.parse-error-banner')"),
    null,
  );
});

// Megabyte keys in the real window: the rows and the detail strip show them cut, and the copies
// of the path, the pointer and the key put the whole key on the system clipboard.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  button,
  hasTool,
  launch,
  pause,
  saveScreenshot,
  waitFor,
  waitGone,
} from "./harness.js";
import { openFiles, readClipboard, rowsOf, xclick } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed for right clicks";
const KEY_CHARS = 1 << 20;
const keyOf = (letter) => letter.repeat(KEY_CHARS);
const shown = (letter) => `${letter.repeat(200)}…`;

let app;
let file;
before(async () => {
  if (skip) return;
  app = await launch();
  file = join(app.home, "keys.json");
  // Five members with 1 MB keys, each an object of one number: 5 MB in all.
  const doc = Object.fromEntries(["a", "b", "c", "d", "e"].map((l, i) => [keyOf(l), { n: i }]));
  writeFileSync(file, JSON.stringify(doc));
});
after(async () => {
  await app?.close();
});

const rowWith = (text) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.tree-row')].find((r) => r.textContent.startsWith(arguments[0]))",
    text,
  );

/** Waits until the clipboard holds `want`; a failure names only the lengths and the start. */
async function expectClipboard(want) {
  let text = "";
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline && (text = await readClipboard(app)) !== want) await pause(100);
  assert.ok(
    text === want,
    `clipboard holds ${text.length} characters (${JSON.stringify(text.slice(0, 20))}…), ` +
      `not ${want.length} (${JSON.stringify(want.slice(0, 20))}…)`,
  );
}

async function menuCopy(rowText, entry) {
  await xclick(app, await rowWith(rowText), { button: 3 });
  await waitFor(app.driver, ".menu");
  await (await button(app.driver, entry, ".menu")).click();
  await waitGone(app.driver, ".menu");
}

test("long keys are shown cut and copied whole", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [file]);
  // The root, its five members and their numbers, the keys cut.
  let last;
  await driver
    .wait(async () => (last = await rowsOf(driver, ".tree-row")).count === 11, WAIT_MS)
    .catch(() => assert.fail(`${last?.count} rows`));
  const keys = await driver.executeScript(
    "return [...document.querySelectorAll('.tree-key')].map((k) => k.textContent)",
  );
  assert.deepEqual(
    keys,
    ["a", "n", "b", "n", "c", "n", "d", "n", "e", "n"].map((k) => (k === "n" ? k : shown(k))),
  );

  await (await rowWith(`${shown("b")}:`)).click();
  await driver.wait(
    async () =>
      (await driver.executeScript("return document.querySelector('.nd-path')?.textContent")) ===
      `$.${shown("b")}`,
    WAIT_MS,
    "the strip does not show the path cut",
  );
  await saveScreenshot(driver, "long-keys.png");

  await (await button(driver, "Copy path")).click();
  await expectClipboard(`$.${keyOf("b")}`);
  await menuCopy(`${shown("c")}:`, "Copy JSON Pointer");
  await expectClipboard(`/${keyOf("c")}`);
  await menuCopy(`${shown("d")}:`, "Copy key");
  await expectClipboard(keyOf("d"));
});

// Every character the page draws exists in an installed font (only the Debian defaults are
// there), and the detail strip's copy buttons draw an icon under their tooltips' names.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { button, hasTool, launch, saveScreenshot } from "./harness.js";
import { openFiles, waitText } from "./views.js";

const skip =
  (!hasTool("fc-list") && "fc-list is needed") || (!hasTool("xdotool") && "xdotool is needed");
const UI_SRC = new URL("../../ui/src/", import.meta.url).pathname;

/** The page's own source files: everything under src but its tests and test helpers. */
function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(tsx?|css)$/.test(entry.name) && !/\.test\./.test(entry.name) ? [path] : [];
  });
}

const hex = (ch) => ch.codePointAt(0).toString(16);
const fontsWith = (ch) =>
  execFileSync("fc-list", [`:charset=${hex(ch)}`, "family"], { encoding: "utf8" }).trim();
/** The characters of `chars` that no installed font has. */
const missing = (chars) =>
  [...new Set(chars)]
    .filter((ch) => fontsWith(ch) === "")
    .map((ch) => `${ch} U+${hex(ch).toUpperCase()}`);

test("every character beyond ASCII in the page's sources is in an installed font", { skip }, () => {
  const found = new Map();
  for (const file of sourceFiles(UI_SRC)) {
    for (const ch of readFileSync(file, "utf8").match(/[^\x00-\x7f]/gu) ?? []) {
      if (!found.has(ch)) found.set(ch, file.slice(UI_SRC.length));
    }
  }
  assert.ok(found.size > 0, "no characters beyond ASCII found: the sources moved?");
  assert.deepEqual(
    missing([...found.keys()]).map((m) => `${m} in ${found.get(m[0])}`),
    [],
  );
});

let app;
before(async () => {
  if (skip) return;
  app = await launch();
});
after(async () => {
  await app?.close();
});

test("the detail strip's copy buttons draw the copy icon, in both themes", { skip }, async () => {
  const { driver } = app;
  const file = join(app.home, "strip.json");
  writeFileSync(file, JSON.stringify({ name: "demo", list: [1, 2, 3] }, null, 2));
  await openFiles(app, [file]);
  const row = await driver.executeScript(
    "return [...document.querySelectorAll('.tree-row')].find((r) => r.textContent.startsWith('name:'))",
  );
  await row.click();
  await waitText(driver, ".nd-path", "$.name");
  for (const name of ["Copy path", "Copy value"]) {
    const shown = await driver.executeScript(
      `const b = arguments[0], svg = b.querySelector("svg"), r = svg?.getBoundingClientRect();
       return { title: b.title, text: b.textContent.trim(), w: r?.width ?? 0, h: r?.height ?? 0 };`,
      await button(driver, name, ".node-detail"),
    );
    assert.deepEqual(
      { ...shown, w: shown.w > 8, h: shown.h > 8 },
      { title: name, text: "", w: true, h: true },
    );
  }
  // Whatever text the page shows now, with its tree, strip and bars, is drawable too.
  const drawn = await driver.executeScript("return document.body.innerText");
  assert.deepEqual(missing(drawn.match(/[^\x00-\x7f]/gu) ?? []), []);
  await saveScreenshot(driver, "detail-copy-dark.png");
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, "detail-copy-light.png");
  await (await button(driver, "Toggle theme")).click();
});

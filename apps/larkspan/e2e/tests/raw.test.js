// The raw view in the real window: a parse error's tint and jump, go to line, wrapping, the
// format actions, a minified 20 MB line cut for display and a 10 million line document.
import assert from "node:assert/strict";
import { openSync, writeFileSync, writeSync, closeSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { WAIT_MS, button, hasTool, launch, saveScreenshot, waitFor } from "./harness.js";
import { openFiles, readClipboard, rowsOf, waitText } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed to read the clipboard back";
const LINES = 10_000_000;

let app;
const files = {};
before(async () => {
  if (skip) return;
  app = await launch();
  const at = (name) => join(app.home, name);
  // Line 20 lacks its comma: the parser stops at the key on line 21.
  const broken = Array.from({ length: 30 }, (_, i) => `  "k${i}": ${i}${i === 18 ? "" : ","}`);
  files.broken = at("broken.json");
  writeFileSync(files.broken, `{\n${broken.join("\n").replace(/,$/, "")}\n}\n`);
  files.small = at("small.json");
  writeFileSync(files.small, '{"a":[1,2],"b":{"c":true}}');
  const records = [];
  for (let i = 0; i < 440_000; i++)
    records.push(`{"id":${i},"name":"item-${i}","ok":true,"v":${i % 97}}`);
  files.minified = at("minified.json");
  writeFileSync(files.minified, `[${records.join(",")}]`);
  // Ten million lines of "0," (not one JSON value: it opens in raw).
  files.lines = at("lines.txt.json");
  const fd = openSync(files.lines, "w");
  const chunk = "0,\n".repeat(100_000);
  for (let i = 0; i < LINES / 100_000; i++) writeSync(fd, chunk);
  closeSync(fd);
});
after(async () => {
  await app?.close();
});

const rows = () => rowsOf(app.driver, ".raw-row");
const scroller = () => app.driver.findElement(By.css(".raw-view > .scroll"));

/** Line numbers of the rows drawn inside the viewport. */
async function visibleLines() {
  return app.driver.executeScript(`
    const s = document.querySelector(".raw-view > .scroll").getBoundingClientRect();
    return [...document.querySelectorAll(".raw-row")].filter((r) => {
      const b = r.getBoundingClientRect();
      return b.top >= s.top - 1 && b.bottom <= s.bottom + 1;
    }).map((r) => Number(r.querySelector(".raw-gutter").textContent));`);
}

async function gotoLine(text) {
  const field = await app.driver.findElement(By.css('input[aria-label="Go to line"]'));
  await field.clear();
  await field.sendKeys(text, Key.ENTER);
}

test("a parse error is tinted and jumped to; lines are gone to by number", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.broken]);
  await waitText(driver, ".raw-row.error", '21  "k19": 19,');
  const jump = await button(driver, "Jump to error (L21)");
  assert.equal((await rows()).count, 33);
  assert.equal(
    await driver.findElements(By.xpath("//button[.='Copy pretty']")).then((b) => b.length),
    0,
  );
  await jump.click();
  assert.ok((await visibleLines()).includes(21));
  await saveScreenshot(driver, "raw-error-dark.png");
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, "raw-error-light.png");
  await (await button(driver, "Toggle theme")).click();

  await (await button(driver, "Wrap")).click();
  await waitFor(driver, ".raw.wrap");
  assert.match(await (await button(driver, "Wrap")).getAttribute("class"), /primary/);
});

test("the format actions copy the document pretty and minified", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.small]);
  await (await button(driver, "Raw")).click();
  await (await button(driver, "Copy pretty")).click();
  assert.equal(await readClipboard(app), JSON.stringify({ a: [1, 2], b: { c: true } }, null, 2));
  await (await button(driver, "Minify")).click();
  await driver.wait(async () => (await readClipboard(app)).startsWith('{"a"'), WAIT_MS);
});

test("a minified 20 MB document shows its one line cut, marked as going on", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.minified]);
  await (await button(driver, "Raw")).click();
  const mark = await waitFor(driver, ".raw-cut");
  assert.match(await mark.getText(), /^… 2\d MB more$/);
  const line = await driver.executeScript(
    "return document.querySelector('.raw-line').textContent.length",
  );
  assert.ok(line < 5000, `${line} characters drawn`);
  assert.equal((await rows()).count, 1);
  await saveScreenshot(driver, "raw-minified.png");
});

test("ten million lines scroll to the middle and to the last line", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [files.lines]);
  await waitText(driver, ".raw-row.error", "1");
  const el = await scroller();
  await driver.executeScript("arguments[0].scrollTop = arguments[0].scrollHeight / 2", el);
  await driver.wait(async () => {
    const r = await rows();
    const shown = await visibleLines();
    return shown[0] > LINES / 4 && r.count > 0 && r.texts.every((t) => t.endsWith("0,"));
  }, WAIT_MS);
  const limit =
    Math.ceil((await driver.executeScript("return arguments[0].clientHeight", el)) / 20) +
    1 +
    2 * 30;
  assert.ok((await rows()).count <= limit, `${(await rows()).count} rows in the DOM`);
  const middle = await visibleLines();
  assert.ok(Math.abs(middle[0] - LINES / 2) < 1000, `line ${middle[0]} at the middle`);

  await gotoLine("7654321");
  await driver.wait(
    async () => (await visibleLines())[0] === 7_654_321,
    WAIT_MS,
    "line 7654321 is not at the top",
  );
  await gotoLine("99999999");
  await driver.wait(
    async () => (await visibleLines()).at(-1) === LINES + 1,
    WAIT_MS,
    "the last line is not shown",
  );
  await waitText(driver, ".raw-row:last-child .raw-gutter", String(LINES + 1));
  for (const ignored of ["0", "-5", "abc"]) {
    const before = await visibleLines();
    await gotoLine(ignored);
    assert.deepEqual(await visibleLines(), before);
  }
  await saveScreenshot(driver, "raw-lines-end.png");
});

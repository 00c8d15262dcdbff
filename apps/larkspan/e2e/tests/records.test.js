// The records view in the real window: 30 fields, an invalid record, a 13th column and the
// jump from a record to its line in the raw view.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { WAIT_MS, button, launch, saveScreenshot } from "./harness.js";
import { openFiles, waitText } from "./views.js";

let app;
let file;
before(async () => {
  app = await launch();
  const lines = [];
  for (let i = 0; i < 80; i++) {
    const record = {};
    for (let f = 1; f <= 30; f++) record[`field${f}`] = `r${i}-${f}`;
    // The record on line 40 does not parse.
    lines.push(i === 39 ? '{"field1": "broken",' : JSON.stringify(record));
  }
  file = join(app.home, "records.jsonl");
  writeFileSync(file, lines.join("\n") + "\n");
});
after(async () => {
  await app?.close();
});

const texts = (css) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)",
    css,
  );

test("records, columns, an invalid record and the jump to its line", async () => {
  const { driver } = app;
  await openFiles(app, [file]);
  await waitText(driver, ".jsonl-bar", "80 records · 1 invalid");
  await driver.wait(async () => (await texts(".jsonl-th")).length === 12, WAIT_MS);
  assert.equal((await texts(".jsonl-th")).at(-1), "field12");
  assert.equal((await texts(".jsonl-cols .opt.on")).length, 12);
  const invalid = await texts(".jsonl-row.invalid");
  assert.deepEqual(invalid, ["39L40" + "".repeat(12)]);

  await (await button(driver, "field13", ".jsonl-cols")).click();
  await driver.wait(async () => (await texts(".jsonl-th")).at(-1) === "field13", WAIT_MS);
  await driver.wait(async () => (await texts(".jsonl-row"))[0]?.endsWith("r0-13"), WAIT_MS);
  await saveScreenshot(driver, "records-dark.png");
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, "records-light.png");
  await (await button(driver, "Toggle theme")).click();

  const row = await driver.executeScript(
    "return [...document.querySelectorAll('.jsonl-row')].find((r) => r.textContent.startsWith('39L40'))",
  );
  await row.click();
  await waitText(driver, ".raw-row.error, .raw-row", "1");
  // Line 40 is drawn in the middle of the raw view.
  await driver.wait(
    () =>
      driver.executeScript(`
        const s = document.querySelector(".raw-view > .scroll").getBoundingClientRect();
        const r = [...document.querySelectorAll(".raw-row")].find((e) => e.firstChild.textContent === "40");
        if (!r) return false;
        const b = r.getBoundingClientRect();
        return Math.abs((b.top + b.bottom) / 2 - (s.top + s.bottom) / 2) <= 20;`),
    WAIT_MS,
    "line 40 is not in the middle",
  );
  assert.equal(
    await driver.executeScript("return document.querySelector('.seg .active').textContent"),
    "Raw",
  );
});

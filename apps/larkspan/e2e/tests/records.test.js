// The records view in the real window: 30 fields, an invalid record, a 13th column and the
// jump from a record to its line in the raw view; line cells, bar and header of a long document
// at every sideways scroll position; a record of 100,000 fields.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { Key } from "selenium-webdriver";
import { WAIT_MS, button, launch, saveScreenshot, setField } from "./harness.js";
import { openFiles, recordsGrid, waitGrid, waitText } from "./views.js";

let app;
let file;
let long;
let wide;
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

  // 12,345 records of 20 fields: line numbers of five digits.
  const rows = [];
  for (let i = 0; i < 12_345; i++) {
    const record = {};
    for (let f = 1; f <= 20; f++) record[`c${f}`] = `${i}.${f}`;
    rows.push(JSON.stringify(record));
  }
  long = join(app.home, "long.jsonl");
  writeFileSync(long, rows.join("\n") + "\n");

  const members = [];
  for (let i = 0; i < 100_000; i++) members.push(`"k${i}":${i}`);
  wide = join(app.home, "wide.jsonl");
  writeFileSync(wide, `{${members.join(",")}}\n{"a":1}\n`);
});
after(async () => {
  await app?.close();
});

const grid = () => app.driver.findElement({ css: '[role="grid"][aria-label="Records"]' });

test("records, columns, an invalid record and the jump to its line", async () => {
  const { driver } = app;
  await openFiles(app, [file]);
  await waitText(driver, ".jsonl-bar", "80 records · 1 invalid");
  const shown = await waitGrid(driver, (g) => g.headings.length === 12, "12 columns wide");
  assert.equal(shown.headings.at(-1), "field12");
  assert.equal(
    await driver.executeScript("return document.querySelectorAll('.jsonl-cols .opt.on').length"),
    12,
  );
  assert.deepEqual(shown.invalid, ["39L40" + "".repeat(12)]);

  await (await button(driver, "field13", ".jsonl-cols")).click();
  await waitGrid(
    driver,
    (g) => g.headings.at(-1) === "field13" && g.rows[0]?.endsWith("r0-13"),
    "showing field13",
  );
  await saveScreenshot(driver, "records-dark.png");
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, "records-light.png");
  await (await button(driver, "Toggle theme")).click();

  const row = await driver.executeScript(
    "return [...document.querySelectorAll('[role=\"row\"]')].find((r) => r.textContent.startsWith('39L40'))",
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

// Where the user sees each part of a long document's records view: the line cells whole, the
// count and chips at the bar's left, each heading above its cells.
const LAYOUT = `
  const grid = document.querySelector('[role="grid"][aria-label="Records"]');
  const scroll = grid.querySelector(".scroll");
  const rect = (e) => e.getBoundingClientRect();
  const bar = rect(document.querySelector(".jsonl-bar"));
  const heads = [...grid.querySelectorAll('[role="columnheader"]')];
  const row = [...grid.querySelectorAll('[role="row"]')].find((r) => r.getAttribute("aria-rowindex") !== "1" && !r.textContent.includes("…"));
  const cells = row ? [...row.querySelectorAll('[role="gridcell"]')] : [];
  const lines = [...grid.querySelectorAll(".jsonl-ln")];
  return {
    scrollLeft: scroll.scrollLeft,
    maxLeft: scroll.scrollWidth - scroll.clientWidth,
    clipped: lines.filter((c) => c.scrollWidth > c.clientWidth).map((c) => c.textContent),
    lastLine: lines.map((c) => c.textContent).at(-1),
    countLeft: rect(document.querySelector(".jsonl-count")).left - bar.left,
    chipsGap: rect(document.querySelector(".jsonl-cols")).left - rect(document.querySelector(".jsonl-count")).right,
    // Left edges of each heading and of the drawn cell below it, both on screen.
    offsets: heads.map((h, i) => cells[i] ? Math.round(rect(h).left - rect(cells[i]).left) : null),
  };`;

test("line cells, bar and header of a long document at every sideways position", async () => {
  const { driver } = app;
  await openFiles(app, [long]);
  await waitGrid(driver, (g) => g.headings.length === 12 && g.rows[0]?.startsWith("0L1"), "drawn");
  const layout = () => driver.executeScript(LAYOUT);
  const start = await layout();
  assert.ok(start.countLeft <= 16, `the count starts ${start.countLeft} px into the bar`);
  assert.ok(
    start.chipsGap >= 0 && start.chipsGap <= 16,
    `the chips start ${start.chipsGap} px after the count`,
  );

  // The last records, reached by keyboard: End makes the last one current.
  await grid().sendKeys(Key.END);
  const end = await waitGrid(
    driver,
    (g) => g.current?.startsWith("12344L12345"),
    "at its last record",
  );
  assert.ok(end.rows.at(-1).startsWith("12344L12345"));
  const bottom = await layout();
  assert.deepEqual(bottom.clipped, [], "line cells cut off");
  assert.equal(bottom.lastLine, "L12345");
  await saveScreenshot(driver, "records-long-end-dark.png");
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, "records-long-end-light.png");
  await (await button(driver, "Toggle theme")).click();

  for (const at of [0, 0.5, 1]) {
    await driver.executeScript(
      `const s = document.querySelector('[role="grid"] .scroll');
       s.scrollLeft = (s.scrollWidth - s.clientWidth) * arguments[0];`,
      at,
    );
    let seen;
    await driver
      .wait(async () => {
        seen = await layout();
        const expected = Math.round(seen.maxLeft * at);
        return (
          Math.abs(seen.scrollLeft - expected) <= 1 &&
          seen.offsets.every((o) => o === null || o === 0)
        );
      }, WAIT_MS)
      .catch(() => {
        throw new Error(`headings and cells apart at ${at * 100} %: ${JSON.stringify(seen)}`);
      });
  }
  await saveScreenshot(driver, "records-long-right-dark.png");
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, "records-long-right-light.png");
  await (await button(driver, "Toggle theme")).click();

  // Enter opens the current record's line in the raw view.
  await grid().sendKeys(Key.ENTER);
  await driver.wait(
    () =>
      driver.executeScript("return document.querySelector('.seg .active')?.textContent === 'Raw'"),
    WAIT_MS,
    "Enter did not open the raw view",
  );
  await waitText(driver, ".raw-view", "12345");
});

test("a record of 100,000 fields: usable, a bounded chooser and every field reachable", async () => {
  const { driver } = app;
  await openFiles(app, [wide]);
  await waitText(driver, ".jsonl-bar", "2 records");
  await waitGrid(
    driver,
    (g) => g.headings.length === 12 && g.rows.length === 2 && g.rows[0].startsWith("0L1"),
    "showing both records",
  );
  const chooser = () =>
    driver.executeScript(
      `return { toggles: document.querySelectorAll(".jsonl-cols .opt").length,
                more: document.querySelector(".jsonl-more")?.textContent ?? null,
                elements: document.getElementsByTagName("*").length };`,
    );
  const first = await chooser();
  assert.equal(first.toggles, 200);
  assert.match(first.more, /^and 99\D?801 more$/);
  assert.ok(first.elements < 2000, `${first.elements} elements in the page`);
  await saveScreenshot(driver, "records-wide-dark.png");

  await setField(driver, 'input[aria-label="Filter fields"]', "K99999");
  await (await button(driver, "k99999", ".jsonl-cols")).click();
  await waitGrid(
    driver,
    (g) => g.headings.at(-1) === "k99999" && g.rows[0].endsWith("99999"),
    "showing the last field",
  );
  const filtered = await chooser();
  assert.equal(filtered.toggles, 1);
  assert.equal(filtered.more, null);
  await saveScreenshot(driver, "records-wide-filtered-dark.png");
  // The chooser answers again at once: the page is not busy.
  await setField(driver, 'input[aria-label="Filter fields"]', "");
  await driver.wait(
    async () => (await chooser()).toggles === 200,
    WAIT_MS,
    "the whole list is back",
  );
  assert.ok((await recordsGrid(driver)).headings.includes("k99999"));
});

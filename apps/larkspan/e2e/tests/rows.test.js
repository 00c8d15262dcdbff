// Rows of the tree and raw views in the real window: heights that follow the font settings,
// line numbers that stay put while a long line scrolls sideways, and wrapping that shows a
// long line whole (up to its cut and the mark after it) with exact scrolling.
import assert from "node:assert/strict";
import { closeSync, openSync, writeFileSync, writeSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { WAIT_MS, button, hasTool, invoke, launch, saveScreenshot, waitFor } from "./harness.js";
import { openFiles } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed";
const LINES = 10_000_000;

let app;
const files = {};
before(async () => {
  if (skip) return;
  app = await launch();
  const at = (name) => join(app.home, name);
  // A pretty array of short strings with one line of 3,000 characters.
  const strings = Array.from({ length: 40 }, (_, i) =>
    i === 4 ? "x".repeat(3000) : `s${i} [{(|)}] gjpqy`,
  );
  files.pretty = at("pretty.json");
  writeFileSync(files.pretty, JSON.stringify({ list: strings }, null, 2));
  // Words over 6,000 bytes on line 3 (cut at 4,096), then 300 long lines and short ones.
  const words = (n) => Array.from({ length: n }, (_, i) => `word${i}`).join(" ");
  const lines = ["short one", "short two", words(800)];
  for (let i = 0; i < 300; i++) lines.push(`${i} ${words(120 + (i % 7) * 40)}`);
  for (let i = 0; i < 200; i++) lines.push(`tail ${i}`);
  files.wrap = at("wrap.txt.json");
  writeFileSync(files.wrap, lines.join("\n"));
  files.lines = at("lines.txt.json");
  const fd = openSync(files.lines, "w");
  const chunk = "0,\n".repeat(100_000);
  for (let i = 0; i < LINES / 100_000; i++) writeSync(fd, chunk);
  closeSync(fd);
});
after(async () => {
  await app?.close();
});

/**
 * Stores `changes` as the settings (the page keeps its defaults for the rest) and opens `paths`
 * in a fresh page, which loads them.
 */
async function openWith(changes, paths) {
  const saved = await invoke(app.driver, "settings_save", { value: changes });
  assert.ok(saved.ok, saved.error);
  await openFiles(app, paths);
}

async function screenshotBothThemes(name) {
  const { driver } = app;
  await saveScreenshot(driver, `${name}-dark.png`);
  await (await button(driver, "Toggle theme")).click();
  await saveScreenshot(driver, `${name}-light.png`);
  await (await button(driver, "Toggle theme")).click();
}

/** The drawn rows matching `css` in the viewport of `scroll`: tops, heights and overflow. */
const geometry = (css, scroll) =>
  app.driver.executeScript(
    `const [css, scroll] = arguments;
     const s = document.querySelector(scroll).getBoundingClientRect();
     return [...document.querySelectorAll(css)]
       .map((r) => ({ r, b: r.getBoundingClientRect() }))
       .filter(({ b }) => b.bottom > s.top && b.top < s.bottom)
       .sort((x, y) => x.b.top - y.b.top)
       .map(({ r, b }) => ({ top: b.top - s.top, height: b.height, text: r.textContent,
         number: r.querySelector(".raw-gutter")?.textContent ?? null,
         overflow: r.scrollHeight - r.clientHeight, lineHeight: getComputedStyle(r).lineHeight }));`,
    css,
    scroll,
  );

async function gotoLine(text) {
  const field = await app.driver.findElement(By.css('input[aria-label="Go to line"]'));
  await field.clear();
  await field.sendKeys(text, Key.ENTER);
}

const firstVisibleLine = async () => {
  const rows = await geometry(".raw-row", ".raw-view > .scroll");
  const top = rows.find((r) => r.top >= -1);
  return top ? { line: Number(top.number), top: top.top } : null;
};

test("tree and raw rows are as high as the font settings make a line", { skip }, async () => {
  const { driver } = app;
  for (const [fontSize, lineHeight, tree, raw] of [
    [13, 1.5, 22, 20],
    [18, 1.5, 29, 27],
    [13, 2, 28, 26],
    [22, 1.5, 35, 33],
  ]) {
    const what = `font ${fontSize} at ${lineHeight}`;
    await openWith({ fontSize, lineHeight }, [files.pretty]);
    await waitFor(driver, ".tree-row", "s3 [{(|)}]");
    const trees = await geometry(".tree-row", ".tree-view > .scroll");
    assert.ok(trees.length > 10, what);
    for (const [k, r] of trees.entries()) {
      assert.equal(r.height, tree, `${what}: tree row ${r.text}`);
      if (k > 0) assert.equal(r.top - trees[k - 1].top, tree, `${what}: tree rows overlap or gap`);
    }
    if (fontSize === 22) await screenshotBothThemes("rows-tree-22px");
    await (await button(driver, "Raw", ".viewbar")).click();
    await waitFor(driver, ".raw-row", "s3 [{(|)}]");
    const raws = await geometry(".raw-row", ".raw-view > .scroll");
    for (const [k, r] of raws.entries()) {
      // One line exactly as high as the row: nothing of the text is cut off or overlaps.
      assert.deepEqual(
        [r.height, r.lineHeight, r.overflow],
        [raw, `${raw}px`, 0],
        `${what}: ${r.text.slice(0, 30)}`,
      );
      if (k > 0) assert.equal(r.top - raws[k - 1].top, raw, `${what}: raw rows overlap or gap`);
    }
    if (fontSize === 22) await screenshotBothThemes("rows-raw-22px");
  }

  // Every line of ten million is still reached at the largest rows.
  await openWith({ fontSize: 22, lineHeight: 1.5 }, [files.lines]);
  await waitFor(driver, ".raw-row", "0,");
  await gotoLine("7654321");
  await driver.wait(
    async () => (await firstVisibleLine())?.line === 7_654_321,
    WAIT_MS,
    "line 7654321 is not at the top",
  );
  await gotoLine("99999999");
  await driver.wait(
    async () => {
      const rows = await geometry(".raw-row", ".raw-view > .scroll");
      return Number(rows.at(-1)?.number) === LINES + 1;
    },
    WAIT_MS,
    "the last line is not shown",
  );
  await openWith({}, [files.pretty]);
});

test(
  "line numbers stay in place on a long line scrolled sideways to its end",
  { skip },
  async () => {
    const { driver } = app;
    await openWith({}, [files.pretty]);
    await (await button(driver, "Raw", ".viewbar")).click();
    await waitFor(driver, ".raw-row", "xxxx");
    const place = () =>
      driver.executeScript(`
      const s = document.querySelector(".raw-view > .scroll");
      const left = s.getBoundingClientRect().left;
      return { scrolled: s.scrollLeft, max: s.scrollWidth - s.clientWidth,
               gutters: [...document.querySelectorAll(".raw-gutter")].slice(0, 12)
                 .map((g) => [g.textContent, Math.round(g.getBoundingClientRect().left - left)]) };`);
    await driver.executeScript(
      "const s = document.querySelector('.raw-view > .scroll'); s.scrollLeft = s.scrollWidth;",
    );
    /** @type {any} */
    let seen;
    await driver
      .wait(async () => {
        seen = await place();
        return seen.max > 2000 && seen.scrolled === seen.max;
      }, WAIT_MS)
      .catch(() => assert.fail(`not scrolled to the end: ${JSON.stringify(seen)}`));
    assert.deepEqual(
      seen.gutters,
      Array.from({ length: 12 }, (_, i) => [String(i + 1), 0]),
    );
    await screenshotBothThemes("raw-gutter-sideways");
  },
);

test(
  "a wrapped long line shows whole, its mark at its end, and scrolling stays exact",
  { skip },
  async () => {
    const { driver } = app;
    await openWith({}, [files.wrap]);
    await waitFor(driver, ".raw-row", "short one");
    await (await button(driver, "Wrap")).click();
    await waitFor(driver, ".raw.wrap");
    const long = async () =>
      driver.executeScript(`
      const s = document.querySelector(".raw-view > .scroll").getBoundingClientRect();
      const row = [...document.querySelectorAll(".raw-row")].find((r) => r.querySelector(".raw-cut"));
      if (!row) return null;
      const b = row.getBoundingClientRect(), m = row.querySelector(".raw-cut").getBoundingClientRect();
      const next = [...document.querySelectorAll(".raw-row")].find((r) => r.textContent.startsWith("40 word"));
      return { height: b.height, mark: row.querySelector(".raw-cut").textContent,
               markInside: m.left >= s.left && m.right <= s.right && m.top >= b.top && m.bottom <= b.bottom + 0.5,
               nextTop: next ? next.getBoundingClientRect().top - b.bottom : null, overflow: row.scrollHeight - row.clientHeight };`);
    /** @type {any} */
    let shown;
    await driver
      .wait(async () => {
        shown = await long();
        return shown !== null && shown.height > 20 * 20 && shown.nextTop === 0;
      }, WAIT_MS)
      .catch(() => assert.fail(`the long line is drawn as ${JSON.stringify(shown)}`));
    assert.equal(shown.height % 20, 0, `${shown.height} is not a whole number of lines`);
    assert.match(shown.mark, /^… \d(\.\d)? KB more$/);
    assert.equal(shown.markInside, true);
    assert.equal(shown.overflow, 0);
    // Rows follow each other without a gap or an overlap.
    const rows = await geometry(".raw-row", ".raw-view > .scroll");
    for (let k = 1; k < rows.length; k++)
      assert.equal(rows[k].top, rows[k - 1].top + rows[k - 1].height);
    await screenshotBothThemes("raw-wrap");

    // Going to a line past many wrapped ones puts exactly that line at the top.
    for (const line of [250, 120, 290]) {
      await gotoLine(String(line));
      let top;
      await driver
        .wait(async () => {
          top = await firstVisibleLine();
          return top?.line === line && Math.abs(top.top) < 1;
        }, WAIT_MS)
        .catch(() => assert.fail(`go to ${line}: ${JSON.stringify(top)} is at the top`));
    }
    // The end is reached: the last line is the last row, at the viewport's bottom.
    await driver.executeScript(
      "const s = document.querySelector('.raw-view > .scroll'); s.scrollTop = s.scrollHeight;",
    );
    await driver.wait(
      async () => {
        const last = await driver.executeScript(`
      const s = document.querySelector(".raw-view > .scroll");
      s.scrollTop = s.scrollHeight;
      const rows = [...document.querySelectorAll(".raw-row")];
      const r = rows.sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top).at(-1);
      return { text: r.textContent, gap: Math.round(s.getBoundingClientRect().bottom - r.getBoundingClientRect().bottom) };`);
        return last.text.endsWith("tail 199") && Math.abs(last.gap) <= 1;
      },
      WAIT_MS,
      "the last line is not at the bottom",
    );

    // Without wrapping, the line is one row again.
    await gotoLine("1");
    await (await button(driver, "Wrap")).click();
    await driver.wait(async () => (await long())?.height === 20, WAIT_MS);
  },
);

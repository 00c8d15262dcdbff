// Reveals in the real window: every reveal of a node, from a search hit or a query result,
// scrolls its row to the middle of the tree exactly once, also when the row is already selected.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  button,
  clickButton,
  clickOn,
  hasTool,
  launch,
  saveScreenshot,
  setField,
  waitFor,
  waitGone,
} from "./harness.js";
import { openFiles, waitText, xkey } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed for the keys";
const NEEDLE = 1500;

let app;
let file;
before(async () => {
  if (skip) return;
  app = await launch();
  const items = Array.from({ length: 2000 }, (_, i) => ({
    id: i,
    name: i === NEEDLE ? "needle" : `n${i}`,
  }));
  file = join(app.home, "reveal.json");
  writeFileSync(file, JSON.stringify({ items, tail: true }, null, 1));
});
after(async () => {
  await app?.close();
});

/** Where the selected row sits in the tree's viewport: its middle's distance from the viewport's middle. */
const selectedPlace = () =>
  app.driver.executeScript(`
    const s = document.querySelector(".tree-view > .scroll");
    const r = document.querySelector(".tree-row.selected");
    if (!s || !r) return null;
    const a = s.getBoundingClientRect(), b = r.getBoundingClientRect();
    return { text: r.textContent, off: Math.round((b.top + b.bottom) / 2 - (a.top + a.bottom) / 2),
             top: s.scrollTop, height: b.height };`);

async function waitCentred(what) {
  let seen;
  await app.driver
    .wait(async () => {
      seen = await selectedPlace();
      return (
        seen !== null && seen.text.startsWith('name:"needle"') && Math.abs(seen.off) <= seen.height
      );
    }, WAIT_MS)
    .catch(() => assert.fail(`${what}: the selected row is at ${JSON.stringify(seen)}`));
}

/** Scrolls the tree back to its top and waits until that is drawn. */
async function scrollTreeToTop() {
  await app.driver.executeScript(
    "const s = document.querySelector('.tree-view > .scroll'); s.scrollTop = 0; s.dispatchEvent(new Event('scroll'));",
  );
  await waitText(app.driver, ".tree-row", "{ 2 keys }");
}

test("re-clicking a search hit scrolls to its row every time", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [file]);
  await waitText(driver, ".tree-row", "{ 2 keys }");
  xkey(app, "ctrl+f");
  await setField(driver, ".search-panel .search-input", "needle");
  await clickButton(driver, "Search", ".search-panel .search-row");
  await waitFor(driver, ".search-results .search-hit", "needle");
  await waitCentred("the first hit");
  for (let k = 1; k <= 6; k++) {
    await scrollTreeToTop();
    await clickOn(driver, ".search-results .search-hit", "needle");
    await waitCentred(`re-click ${k}`);
  }
  await saveScreenshot(driver, "reveal-search.png");
  xkey(app, "Escape");

  // Nothing waits to scroll later: a click on a row near the top leaves the list there.
  await scrollTreeToTop();
  await clickOn(driver, ".tree-row", "0:{");
  await clickOn(driver, ".tree-row", "items:");
  await waitText(driver, ".tree-row.selected", "items:");
  assert.equal((await selectedPlace()).top, 0);
});

test("revealing a query result again scrolls to it again", { skip }, async () => {
  const { driver } = app;
  for (let k = 1; k <= 4; k++) {
    await (await button(driver, "Query", ".viewbar")).click();
    await setField(driver, ".query-input", `$.items[${NEEDLE}].name`);
    await clickButton(driver, "Run", ".query-actions");
    await clickOn(driver, ".query-results .search-hit", "needle");
    await waitFor(driver, ".viewbar .seg .active", "Tree");
    await waitCentred(`query reveal ${k}`);
    await scrollTreeToTop();
  }
});

/** Waits until the selected row's text starts with `start`. */
async function waitSelected(start) {
  let seen;
  await app.driver
    .wait(async () => {
      seen = await app.driver.executeScript(
        "return document.querySelector('.tree-row.selected')?.textContent ?? null",
      );
      return seen?.startsWith(start);
    }, WAIT_MS)
    .catch(() => assert.fail(`the selected row is ${JSON.stringify(seen)}, not ${start}…`));
}

const treeFocused = () =>
  app.driver.executeScript("return document.activeElement?.getAttribute('role') === 'tree'");

test("the arrow keys move on from a revealed hit at once", { skip }, async (t) => {
  const { driver } = app;
  await clickButton(driver, "Tree", ".viewbar");
  await waitText(driver, ".tree-row", "{ 2 keys }");

  await t.test("after Enter and Escape in the search field", async () => {
    xkey(app, "ctrl+f");
    await setField(driver, ".search-panel .search-input", "needle");
    xkey(app, "Return");
    await waitCentred("the hit of Enter");
    xkey(app, "Escape");
    await waitGone(driver, ".search-panel");
    await driver.wait(treeFocused, WAIT_MS, "the tree has not the focus");
    xkey(app, "Down");
    await waitSelected("1501:");
    xkey(app, "Up", "Up");
    await waitSelected("id:1500");
    await saveScreenshot(driver, "reveal-keys-after-escape.png");
  });

  await t.test("after a click on a hit", async () => {
    xkey(app, "ctrl+f");
    await setField(driver, ".search-panel .search-input", "needle");
    xkey(app, "Return");
    await waitFor(driver, ".search-results .search-hit", "needle");
    await scrollTreeToTop();
    await clickOn(driver, ".search-results .search-hit", "needle");
    await waitCentred("the clicked hit");
    await driver.wait(treeFocused, WAIT_MS, "the tree has not the focus");
    xkey(app, "Down");
    await waitSelected("1501:");
    // The panel stays open over the tree.
    await waitFor(driver, ".search-panel");
    await saveScreenshot(driver, "reveal-keys-after-click.png");
    xkey(app, "Escape");
    await waitGone(driver, ".search-panel");
  });
});

// The tree view in the real window: keys, the bar, the context menu's copies, the image
// preview, and a 20 MB minified document scrolled past the element-height cap.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { WAIT_MS, button, hasTool, launch, saveScreenshot, waitFor, waitGone } from "./harness.js";
import { openFiles, readClipboard, rowsOf, waitText, xclick, xkey } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed for right clicks";

const PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEklEQVR4nGP4z8CAFWEXHbQSACj/P8Fu7N9hAAAAAElFTkSuQmCC";
const DOC = {
  name: "demo",
  items: [
    { id: 1, tags: ["a", "b"] },
    { id: 2, tags: [] },
  ],
  logo: PNG,
  nested: { deep: { x: 1 } },
};

let app;
let small;
let big;
before(async () => {
  if (skip) return;
  app = await launch();
  small = join(app.home, "demo.json");
  writeFileSync(small, JSON.stringify(DOC, null, 2));
  // About 20 MB on one line: 2.2 million rows once the records are expanded.
  const records = [];
  for (let i = 0; i < 440_000; i++)
    records.push(`{"id":${i},"name":"item-${i}","ok":true,"v":${i % 97}}`);
  big = join(app.home, "big.json");
  writeFileSync(big, `[${records.join(",")}]`);
});
after(async () => {
  await app?.close();
});

const rows = () => rowsOf(app.driver, ".tree-row");
const selected = async () =>
  app.driver.executeScript(
    "return document.querySelector('.tree-row.selected')?.textContent ?? null",
  );
const treeEl = () => app.driver.findElement(By.css(".tree"));
const rowWith = (text) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.tree-row')].find((r) => r.textContent.startsWith(arguments[0]))",
    text,
  );

async function waitRows(count) {
  let last;
  await app.driver
    .wait(async () => (last = await rows()).count === count, WAIT_MS)
    .catch(() => assert.fail(`${last.count} rows, not ${count}: ${last.texts.join(" | ")}`));
}

async function menuCopy(rowText, entry) {
  await xclick(app, await rowWith(rowText), { button: 3 });
  await waitFor(app.driver, ".menu");
  await (await button(app.driver, entry, ".menu")).click();
  await waitGone(app.driver, ".menu");
  return readClipboard(app);
}

test("browse a document by keys, the bar, the menu and the image preview", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [small]);
  await waitRows(8);
  await (await rowWith("{ 4 keys }")).click();
  const key = async (k) => (await treeEl()).sendKeys(k);
  await key(Key.ARROW_DOWN);
  assert.equal(await selected(), 'name:"demo"L2');
  await key(Key.ARROW_DOWN);
  await key(Key.ARROW_RIGHT); // expanded: its first child
  assert.match(await selected(), /^0:\{ 2 keys \}/);
  await key(Key.ARROW_RIGHT); // collapsed: expands it
  await waitRows(10);
  await key(Key.ARROW_LEFT); // expanded: collapses it
  await waitRows(8);
  await key(Key.ARROW_LEFT); // to the parent
  assert.match(await selected(), /^items:\[ 2 items \]/);
  await key(Key.END);
  assert.match(await selected(), /^deep:\{ 1 key \}/);
  await key(Key.HOME);
  assert.match(await selected(), /^\{ 4 keys \}/);
  assert.equal(
    await driver.executeScript(
      "return document.querySelector('.tree').getAttribute('aria-activedescendant')",
    ),
    "tnode-0",
  );

  await (await button(driver, "Collapse all")).click();
  await waitRows(5);
  await (await button(driver, "Expand all")).click();
  await waitRows(15);
  // A double click on the row toggles it, and so does a click on its twisty, which leaves the
  // selection where it was.
  await xclick(app, await rowWith("nested:"), { repeat: 2 });
  await waitRows(13);
  await (await rowWith("name:")).click();
  await (await (await rowWith("nested:")).findElement(By.css(".twisty"))).click();
  await waitRows(15);
  assert.equal(await selected(), 'name:"demo"L2');

  // The detail strip follows the selection, the value cut to one line.
  await (await rowWith("tags:[ 2 items ]")).click();
  await waitText(driver, ".nd-path", "$.items[0].tags");

  // The context menu's copies, read back from the system clipboard.
  assert.equal(await menuCopy("tags:[ 2 items ]", "Copy JSONPath"), "$.items[0].tags");
  assert.equal(await menuCopy("tags:[ 2 items ]", "Copy JSON Pointer"), "/items/0/tags");
  assert.equal(await menuCopy("1:", "Copy key"), "1");
  const tags = JSON.stringify(DOC, null, 2).match(/\[\n\s+"a",\n\s+"b"\n\s+\]/)[0];
  assert.equal(await menuCopy("tags:[ 2 items ]", "Copy value"), tags);
  assert.equal(await menuCopy('name:"demo"', "Copy raw value"), '"demo"');

  await (await button(driver, "Collapse all")).click();
  await waitRows(5);
  await xclick(app, await rowWith("nested:"), { button: 3 });
  await waitFor(driver, ".menu");
  assert.equal(
    await driver.executeScript("return document.querySelector('.menu button:last-child').disabled"),
    true,
  );
  await saveScreenshot(driver, "tree-menu-dark.png");
  await (await button(driver, "Expand subtree", ".menu")).click();
  await waitRows(7);
  assert.ok((await rows()).texts.some((t) => t.startsWith("x:1")));

  // The image preview of a Base64 PNG.
  await (await driver.findElement(By.css(".tree-img-btn"))).click();
  const img = await waitFor(driver, ".image-img");
  await driver.wait(
    () => driver.executeScript("return arguments[0].naturalWidth === 8", img),
    WAIT_MS,
  );
  assert.equal(await img.getAttribute("alt"), "logo");
  await saveScreenshot(driver, "tree-image-dark.png");
  xkey(app, "Escape");
  await waitGone(driver, ".image-modal");

  await (await button(driver, "Toggle theme")).click();
  await (await rowWith("logo:")).click();
  await waitText(driver, ".nd-path", "$.logo");
  await xclick(app, await rowWith("nested:"), { button: 3 });
  await waitFor(driver, ".menu");
  await saveScreenshot(driver, "tree-menu-light.png");
  xkey(app, "Escape");
  await waitGone(driver, ".menu");
  await (await button(driver, "Toggle theme")).click();
});

test("a 20 MB minified document scrolls to its middle and end", { skip }, async () => {
  const { driver } = app;
  await openFiles(app, [small, big]);
  // The view opens expanded to depth 2: the records and their members.
  const total = 1 + 440_000 * 5;
  const scroller = await driver.findElement(By.css(".tree-view > .scroll"));
  await driver.wait(
    async () =>
      (await driver.executeScript("return arguments[0].scrollHeight", scroller)) > 15_000_000,
    WAIT_MS,
  );
  // The list is taller than the web view lets an element be: the scroll space is scaled.
  const height = await driver.executeScript("return arguments[0].scrollHeight", scroller);
  assert.ok(height < total * 22, `${height} is the full height`);

  const drawnLimit = async () =>
    Math.ceil((await driver.executeScript("return arguments[0].clientHeight", scroller)) / 22) +
    1 +
    2 * 24;
  await driver.executeScript("arguments[0].scrollTop = arguments[0].scrollHeight / 2", scroller);
  /** @type {any} */
  let middle;
  await driver.wait(async () => {
    middle = await rows();
    return middle.count > 0 && middle.levels.every((l) => l === "2" || l === "3");
  }, WAIT_MS);
  assert.ok(middle.count <= (await drawnLimit()), `${middle.count} rows in the DOM`);
  // Records near the middle of the 440,000.
  const id = Number(middle.texts.find((t) => t.startsWith("id:")).slice(3, -2));
  assert.ok(Math.abs(id - 220_000) < 1000, `record ${id} at the middle`);

  // End reaches the very last row, drawn inside the viewport.
  await (await rowWith("id:")).click();
  await (await treeEl()).sendKeys(Key.END);
  await driver.wait(
    async () => (await selected()) === `v:${(440_000 - 1) % 97}L1`,
    WAIT_MS,
    "the last row is not selected",
  );
  const inView = await driver.executeScript(
    `const s = arguments[0].getBoundingClientRect(), r = document.querySelector('.tree-row.selected').getBoundingClientRect();
     return r.top >= s.top && r.bottom <= s.bottom + 1;`,
    scroller,
  );
  assert.ok(inView, "the last row is outside the viewport");
  assert.ok((await rows()).count <= (await drawnLimit()));
  await saveScreenshot(driver, "tree-big-end.png");
});

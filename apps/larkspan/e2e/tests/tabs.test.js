// Tabs as a person meets them in one window: pasted texts under a name a tab already has, a
// strip of more tabs than fit (its active tab kept in view as the window narrows), a file
// changed on disk over the view's own bar, and names that hold direction controls or run to
// thousands of characters. The tests share the window and run in order.
import assert from "node:assert/strict";
import { unlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  WAIT_MS,
  clickButton,
  clickOn,
  countOf,
  hasTool,
  invoke,
  shareWindow,
  pasteTab,
  saveScreenshot,
  waitFor,
  waitGone,
  E2E_APP_BIN,
  changesSettled,
} from "./harness.js";
import {
  openFiles,
  reloadPage,
  resizeTo,
  rowsOf,
  shownPath,
  storeAndReload,
  tabNamesOf,
  waitText,
} from "./views.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";

let app;
let driver;
shareWindow(
  skip,
  (launched) => {
    app = launched;
    driver = launched.driver;
  },
  E2E_APP_BIN,
);

const tabNames = () => tabNamesOf(driver);

async function waitUntil(what, condition) {
  await driver.wait(async () => Boolean(await condition()), WAIT_MS, what);
}

/** Runs `action` in the light theme, then goes back to the dark one. */
async function inLightTheme(action) {
  const theme = () => driver.executeScript("return document.documentElement.dataset.theme");
  for (const wanted of ["light", "dark"]) {
    await clickButton(driver, "Toggle theme", ".toolbar");
    await waitUntil(`the ${wanted} theme`, async () => (await theme()) === wanted);
    if (wanted === "light") await action();
  }
}

/** Closes every tab through its close button, answering "Don't save" for pasted ones. */
async function closeAll() {
  while ((await countOf(driver, ".tab")) > 0) {
    const before = await countOf(driver, ".tab");
    await clickOn(driver, ".tab .close");
    if ((await countOf(driver, '[role="dialog"][aria-label="Close unsaved document"]')) > 0) {
      await clickButton(driver, "Don't save", ".modal");
    }
    await waitUntil("a tab closed", async () => (await countOf(driver, ".tab")) < before);
  }
}

/** How the active tab lies in the strip's visible part: { inside, left, right, from, to }. */
const activeTabPlace = () =>
  driver.executeScript(`
    const strip = document.querySelector(".tabs").getBoundingClientRect();
    const tab = document.querySelector(".tab.active").getBoundingClientRect();
    return { inside: tab.left >= strip.left - 0.5 && tab.right <= strip.right + 0.5,
             left: tab.left, right: tab.right, from: strip.left, to: strip.right };`);

/**
 * The controls inside `css` that something else covers: for each button, the element found at
 * its middle must be the button or lie inside it.
 */
const coveredControls = (css) =>
  driver.executeScript(
    `return [...document.querySelectorAll(arguments[0])].filter((b) => {
       const r = b.getBoundingClientRect();
       const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       return !(hit && b.contains(hit));
     }).map((b) => (b.getAttribute("aria-label") || b.textContent).trim() + " under " +
       (document.elementFromPoint(b.getBoundingClientRect().left + 2, b.getBoundingClientRect().top + 2)?.className ?? "nothing"));`,
    css,
  );

test(
  "pasted text under a name a tab has opens a tab of its own, and closing leaves no document",
  { skip },
  async () => {
    await pasteTab(driver, '{"a": 1}\n', "data.jsonl");
    await pasteTab(driver, '{"b": 2}\n', "data.jsonl");
    assert.deepEqual(await tabNames(), ["data.jsonl", "data (2).jsonl"]);
    // The second one is a JSON Lines document too, and holds its own text.
    const views = await driver.executeScript(
      "return [...document.querySelectorAll('.app > .viewbar .seg button')].map((b) => b.textContent)",
    );
    assert.deepEqual(views, ["Records", "Raw", "Diff"]);
    await saveScreenshot(driver, "pasted-same-name-dark.png");

    await closeAll();
    // Every document the page opened is closed again: no id below a fresh one still answers.
    const probe = await invoke(driver, "open_text", {
      name: "probe.json",
      text: "{}",
    });
    assert.equal(probe.ok, true, JSON.stringify(probe));
    await invoke(driver, "close_document", { id: probe.value.id });
    const open = [];
    for (let id = 0; id <= probe.value.id; ++id) {
      const reply = await invoke(driver, "get_metadata", { id });
      if (reply.ok) open.push([id, reply.value.path]);
      else assert.equal(reply.error, "unknown document id");
    }
    assert.deepEqual(open, []);
  },
);

test("the reload banner leaves the view's own bar reachable", { skip }, async () => {
  const file = join(app.home, "banner.json");
  writeFileSync(file, '{"a": [1, 2, 3]}');
  await openFiles(app, [file]);
  await waitText(driver, ".tree-view .viewbar button", "");
  writeFileSync(file, '{"a": [1, 2, 3, 4]}');
  await waitFor(driver, ".reload-banner", "This file changed on disk.");
  await changesSettled(app);
  assert.deepEqual(await coveredControls(".tree-view .viewbar button"), []);
  await saveScreenshot(driver, "reload-banner-tree-dark.png");

  await clickOn(driver, ".app > .viewbar .seg button", "Raw");
  await waitFor(driver, '.raw-view .viewbar [aria-label="Go to line"]');
  assert.deepEqual(
    await coveredControls(".raw-view .viewbar button, .raw-view .viewbar input"),
    [],
  );
  // The banner still holds its own layer above the view.
  assert.equal(
    await driver.executeScript(
      "return getComputedStyle(document.querySelector('.reload-banner')).zIndex",
    ),
    "40",
  );
  await saveScreenshot(driver, "reload-banner-raw-dark.png");
  await inLightTheme(() => saveScreenshot(driver, "reload-banner-raw-light.png"));
  await clickButton(driver, "Dismiss", ".reload-banner");
  await waitGone(driver, ".reload-banner");
});

test("the tab strip shows the active tab whenever it changes", { skip }, async () => {
  const paths = Array.from({ length: 14 }, (_, k) =>
    join(app.home, `a-document-with-a-long-name-${String(k + 1).padStart(2, "0")}.json`),
  );
  for (const path of paths) writeFileSync(path, "[1]");
  // The last file opened last and is active: the strip has scrolled to its end.
  await openFiles(app, paths);
  assert.deepEqual(await countOf(driver, ".tab"), 14);
  const last = await activeTabPlace();
  assert.ok(last.inside, `the 14th tab lies at ${JSON.stringify(last)}`);
  await saveScreenshot(driver, "tab-strip-fourteen-dark.png");

  // The second file active after all fourteen opened: the strip scrolls back to it.
  await openFiles(app, paths, paths[1]);
  const second = await activeTabPlace();
  assert.ok(second.inside, `the 2nd tab lies at ${JSON.stringify(second)}`);

  // A new tab opens at the end, active and shown.
  await pasteTab(driver, "[2]");
  const pasted = await activeTabPlace();
  assert.ok(pasted.inside, `the pasted tab lies at ${JSON.stringify(pasted)}`);
  await closeAll();
});

test("the active tab stays in view while the window narrows", { skip }, async () => {
  const paths = Array.from({ length: 17 }, (_, k) =>
    join(app.home, `a-document-with-a-long-name-${String(k + 1).padStart(2, "0")}.json`),
  );
  for (const path of paths) writeFileSync(path, "[1]");
  try {
    for (const active of [paths.at(-1), paths[8]]) {
      await resizeTo(driver, 1280);
      await openFiles(app, paths, active);
      const wide = await activeTabPlace();
      assert.ok(wide.inside, `at 1280 px the active tab lies at ${JSON.stringify(wide)}`);
      for (const width of [900, 720]) {
        await resizeTo(driver, width);
        // The strip follows the window's width a frame later: polled until the tab is whole.
        let place;
        await driver
          .wait(async () => (place = await activeTabPlace()).inside, WAIT_MS)
          .catch(() =>
            assert.fail(`at ${width} px the active tab lies at ${JSON.stringify(place)}`),
          );
        if (active === paths.at(-1)) {
          await saveScreenshot(driver, `tab-strip-narrowed-${width}-dark.png`);
          await inLightTheme(() => saveScreenshot(driver, `tab-strip-narrowed-${width}-light.png`));
        }
      }
    }
  } finally {
    await resizeTo(driver, 1280);
  }
  await closeAll();
});

/**
 * The strip's visible part above its scroll bar ({ top, bottom }), whether it scrolls, and each
 * tab's box and its name's offset from the tab's top.
 */
const stripBoxes = () =>
  driver.executeScript(`
    const strip = document.querySelector(".tabs");
    const top = strip.getBoundingClientRect().top + strip.clientTop;
    return {
      top, bottom: top + strip.clientHeight, scrolls: strip.scrollWidth > strip.clientWidth,
      tabs: [...strip.querySelectorAll(".tab")].map((t) => {
        const box = t.getBoundingClientRect();
        const name = t.querySelector(".tab-name").getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, name: name.top - box.top };
      }),
    };`);

test(
  "a strip of more tabs than fit keeps each tab whole above its scroll bar",
  { skip },
  async () => {
    const alone = join(app.home, "alone.json");
    writeFileSync(alone, "[1]");
    await openFiles(app, [alone]);
    const fits = await stripBoxes();
    assert.equal(fits.scrolls, false);
    const [tab] = fits.tabs;

    const paths = Array.from({ length: 14 }, (_, k) =>
      join(app.home, `a-document-with-a-long-name-${String(k + 1).padStart(2, "0")}.json`),
    );
    for (const path of paths) writeFileSync(path, "[1]");
    await openFiles(app, paths, paths[5]);
    const over = await stripBoxes();
    assert.equal(over.scrolls, true);
    for (const [k, box] of over.tabs.entries()) {
      const where = `tab ${k + 1} at ${JSON.stringify(box)} in ${over.top}..${over.bottom}`;
      assert.ok(box.top >= over.top - 0.5 && box.bottom <= over.bottom + 0.5, where);
      // As tall as a tab of a strip that fits, its name at the same height.
      assert.ok(Math.abs(box.bottom - box.top - (tab.bottom - tab.top)) < 0.5, where);
      assert.ok(Math.abs(box.name - tab.name) < 0.5, where);
    }
    await saveScreenshot(driver, "tab-strip-overflow-dark.png");
    await inLightTheme(() => saveScreenshot(driver, "tab-strip-overflow-light.png"));
    await closeAll();
  },
);

test(
  "a session of many files comes back whole, its stored tab shown from the start",
  { skip },
  async () => {
    const paths = Array.from({ length: 30 }, (_, k) =>
      join(app.home, `restored-${String(k + 1).padStart(2, "0")}.json`),
    );
    paths.forEach((path, k) => writeFileSync(path, `{"file": ${k + 1}, "items": [1, 2]}`));
    const active = paths[11];
    await storeAndReload(driver, paths, active);
    // Every drawing of the strip until the stored tab's rows show, as "<tabs>:<active tab>": the
    // tabs do not come in one by one, each taking the view over on its way.
    const seen = await driver.executeAsyncScript(
      `const [count, done] = [arguments[0], arguments[arguments.length - 1]];
     const seen = [];
     const t0 = performance.now();
     (function poll() {
       const state = document.querySelectorAll(".tab").length + ":" +
         (document.querySelector(".tab.active")?.title ?? "");
       if (seen.at(-1) !== state) seen.push(state);
       const rows = document.querySelector('.tree-row[role="treeitem"]');
       if ((state.startsWith(count + ":") && rows) || performance.now() - t0 > 20000) return done(seen);
       requestAnimationFrame(poll);
     })();`,
      paths.length,
    );
    assert.deepEqual(
      seen.filter((state) => !state.endsWith(`:${active}`) && state !== "0:"),
      [],
      seen.join(", "),
    );
    assert.equal(seen.at(-1), `${paths.length}:${active}`);
    assert.deepEqual(
      await tabNames(),
      paths.map((path) => path.slice(path.lastIndexOf("/") + 1)),
    );
    // The view is the stored tab's: its document's rows.
    const { texts } = await rowsOf(driver, ".tree-row");
    assert.ok(
      texts.some((t) => t.includes("file") && t.includes("12")),
      texts.join(" | "),
    );
    const place = await activeTabPlace();
    assert.ok(place.inside, `the stored tab lies at ${JSON.stringify(place)}`);
    await saveScreenshot(driver, "restored-thirty-dark.png");
    await closeAll();
  },
);

test(
  "a name holding a right-to-left override reads in order, and a long recent name is cut",
  { skip },
  async () => {
    // Shown as it is, "invoice" + U+202E + "nosj.fdp" reads "invoicepdf.json".
    const tricky = join(app.home, "invoice\u202Enosj.fdp");
    writeFileSync(tricky, '{"total": 1}');
    await openFiles(app, [tricky]);
    const shown = await driver.executeScript(`
      return [".tab-name", ".status-path"].map((css) => {
        const el = document.querySelector(css);
        return [el.textContent, el.dir, getComputedStyle(el).unicodeBidi];
      });`);
    assert.deepEqual(shown, [
      ["invoice\uFFFDnosj.fdp", "auto", "isolate"],
      [shownPath(tricky), "auto", "isolate"],
    ]);
    await saveScreenshot(driver, "bidi-name-tab-dark.png");

    // A recent list edited by hand: a name of 4,000 characters, near the longest path there can be.
    const long = `/x/${"n".repeat(4_000)}.json`;
    const added = await invoke(driver, "recent_add", { path: long });
    assert.equal(added.ok, true, JSON.stringify(added).slice(0, 200));
    await closeAll();
    // The empty screen reads the list at the page's next start, once no tab is stored.
    await waitUntil("the empty session stored", async () => {
      const stored = await invoke(driver, "session_load");
      return stored.ok && stored.value?.paths?.length === 0;
    });
    await reloadPage(driver);
    await waitFor(driver, ".recent-item .recent-name", "nnnn");
    const page = await driver.executeScript(`
      const names = [...document.querySelectorAll(".recent-name")];
      const long = names.find((n) => n.textContent.length > 3000);
      const open = [...document.querySelectorAll(".drop button")].find((b) => b.textContent === "Open file…");
      const r = open.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return {
        longHeight: long.getBoundingClientRect().height,
        lineHeight: names.find((n) => n !== long).getBoundingClientRect().height,
        longWidth: long.getBoundingClientRect().width,
        listWidth: document.querySelector(".recent").getBoundingClientRect().width,
        openReachable: open.contains(hit),
        titleTop: document.querySelector(".drop-title").getBoundingClientRect().top,
        areaTop: document.querySelector(".empty").getBoundingClientRect().top,
        trickyName: names.find((n) => n.textContent.startsWith("invoice"))?.textContent,
      };`);
    assert.equal(page.longHeight, page.lineHeight, JSON.stringify(page));
    assert.ok(page.longWidth <= page.listWidth, JSON.stringify(page));
    assert.equal(page.openReachable, true);
    // The list is taller than the area: it scrolls from the drop hint's top, which stays shown.
    assert.ok(page.titleTop >= page.areaTop, JSON.stringify(page));
    assert.equal(page.trickyName, "invoice\uFFFDnosj.fdp");
    await saveScreenshot(driver, "recent-long-and-bidi-names-dark.png");
    await inLightTheme(() => saveScreenshot(driver, "recent-long-and-bidi-names-light.png"));
    unlinkSync(tricky);
  },
);

// One journey through the finished product, in the real window and as a person goes: a stored
// session brings back three documents; the tree, a query, a search, a comparison, the records
// of a JSON Lines file, a pasted document, and quitting. Each step checks what is on screen.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { By } from "selenium-webdriver";
import {
  WAIT_MS,
  answerWindow,
  button,
  configDir,
  fieldText,
  findWindow,
  hasTool,
  launch,
  saveScreenshot,
  waitFor,
  waitGone,
  xdo,
} from "./harness.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";
// The views whose steps are checked here; a view still being built is left out.
const built = { tree: true, raw: true, records: true };

const STORE = {
  store: "Larkspan Books",
  items: [
    { id: 1, name: "Alpha", price: 8.95 },
    { id: 2, name: "Beta", price: 12.5 },
    { id: 3, name: "Gamma", price: 3 },
  ],
  owner: { name: "Ada", city: "Oslo" },
};
// The same store later: Gamma moved to the front and costs more, Beta is gone, Delta is new and
// the owner moved. Matched by "id", that is one added, one removed and two changed entries.
const [ALPHA, , GAMMA] = STORE.items;
const STORE_V2 = {
  ...STORE,
  items: [{ ...GAMMA, price: 4 }, ALPHA, { id: 4, name: "Delta", price: 20 }],
  owner: { ...STORE.owner, city: "Bergen" },
};
const EVENTS = [
  { ts: 1, level: "info", msg: "start" },
  { ts: 2, level: "warn", msg: "slow", ms: 950 },
  { ts: 3, level: "info", msg: "done" },
];

let app;
let files;
before(async () => {
  if (skip) return;
  app = await launch(undefined, {
    prepare(home, env) {
      const dir = join(home, "docs");
      mkdirSync(dir);
      files = {
        store: join(dir, "store.json"),
        v2: join(dir, "store-v2.json"),
        events: join(dir, "events.jsonl"),
      };
      writeFileSync(files.store, JSON.stringify(STORE, null, 2));
      writeFileSync(files.v2, JSON.stringify(STORE_V2, null, 2));
      writeFileSync(files.events, EVENTS.map((e) => JSON.stringify(e)).join("\n") + "\n");
      mkdirSync(configDir(env), { recursive: true });
      writeFileSync(
        join(configDir(env), "session.json"),
        JSON.stringify({ paths: [files.store, files.v2, files.events], active: files.store }),
      );
    },
  });
});
after(async () => {
  await app?.close();
});

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Real X input: the window is focused and its page's offset on the screen measured once, so that
// clicks and keys reach the page as a person's would.
let origin;
async function pageOrigin() {
  if (origin) return origin;
  const { driver } = app;
  xdo(app, "windowfocus", "--sync", await findWindow(app, "Larkspan"));
  await driver.executeScript(
    `window.__pointer = null;
     addEventListener("mousemove", (e) => { window.__pointer = [e.screenX - e.clientX, e.screenY - e.clientY, e.clientX, e.clientY]; });`,
  );
  for (let i = 0; !origin; ++i) {
    xdo(app, "mousemove", String(300 + (i % 7)), String(300 + (i % 5)));
    await pause(50);
    const p = await driver.executeScript("return window.__pointer");
    if (p) origin = { x: 300 + (i % 7) - p[2], y: 300 + (i % 5) - p[3] };
    if (i > 200) throw new Error("the page saw no pointer");
  }
  return origin;
}

/** A real click (button 1, or 3 for the right button) in the middle of `element`. */
async function xclick(element, buttonNo = 1) {
  const o = await pageOrigin();
  const r = await app.driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return [r.left + Math.min(r.width / 2, 40), r.top + r.height / 2];`,
    element,
  );
  const [x, y] = [Math.round(r[0]), Math.round(r[1])];
  // The press goes where the page last saw the pointer, so it waits until the page saw it there.
  await until("the pointer over the element", async () => {
    xdo(app, "mousemove", String(o.x + x), String(o.y + y));
    const p = await app.driver.executeScript("return window.__pointer");
    return (p[2] === x && p[3] === y) || p;
  });
  xdo(app, "click", String(buttonNo));
}

/** Opens a drop-down with a real click, answers its list (drawn by the page) with `keys` once
 * an option is highlighted, and tells which options the list showed. */
async function chooseInDropDown(trigger, ...keys) {
  await xclick(trigger);
  await until("the drop-down's list open", async () => {
    const lit = await text('[role="listbox"] [role="option"][data-highlighted]');
    return lit.length === 1 || lit;
  });
  const options = await text('[role="listbox"] [role="option"]');
  await xkeys(...keys);
  await until("the drop-down's list gone", async () => {
    const open = await text('[role="listbox"]');
    return open.length === 0 || open;
  });
  return options;
}

function visibleWindowsNamed(title) {
  try {
    return xdo(app, "search", "--onlyvisible", "--name", `^${title}$`).split("\n").length;
  } catch {
    return 0;
  }
}

/** Real key presses (xdotool key names, e.g. "ctrl+f", "Return", "shift+Return"). */
async function xkeys(...keys) {
  await pageOrigin();
  for (const k of keys) xdo(app, "key", "--delay", "20", k);
}

/** Empties the focused field as a person does: select all, then Backspace. */
async function xclear(field) {
  await xkeys("ctrl+a", "BackSpace");
  await until("the field emptied", async () => (await fieldText(app.driver, field)) === "");
}

/** Real typing into the focused field, shifted characters included, until `field` holds it all
 * (the web view may still be taking keys when xdotool is done). */
async function xtype(field, typed) {
  await pageOrigin();
  const before = await fieldText(app.driver, field);
  xdo(app, "type", "--delay", "10", typed);
  await until(`"${typed}" typed`, async () => {
    const now = await fieldText(app.driver, field);
    return now === before + typed || now;
  });
}

const text = (css) =>
  app.driver.executeScript(
    "return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent)",
    css,
  );

async function until(what, check) {
  let last;
  try {
    await app.driver.wait(async () => {
      last = await check();
      return last === true;
    }, WAIT_MS);
  } catch {
    await saveScreenshot(app.driver, "journey-failed.png").catch(() => {});
    throw new Error(`${what}: ${JSON.stringify(last)}`);
  }
}

/** Waits for an element matching `css` whose text holds `want` (the text as in the page, so also
 * of rows the driver would call hidden while they are placed by a transform). */
async function waitText(css, want) {
  await until(`${css} holding ${want}`, async () => {
    const all = await text(css);
    return all.some((t) => t.includes(want)) || all;
  });
}

/** Waits for the first element matching `css` whose page text holds `want`; answers it. */
async function find(css, want) {
  let el = null;
  await until(`${css} holding ${want}`, async () => {
    el = await app.driver.executeScript(
      `return [...document.querySelectorAll(arguments[0])]
         .find((e) => e.textContent.includes(arguments[1])) ?? null`,
      css,
      want,
    );
    return el !== null || (await text(css));
  });
  return el;
}

async function activeTabName() {
  return (await text(".tab.active .tab-name"))[0];
}

async function chooseView(label) {
  await (await button(app.driver, label, ".viewbar")).click();
  await find(".viewbar .seg .active", label);
}

/** Screenshots in the dark theme, then in the light one, and back to dark with the toolbar's button. */
async function screenshotBothThemes(name) {
  const { driver } = app;
  await saveScreenshot(driver, `${name}-dark.png`);
  for (const theme of ["light", "dark"]) {
    await (await button(driver, "Toggle theme", ".toolbar")).click();
    await until(
      `${theme} theme`,
      async () =>
        theme === (await driver.executeScript("return document.documentElement.dataset.theme")),
    );
    if (theme === "light") await saveScreenshot(driver, `${name}-light.png`);
  }
}

test("the journey", { skip }, async (t) => {
  const { driver } = app;

  await t.test("the stored session restores three tabs, the first one active", async () => {
    await until("three tabs", async () => {
      const names = await text(".tab .tab-name");
      return names.join() === "store.json,store-v2.json,events.jsonl" || names;
    });
    await until("store.json active", async () => (await activeTabName()) === "store.json");
  });

  await t.test("the tree browsed by keys, and a JSONPath copied from its menu", async () => {
    await find(".viewbar .seg .active", "Tree");
    await waitText(".tree-row", "owner");
    const selected = async (want) => waitText(".tree-row.selected", want);
    await xclick(await waitFor(driver, ".tree-row"));
    await selected("3 keys");
    await until("the tree focused", async () =>
      driver.executeScript("return document.activeElement?.getAttribute('role') === 'tree'"),
    );
    // Rows: the root, store, items, its three elements (collapsed), owner, name, city. Each key
    // is pressed once its predecessor has moved the selection.
    for (const [key, want] of [
      ["Down", "store:"],
      ["Down", "items:"],
      ["Down", "0:"],
      ["Right", "0:"], // expands it
      ["Right", "id:1"], // its first child
      ["Down", 'name:"Alpha"'],
      ["Left", "0:"], // the parent
      ["End", 'city:"Oslo"'],
    ]) {
      await xkeys(key);
      await selected(want);
      if (key === "Right" && want === "0:") await waitText(".tree-row", "id:1");
    }

    const row = (await driver.findElements(By.css(".tree-row.selected")))[0];
    await xclick(row, 3);
    await xclick(await find('.menu [role="menuitem"]', "Copy JSONPath"));
    await waitGone(driver, ".menu");

    // The copied path, pasted into the query editor, finds that one node.
    await chooseView("Query");
    const editor = await waitFor(driver, ".query-input");
    await xclick(editor);
    await xkeys("ctrl+a", "ctrl+v");
    await until(
      "the path pasted",
      async () =>
        (await editor.getAttribute("value")) === "$.owner.city" || editor.getAttribute("value"),
    );
    await xkeys("ctrl+Return");
    await until("one match", async () => {
      const meta = await text(".query-meta");
      return /^1 match · \d+ ms$/.test(meta[0] ?? "") || meta;
    });
    assert.deepEqual(await text(".query-results .hit-preview"), ['"Oslo"']);
  });

  await t.test("a JSONPath query, its history and a jump to the tree", async () => {
    const editor = await waitFor(driver, ".query-input");
    await xclick(editor);
    await xclear(editor);
    await xtype(editor, "$.items[*].name");
    await xkeys("ctrl+Return");
    await until("three matches", async () => {
      const meta = await text(".query-meta");
      return /^3 matches · \d+ ms$/.test(meta[0] ?? "") || meta;
    });
    assert.deepEqual(await text(".query-results .hit-preview"), ['"Alpha"', '"Beta"', '"Gamma"']);
    await xclear(editor);
    await xtype(editor, "$..price");
    await xclick(await button(driver, "Run", ".query-actions"));
    await until("the prices", async () => {
      const rows = await text(".query-results .hit-preview");
      return rows.join() === "8.95,12.5,3" || rows;
    });
    assert.match((await text(".query-meta"))[0], /^3 matches · \d+ ms$/);
    await screenshotBothThemes("query-results");

    // Export JSONL: the save dialog offers query-result.jsonl; the folder typed before the
    // offered name is where the file lands.
    const out = join(app.home, "exports");
    mkdirSync(out);
    const saved = join(out, "query-result.jsonl");
    await xclick(await button(driver, "Export JSONL", ".query"));
    await answerWindow(
      app,
      "Save",
      async () => existsSync(saved),
      { key: "Home" },
      { type: `${out}/` },
      { key: "Return" },
    );
    await until(
      "the export written",
      async () => readFileSync(saved, "utf8").trim() === "8.95\n12.5\n3",
    );

    // The history lists the expressions, newest first; choosing one only fills the editor.
    const history = await waitFor(driver, ".query-history");
    assert.equal(await history.getAttribute("textContent"), "History…");
    const entries = await chooseInDropDown(history, "Down", "Return");
    assert.deepEqual(entries, ["$..price", "$.items[*].name", "$.owner.city"]);
    await until(
      "editor filled from history",
      async () => (await editor.getAttribute("value")) === "$.items[*].name",
    );
    assert.equal(await history.getAttribute("textContent"), "History…");
    assert.deepEqual(await text(".query-results .hit-preview"), ["8.95", "12.5", "3"]);

    const rows = await driver.findElements(By.css(".query-results .search-hit"));
    assert.equal(await rows[1].getAttribute("title"), `Reveal in tree · line ${lineOf("12.5")}`);
    await xclick(rows[1]);
    await find(".viewbar .seg .active", "Tree");
    if (!built.tree) return;
    await waitText(".tree-row.selected", "12.5");
  });

  await t.test("a search opened with Ctrl+F steps through its hits and closes", async () => {
    await xkeys("ctrl+f");
    const input = await waitFor(driver, ".search-panel .search-input");
    await until("the search field focused", async () =>
      driver.executeScript("return document.activeElement === arguments[0]", input),
    );
    await xtype(input, "name");
    await xkeys("Return");
    const counter = async (want) =>
      until(`counter ${want}`, async () => {
        const c = (await text(".search-count"))[0];
        return c === want || c;
      });
    await counter("1/4");
    assert.deepEqual(await text(".search-results .hit-path"), [
      "$.items[0].name",
      "$.items[1].name",
      "$.items[2].name",
      "$.owner.name",
    ]);
    await find(".viewbar .seg .active", "Tree");
    if (built.tree) await waitText(".tree-row.selected", "Alpha");
    await screenshotBothThemes("search-over-tree");
    await xclick(input); // back from the theme button
    await xkeys("Return");
    await counter("2/4");
    if (built.tree) await waitText(".tree-row.selected", "Beta");
    await xkeys("shift+Return", "shift+Return");
    await counter("4/4");
    if (built.tree) await waitText(".tree-row.selected", "Ada");
    await xkeys("Return");
    await counter("1/4");
    await xkeys("Escape");
    await waitGone(driver, ".search-panel");
  });

  await t.test("a comparison by key, a chip filter and a jump to the changed line", async () => {
    await xkeys("ctrl+shift+d");
    await find(".viewbar .seg .active", "Diff");
    // The diff view's script may still be on its way on a first use.
    await waitText('.diff-bar [role="combobox"]', "Arrays: by index");
    assert.deepEqual(await text('.diff-bar [role="combobox"]'), [
      "store.json",
      "store-v2.json",
      "Arrays: by index",
    ]);
    const mode = await waitFor(
      driver,
      '.diff-bar [role="combobox"][title="How array elements are matched"]',
    );
    await chooseInDropDown(mode, "Down", "Return");
    const key = await waitFor(driver, '.diff-bar input[placeholder="key"]');
    assert.equal(await key.getAttribute("value"), "id");
    await xclick(await button(driver, "Compare", ".diff-bar"));
    await until("the summary", async () => {
      const chips = await text(".diff-chip");
      return chips.join() === "Added 1,Removed 1,Changed 2" || chips;
    });
    // Paired by id: Alpha is unchanged, Beta removed, Gamma's price changed, Delta added.
    assert.deepEqual(await text(".diff-row .diff-path"), [
      "/items/1",
      "/items/2/price",
      "/items/2",
      "/owner/city",
    ]);
    await screenshotBothThemes("diff");

    await xclick(await button(driver, "Added 1", ".diff-summary"));
    await until("added entries hidden", async () => {
      const tags = await text(".diff-row .diff-tag");
      return tags.join() === "R,C,C" || tags;
    });
    assert.equal(
      await driver.executeScript("return document.querySelector('.diff-chip.added').className"),
      "diff-chip added",
    );
    const removedRight = await waitFor(driver, ".diff-row.removed .diff-side.right");
    assert.equal(await removedRight.getAttribute("textContent"), "—");
    assert.equal(await removedRight.getAttribute("title"), "absent");
    assert.equal(await removedRight.isEnabled(), false);

    const city = (await driver.findElements(By.css(".diff-row.changed .diff-side.right")))[1];
    assert.equal(await city.getAttribute("textContent"), '"Bergen"');
    const line = lineOf('"Bergen"', STORE_V2);
    assert.equal(await city.getAttribute("title"), `right line ${line}`);
    await xclick(city);
    await until("store-v2.json active", async () => (await activeTabName()) === "store-v2.json");
    await find(".viewbar .seg .active", "Raw");
    if (!built.raw) return;
    await waitText(".raw-row", '"city": "Bergen"');
  });
  await t.test("the records of the JSON Lines file, and a column chosen", async () => {
    await xclick(await find(".tab", "events.jsonl"));
    await find(".viewbar .seg .active", "Records");
    await until("the first fields as columns", async () => {
      const heads = await text(".jsonl-th");
      return heads.join() === "ts,level,msg,ms" || heads;
    });
    await waitText(".jsonl-count", "3 records");
    await xclick(await find(".jsonl-cols .opt", "level"));
    await until("level left out", async () => {
      const heads = await text(".jsonl-th");
      return heads.join() === "ts,msg,ms" || heads;
    });
    await xclick(await find(".jsonl-cols .opt", "level"));
    await until("level at the end", async () => {
      const heads = await text(".jsonl-th");
      return heads.join() === "ts,msg,ms,level" || heads;
    });
    await waitText(".jsonl-row", "warn");
  });

  await t.test("a pasted document, edited, and the quit question", async () => {
    await xclick(await button(driver, "New tab", ".toolbar"));
    const area = await waitFor(driver, ".paste-area .cm-content");
    await until("the paste field focused", async () =>
      driver.executeScript("return document.activeElement === arguments[0]", area),
    );
    await xtype(area, '{"draft": true}');
    await xclick(await button(driver, "Open in tab", ".paste-modal"));
    await waitGone(driver, ".paste-modal");
    await until("the pasted tab active", async () => (await activeTabName()) === "pasted-1.json");
    await waitText(".tree-row", "draft");

    await xclick(await button(driver, "Edit content", ".viewbar"));
    const edit = await waitFor(driver, ".paste-area .cm-content");
    await until(
      "the text to edit",
      async () => (await fieldText(driver, edit)) === '{"draft": true}',
    );
    await xclick(edit);
    await xclear(edit);
    await xtype(edit, '{"draft": false, "title": "Notes"}');
    await xclick(await button(driver, "Apply", ".paste-modal"));
    await waitGone(driver, ".paste-modal");
    await waitText(".tree-row", '"Notes"');

    // Closing the window asks first, since the pasted text lives only in the window.
    await driver.executeScript("window.__SHELL_BRIDGE__.invoke('shell:window.close')");
    await find(".modal-title", "Quit Larkspan?");
    await waitText(
      ".modal",
      "You have 1 pasted tab that isn't saved to a file. Save it before quitting?",
    );
    await xclick(await button(driver, "Quit without saving", ".modal"));
    await until("the window gone", async () => visibleWindowsNamed("Larkspan") === 0);
  });
});

/** The line of a value's first appearance in a stored document. */
function lineOf(value, doc = STORE) {
  return (
    JSON.stringify(doc, null, 2)
      .split("\n")
      .findIndex((l) => l.includes(value)) + 1
  );
}

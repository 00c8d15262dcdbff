// Drop-downs in the real window: the open list is the page's own, in the theme's colours and
// driven by real keys; the diff's sides follow the tabs that close.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  button,
  clickButton,
  countOf,
  hasTool,
  launch,
  saveScreenshot,
  setField,
  waitFor,
  waitGone,
} from "./harness.js";
import { openFiles, waitText, xclick, xkey } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed for real clicks and keys";

// The list is drawn like a menu: elevated ground, strong border, the highlighted option on the
// accent. The colours of both themes' tokens, as the page computes them.
const LOOK = {
  dark: { list: "rgb(22, 27, 34)", border: "rgb(48, 58, 70)", text: "rgb(230, 237, 243)" },
  light: { list: "rgb(246, 248, 250)", border: "rgb(194, 202, 211)", text: "rgb(28, 33, 40)" },
};
const ACCENT = { dark: "rgb(76, 141, 255)", light: "rgb(9, 105, 218)" };

let app;
let files;
before(async () => {
  if (skip) return;
  app = await launch();
  const at = (name) => join(app.home, name);
  files = { right: at("right.json"), spare: at("spare.json"), left: at("left.json") };
  writeFileSync(files.left, JSON.stringify({ a: 1, b: [1, 2] }));
  writeFileSync(files.right, JSON.stringify({ a: 2, b: [1, 2] }));
  writeFileSync(files.spare, JSON.stringify({ a: 1, b: [1, 2], c: true }));
  // The last one is active: the diff starts with left.json against the first other tab.
  await openFiles(app, [files.right, files.spare, files.left]);
  await clickButton(app.driver, "Diff", ".viewbar");
  await waitFor(app.driver, ".diff-bar");
});
after(async () => {
  await app?.close();
});

const picker = (name, scope = ".diff-bar") =>
  waitFor(app.driver, `${scope} [aria-label="${name}"]`);
const shown = async (name) => (await (await picker(name)).getAttribute("textContent")).trim();

async function until(what, check) {
  let last;
  await app.driver
    .wait(async () => (last = await check()) === true, WAIT_MS)
    .catch(async () => {
      await saveScreenshot(app.driver, "dropdowns-failed.png").catch(() => {});
      throw new Error(`${what}: ${JSON.stringify(last)}`);
    });
}

async function setTheme(theme) {
  const { driver } = app;
  const now = () => driver.executeScript("return document.documentElement.dataset.theme");
  if ((await now()) === theme) return;
  await (await button(driver, "Toggle theme", ".toolbar")).click();
  await until(`${theme} theme`, async () => (await now()) === theme || (await now()));
}

/** Opens the drop-down named `name` (in `scope`) with a real click; answers what its list looks like. */
async function openList(name, scope) {
  await xclick(app, await picker(name, scope));
  /** @type {any} */
  let look;
  await until("the list open in the page", async () => {
    look = await app.driver.executeScript(
      `const list = document.querySelector('[role="listbox"]');
       if (!list) return null;
       const r = list.getBoundingClientRect();
       const s = getComputedStyle(list);
       const lit = list.querySelector('[role="option"][data-highlighted]');
       return {
         // A toolkit menu would have taken the focus from the page.
         pageFocused: document.hasFocus(),
         drawn: r.width > 0 && r.height > 0,
         list: s.backgroundColor, border: s.borderTopColor, text: s.color,
         options: [...list.querySelectorAll('[role="option"]')].map((o) => o.textContent),
         highlighted: lit?.textContent ?? null,
         accent: lit ? getComputedStyle(lit).backgroundColor : null,
       };`,
    );
    return (look?.drawn && look.highlighted !== null) || look;
  });
  return look;
}

const listGone = () => waitGone(app.driver, '[role="listbox"]');

test(
  "a diff side whose tab closes falls back, and its comparison is dropped",
  { skip },
  async () => {
    const { driver } = app;
    assert.equal(await shown("Left document"), "left.json");
    assert.equal(await shown("Right document"), "right.json");
    await clickButton(driver, "Compare", ".diff-bar");
    await waitText(driver, ".diff-summary", "Changed 1");

    await clickButton(driver, "Close right.json");
    await until("right.json's tab closed", async () => (await countOf(driver, ".tab")) === 2);
    assert.equal(await shown("Right document"), "spare.json");
    assert.equal(await countOf(driver, ".diff-summary"), 0);
    assert.equal(await countOf(driver, ".diff-row"), 0);

    await clickButton(driver, "Compare", ".diff-bar");
    await waitText(driver, ".diff-summary", "Added 1");
    assert.equal(await countOf(driver, ".parse-error-banner"), 0);
    await saveScreenshot(driver, "diff-side-fallback-dark.png");
  },
);

test("a drop-down opens its list in the page, in the theme, and takes keys", { skip }, async () => {
  for (const theme of ["dark", "light"]) {
    await setTheme(theme);
    const look = await openList("Array matching");
    assert.deepEqual(look, {
      pageFocused: true,
      drawn: true,
      ...LOOK[theme],
      options: ["Arrays: by index", "Arrays: by key"],
      highlighted: "Arrays: by index",
      accent: ACCENT[theme],
    });
    await saveScreenshot(app.driver, `dropdown-open-${theme}.png`);
    // Escape closes the list and keeps the choice.
    xkey(app, "Escape");
    await listGone();
    assert.equal(await shown("Array matching"), "Arrays: by index");
  }

  // Over the search panel, Escape closes the list first, then the panel.
  xkey(app, "ctrl+f");
  await waitFor(app.driver, ".search-panel");
  await openList("Array matching");
  xkey(app, "Escape");
  await listGone();
  assert.equal(await countOf(app.driver, ".search-panel"), 1);
  xkey(app, "Escape");
  await waitGone(app.driver, ".search-panel");

  // Arrow and Enter choose; the mode's key field appears.
  await openList("Array matching");
  xkey(app, "Down", "Return");
  await listGone();
  assert.equal(await shown("Array matching"), "Arrays: by key");
  await waitFor(app.driver, '.diff-bar input[placeholder="key"]');
  // The focus is back on the control: the keyboard alone opens it again.
  xkey(app, "space");
  await until("the list open from the keyboard", async () =>
    app.driver
      .executeScript(
        `return document.querySelector('[role="option"][data-highlighted]')?.textContent ?? null`,
      )
      .then((lit) => lit === "Arrays: by key" || lit),
  );
  xkey(app, "Up", "Return");
  await listGone();
  assert.equal(await shown("Array matching"), "Arrays: by index");

  // Typing the start of a name goes to it.
  const sides = await openList("Right document");
  assert.deepEqual(sides.options, ["spare.json", "left.json"]);
  assert.equal(sides.highlighted, "spare.json");
  xkey(app, "l");
  await until("left.json highlighted", async () =>
    app.driver.executeScript(
      `return document.querySelector('[role="option"][data-highlighted]')?.textContent === "left.json"`,
    ),
  );
  xkey(app, "Return");
  await listGone();
  assert.equal(await shown("Right document"), "left.json");
  await setTheme("dark");
});

test(
  "the query history fills the editor from the page's list and hands it the focus",
  { skip },
  async () => {
    const { driver } = app;
    await clickButton(driver, "Query", ".viewbar");
    for (const expr of ["$.a", "$.b[*]"]) {
      await setField(driver, ".query-input", expr);
      await clickButton(driver, "Run", ".query-actions");
      await waitText(driver, ".query-meta", "match");
    }
    const history = await picker("History", ".query-actions");
    for (const theme of ["dark", "light"]) {
      await setTheme(theme);
      const look = await openList("History", ".query-actions");
      assert.deepEqual([look.options, look.highlighted], [["$.b[*]", "$.a"], "$.b[*]"]);
      assert.deepEqual([look.list, look.accent], [LOOK[theme].list, ACCENT[theme]]);
      await saveScreenshot(driver, `history-open-${theme}.png`);
      xkey(app, "Escape");
      await listGone();
    }
    await openList("History", ".query-actions");
    xkey(app, "Down", "Return");
    await listGone();
    await until("the editor filled and focused", async () => {
      const state = await driver.executeScript(
        "const e = document.querySelector('.query-input'); return [e.value, document.activeElement === e];",
      );
      return (state[0] === "$.a" && state[1]) || state;
    });
    assert.equal(await history.getAttribute("textContent"), "History…");
    const cut = await driver.executeScript(
      "const v = arguments[0].querySelector('.dropdown-value'); return v.scrollWidth > v.clientWidth;",
      history,
    );
    assert.equal(cut, false, "the closed control cuts its text");
    await setTheme("dark");
  },
);

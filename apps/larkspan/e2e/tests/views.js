// What the tree, raw and records tests share: opening files through a stored session, real
// pointer input on the program's window, and reading the system clipboard back.
import { By } from "selenium-webdriver";
import { WAIT_MS, clickButton, pause, saveScreenshot, xdo } from "./harness.js";

/** A path as the page shows it: each direction control drawn as U+FFFD. */
/** The names in the tab strip, in order. */
export const tabNamesOf = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('.tab .tab-name')].map((e) => e.textContent)",
  );

export const shownPath = (path) =>
  path.replace(/[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g, "\uFFFD");

/**
 * Reloads the page and waits up to `timeout` ms for the new one's frame; a marker on the old page
 * tells the two apart.
 */
export async function reloadPage(driver, timeout = WAIT_MS) {
  await driver.executeScript("window.__old = true; setTimeout(() => location.reload(), 0);");
  await driver.wait(
    () =>
      driver
        .executeScript("return !window.__old && !!document.querySelector('.app')")
        .catch(() => false),
    timeout,
  );
}

/**
 * Stores `paths` as the session, `active` active, and reloads the page, which reopens them at its
 * start; resolves once the new page's frame is drawn, while its files may still be opening.
 */
export async function storeAndReload(driver, paths, active) {
  // The page saves its tabs 300 ms after they last changed (a view switched, a file opened): a
  // save still pending on the old page would store its own tabs over these between this save
  // and the reload, and the new page would open those. The old page is going away, so every
  // timer it has is cleared first, in the same turn of its event loop as the save's request;
  // the reload follows in the turn that takes the save's answer.
  const stored = await driver.executeAsyncScript(
    `const [paths, active, done] = arguments;
     const clearTimers = () => {
       const last = setTimeout(() => {}, 0);
       for (let id = 0; id <= last; id++) clearTimeout(id);
     };
     clearTimers();
     window.__SHELL_BRIDGE__.invoke("session_save", { value: { paths, active } }).then(
       () => {
         clearTimers();
         window.__old = true;
         done({ ok: true });
         setTimeout(() => location.reload(), 0);
       },
       (error) => done({ ok: false, error: String(error) }));`,
    paths,
    active,
  );
  if (!stored.ok) throw new Error(stored.error);
  // The marker tells the new page from the old one; the driver never waits on a page that is
  // going away, as the reload comes after the script has answered.
  await driver.wait(
    () =>
      driver
        .executeScript("return !window.__old && !!document.querySelector('.app')")
        .catch(() => false), // between the two pages
    WAIT_MS,
  );
}

/**
 * Opens `paths` as the page opens a stored session at its start, `active` (the last one unless
 * given) active, and waits until the new page shows exactly those files.
 */
export async function openFiles(app, paths, active = paths.at(-1)) {
  const { driver } = app;
  await storeAndReload(driver, paths, active);
  let shown = [];
  await driver
    .wait(async () => {
      try {
        shown = await driver.executeScript(
          `if (window.__old) return null;
           return [...document.querySelectorAll(".tab")].map((t) => [t.title, t.classList.contains("active")]);`,
        );
      } catch {
        return false; // between the two pages
      }
      return (
        Array.isArray(shown) &&
        shown.length === paths.length &&
        shown.every(
          ([title, isActive], k) =>
            title === shownPath(paths[k]) && isActive === (paths[k] === active),
        )
      );
    }, WAIT_MS)
    .catch(async () => {
      await saveScreenshot(driver, "open-files-failed.png").catch(() => {});
      throw new Error(`the stored files did not open: the tabs show ${JSON.stringify(shown)}`);
    });
}

/** The program's window on its X server. */
function programWindow(app) {
  const ids = xdo(app, "search", "--onlyvisible", "--name", "^Larkspan$").split("\n");
  return ids.at(-1);
}

/**
 * Clicks the middle of `element` with X input: `button` 1 (left) or 3 (right), `repeat` times
 * (2 for a double click). WebDriver's own pointer actions do not reach the page's context-menu
 * and double-click handlers in this web view.
 */
export async function xclick(app, element, { button = 1, repeat = 1 } = {}) {
  const { driver } = app;
  const rect = await driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return { x: Math.round(r.left + Math.min(r.width / 2, 40)), y: Math.round(r.top + r.height / 2) };`,
    element,
  );
  const id = programWindow(app);
  xdo(app, "mousemove", "--window", id, String(rect.x), String(rect.y));
  xdo(app, "click", "--repeat", String(repeat), "--delay", "60", String(button));
  return rect;
}

/** Presses `keys` (xdotool names) on the program's window. */
export function xkey(app, ...keys) {
  const id = programWindow(app);
  xdo(app, "windowfocus", "--sync", id);
  xdo(app, "key", ...keys);
}

/**
 * The clipboard's text as the program sees it: pasted with a real Ctrl+V into a text area laid
 * over the page for the moment.
 */
export async function readClipboard(app) {
  const { driver } = app;
  await driver.executeScript(
    `const t = document.createElement("textarea");
     t.id = "__clip"; t.style.cssText = "position:fixed;left:0;top:0;width:200px;height:40px;z-index:999";
     document.body.appendChild(t); t.focus();`,
  );
  try {
    xkey(app, "ctrl+v");
    let text = "";
    const deadline = Date.now() + 5_000;
    while (Date.now() < deadline) {
      text = await driver.executeScript("return document.getElementById('__clip').value");
      if (text !== "") break;
      await pause(50);
    }
    return text;
  } finally {
    await driver.executeScript("document.getElementById('__clip')?.remove()");
  }
}

/** The drawn rows matching `css`: their number, texts and tree levels. */
export async function rowsOf(driver, css) {
  return driver.executeScript(
    `const all = [...document.querySelectorAll(arguments[0])];
     return { count: all.length, texts: all.map((r) => r.textContent),
              levels: all.map((r) => r.getAttribute("aria-level")) };`,
    css,
  );
}

/** Waits until the first element matching `css` holds `text` (its text content). */
export async function waitText(driver, css, text) {
  let seen;
  await driver
    .wait(async () => {
      seen = await driver.executeScript(
        "return document.querySelector(arguments[0])?.textContent ?? null",
        css,
      );
      return seen !== null && seen.includes(text);
    }, WAIT_MS)
    .catch(async () => {
      await saveScreenshot(driver, "wait-text-failed.png").catch(() => {});
      throw new Error(`${css} holds ${JSON.stringify(seen)}, not ${JSON.stringify(text)}`);
    });
}

/**
 * The records grid as the user reads it, found by its roles: the headings of the chosen
 * columns, the texts of the drawn record rows and of the invalid ones, and the current row's.
 */
export async function recordsGrid(driver) {
  return driver.executeScript(
    `const grid = document.querySelector('[role="grid"][aria-label="Records"]');
     if (!grid) return null;
     // Row 1 is the header's.
     const rows = [...grid.querySelectorAll('[role="row"]')].filter((r) => r.getAttribute("aria-rowindex") !== "1");
     return {
       headings: [...grid.querySelectorAll('[role="columnheader"]')].map((h) => h.textContent).filter((t) => t !== ""),
       rows: rows.map((r) => r.textContent),
       invalid: rows.filter((r) => r.classList.contains("invalid")).map((r) => r.textContent),
       current: grid.querySelector('[role="row"][aria-selected="true"]')?.textContent ?? null,
     };`,
  );
}

/** Waits until the records grid satisfies `check` (given what recordsGrid answers). */
export async function waitGrid(driver, check, what) {
  let seen = null;
  await driver
    .wait(async () => {
      seen = await recordsGrid(driver);
      return seen !== null && check(seen);
    }, WAIT_MS)
    .catch(async () => {
      await saveScreenshot(driver, "wait-grid-failed.png").catch(() => {});
      throw new Error(`the records grid is not ${what}: ${JSON.stringify(seen)?.slice(0, 2000)}`);
    });
  return seen;
}

/**
 * Waits until `check` answers true; otherwise fails with `what` and the last answer, saving
 * `failShot` first.
 */
export async function waitTrue(driver, what, check, failShot = "wait-true-failed.png") {
  let seen;
  await driver
    .wait(async () => (seen = await check()) === true, WAIT_MS)
    .catch(async () => {
      await saveScreenshot(driver, failShot).catch(() => {});
      throw new Error(`${what}: ${JSON.stringify(seen)}`);
    });
}

/** Saves `name`-light.png and `name`-dark.png through the theme button, ending in dark. */
export async function inBothThemes(driver, name) {
  const theme = () => driver.executeScript("return document.documentElement.dataset.theme");
  for (const wanted of ["light", "dark"]) {
    await clickButton(driver, "Toggle theme", ".toolbar");
    await waitTrue(
      driver,
      `the ${wanted} theme`,
      async () => (await theme()) === wanted || (await theme()),
    );
    await saveScreenshot(driver, `${name}-${wanted}.png`);
  }
}

/** Resizes the window to `width` by 840 and waits until the page has that width. */
export async function resizeTo(driver, width) {
  await driver.manage().window().setRect({ width, height: 840 });
  await waitTrue(driver, `the page ${width} wide`, async () => {
    const now = await driver.executeScript("return window.innerWidth");
    return now === width || now;
  });
}

// The shell's modal message boxes as a person sees them: windows of their own on the program's
// X server, titled like the main window.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { ARTIFACTS, WAIT_MS, pause, xdo } from "./harness.js";

const SCREEN_SHOT = process.env.LARKSPAN_E2E_SCREEN_SHOT;

/** The ids of the program's mapped windows titled "Larkspan": the main window first. */
function programWindows(app) {
  try {
    return xdo(app, "search", "--onlyvisible", "--name", "^Larkspan$").split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/** How many message boxes are shown over the main window. */
export const messageBoxes = (app) => Math.max(0, programWindows(app).length - 1);

/** Waits until `count` message boxes are shown. */
export async function waitForBoxes(app, count) {
  const deadline = Date.now() + WAIT_MS;
  while (messageBoxes(app) !== count) {
    if (Date.now() > deadline) throw new Error(`${messageBoxes(app)} message boxes, not ${count}`);
    await pause(50);
  }
}

/** Answers the newest message box with its default button and waits until it is gone. */
export async function closeBox(app) {
  const before = messageBoxes(app);
  for (let attempt = 1; messageBoxes(app) === before; ++attempt) {
    const id = programWindows(app).at(-1);
    try {
      xdo(app, "windowfocus", "--sync", id);
      xdo(app, "key", "Return");
    } catch {
      // closed in between
    }
    const deadline = Date.now() + 3_000;
    while (Date.now() < deadline && messageBoxes(app) === before) await pause(50);
    if (attempt >= 6) throw new Error("the message box did not close");
  }
}

/**
 * Holds for `ms` that no further message box shows: for what must not happen, a bounded look
 * is all a test can take. The page's calls so far have been answered before it starts.
 */
export async function noNewBox(app, driver, ms = 1_500) {
  const before = messageBoxes(app);
  // Two round trips through the program: whatever the page asked of the shell before them has
  // been handled by the time the second is answered.
  for (let i = 0; i < 2; ++i) {
    await driver.executeAsyncScript(
      `const done = arguments[0];
       window.__SHELL_BRIDGE__.invoke("recent_list", {}).then(() => done(), () => done());`,
    );
  }
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (messageBoxes(app) > before) return false;
    await pause(50);
  }
  return true;
}

/**
 * Saves the whole X screen, the message boxes over the window included (the driver's pictures
 * hold the page only), when the tool for it was built; answers the file or null.
 */
export function saveScreenShot(app, name) {
  if (!SCREEN_SHOT) return null;
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, name);
  execFileSync(SCREEN_SHOT, [file], { env: app.env, timeout: 10_000 });
  return file;
}

/**
 * The newest message box alone as a PNG, saved as `name` and answered as its bytes, once two
 * pictures of it in a row agree (so it has been drawn). Two boxes that draw the same texts give
 * the same bytes wherever they lie. Null when the tool was not built.
 */
export async function boxPicture(app, name) {
  if (!SCREEN_SHOT) return null;
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, name);
  const id = programWindows(app).at(-1);
  const deadline = Date.now() + WAIT_MS;
  let last = null;
  for (;;) {
    execFileSync(SCREEN_SHOT, [file, id], { env: app.env, timeout: 10_000 });
    const bytes = readFileSync(file);
    if (last !== null && bytes.equals(last)) return bytes;
    if (Date.now() > deadline) throw new Error(`the message box ${id} did not settle`);
    last = bytes;
    await pause(150);
  }
}

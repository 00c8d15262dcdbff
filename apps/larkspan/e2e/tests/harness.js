// Starts the program under WebKitWebDriver with a fresh HOME and XDG folders, and gives the tests
// a selenium session on its window, each on an X server of its own (Xvfb).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import { Builder } from "selenium-webdriver";

export const APP_BIN = process.env.LARKSPAN_APP_BIN;
export const E2E_APP_BIN = process.env.LARKSPAN_E2E_APP_BIN ?? APP_BIN;
export const ARTIFACTS = process.env.LARKSPAN_E2E_ARTIFACTS ?? join(tmpdir(), "larkspan-e2e");

// Generous limits for slow, shared machines: every wait is on a condition, so a fast machine
// never waits them out.
export const WAIT_MS = 30_000;

// Every process the suite starts leads a process group of its own (WebKitWebDriver's group also
// holds the program it starts), so that ending a group ends everything below it, and whatever is
// still running when this test file's process ends is killed with it.
const groups = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
    return true;
  } catch {
    return false; // ESRCH: nothing of the group is left
  }
}

process.once("exit", () => {
  for (const pid of groups) killGroup(pid, "SIGKILL");
});
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.once(signal, () => {
    for (const pid of groups) killGroup(pid, "SIGKILL");
    process.exit(128 + (signal === "SIGINT" ? 2 : signal === "SIGTERM" ? 15 : 1));
  });
}

/** Spawns a process in a group of its own, ended with the test file at the latest. */
export function spawnGroup(command, args, options = {}) {
  const child = spawn(command, args, { ...options, detached: true });
  if (child.pid !== undefined) groups.add(child.pid);
  return child;
}

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * Sends `signal` to each of `pids`; a process that has ended meanwhile is skipped. Answers how
 * many took the signal.
 */
export function signalEach(pids, signal) {
  let sent = 0;
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
      ++sent;
    } catch (error) {
      if (/** @type {NodeJS.ErrnoException} */ (error).code !== "ESRCH") throw error;
    }
  }
  return sent;
}

/** Ends a group started by spawnGroup: SIGTERM, then SIGKILL, and waits until it is empty. */
export async function endGroup(child, graceMs = 5_000) {
  const pid = child?.pid;
  if (pid === undefined || !groups.has(pid)) return;
  killGroup(pid, "SIGTERM");
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline && killGroup(pid, 0)) await pause(50);
  for (let i = 0; i < 100 && killGroup(pid, "SIGKILL"); ++i) await pause(50);
  groups.delete(pid);
}

/** Resolves with `promise`, or rejects after `ms`. */
export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, deadline) {
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("connect", () => {
        socket.destroy();
        resolve(true);
      });
      socket.once("error", () => resolve(false));
    });
    if (open) return;
    await pause(50);
  }
  throw new Error(`WebKitWebDriver did not listen on port ${port}`);
}

// Starts an X server of its own, so that no two test files share a screen, pointer or keyboard.
// Without key repeat ("-r"): on a busy machine a key's release may come late, and the server
// would repeat the key meanwhile, typing what the test never asked for.
function startXvfb() {
  const server = spawnGroup(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-r"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  return new Promise((resolve, reject) => {
    let text = "";
    const fail = (why) => {
      clearTimeout(timer);
      server.off("exit", onExit);
      endGroup(server).finally(() => reject(new Error(why)));
    };
    const onExit = (code) => fail(`Xvfb ended with ${code}`);
    const timer = setTimeout(() => fail("Xvfb did not start"), WAIT_MS);
    server.once("exit", onExit);
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        server.off("exit", onExit);
        resolve({ server, display: `:${text.trim()}` });
      }
    });
  });
}

// WebKit runs its web processes in a bubblewrap sandbox. A CI container that allows no new
// namespaces cannot start them at all; only there the suite runs the page unsandboxed.
function sandboxWorks() {
  if (!hasTool("bwrap")) return true; // WebKit then decides for itself
  try {
    execFileSync("bwrap", ["--ro-bind", "/", "/", "--unshare-all", "true"], {
      stdio: "ignore",
      timeout: 10_000,
    });
    return true;
  } catch {
    return false;
  }
}
let sandboxChecked;

/** A fresh HOME with its XDG folders; `launch` removes it when the program ends. */
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), "larkspan-e2e-home-"));
  for (const dir of [".config", ".local/share", ".cache", "run"]) {
    mkdirSync(join(home, dir), { recursive: true, mode: 0o700 });
  }
  return home;
}

/**
 * One window for all of a file's tests, which run in order: launched before the first (unless
 * `skip`), handed to `onLaunch`, and closed after the last.
 * @param {string | false} skip
 * @param {(app: Awaited<ReturnType<typeof launch>>) => void} onLaunch
 * @param {string} [binary]
 */
export function shareWindow(skip, onLaunch, binary = APP_BIN) {
  /** @type {any} */
  let app;
  before(async () => {
    if (skip) return;
    app = await launch(binary);
    onLaunch(app);
  });
  after(async () => {
    await app?.close();
  });
}

/**
 * Launches `binary` and resolves once its page has loaded. `prepare(home, env)`, when given, runs
 * once the fresh HOME exists and before the program starts (to store a session, say). With
 * `keepHome`, the program runs in that HOME (made by makeHome) and leaves it behind, so that a
 * later launch finds its files.
 * @param {string} [binary]
 * @param {{ prepare?: (home: string, env: NodeJS.ProcessEnv) => void, keepHome?: string }} [options]
 */
export async function launch(binary = APP_BIN, { prepare, keepHome } = {}) {
  if (!binary) throw new Error("LARKSPAN_APP_BIN is not set");
  const { server: xvfb, display } = await startXvfb();
  const home = keepHome ?? makeHome();
  const runtime = join(home, "run");
  /** @type {NodeJS.ProcessEnv} */
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: runtime,
    NO_AT_BRIDGE: "1",
    DISPLAY: display,
  };
  delete env.WAYLAND_DISPLAY;
  prepare?.(home, env);
  sandboxChecked ??= sandboxWorks();
  if (!sandboxChecked) env.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = "1";
  const port = await freePort();
  const driverProcess = spawnGroup("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  driverProcess.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const stop = async () => {
    // The driver's group holds the program and its web processes; the display goes last.
    await endGroup(driverProcess);
    await endGroup(xvfb);
    if (keepHome) return;
    try {
      rmSync(home, {
        recursive: true,
        force: true,
        maxRetries: 5,
        retryDelay: 100,
      });
    } catch {
      // A web process that is still shutting down may hold a cache folder; it is temporary.
    }
  };
  try {
    await waitForPort(port, Date.now() + WAIT_MS);
    const builder = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
      browserName: "larkspan",
      // The program lets itself be driven only with this flag and the driver's inspector server.
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    });
    const driver = await withTimeout(builder.build(), 2 * WAIT_MS, "starting the program");
    await driver.wait(
      async () => (await driver.executeScript("return document.readyState")) === "complete",
      WAIT_MS,
    );
    return {
      driver,
      binary,
      home,
      env,
      driverPid: driverProcess.pid,
      stderr: () => stderr,
      async close() {
        try {
          await withTimeout(driver.quit(), WAIT_MS, "ending the session");
        } catch {
          // The window may already be gone.
        }
        await stop();
      },
    };
  } catch (err) {
    await stop();
    throw new Error(`${err.message}\n${stderr}`);
  }
}

/** The program's configuration folder under the environment `env` of a launch. */
export function configDir(env) {
  return join(env.XDG_CONFIG_HOME, "app.larkspan.desktop");
}

/** Process ids of the live (not ended, not zombie) children of `pid`. */
export function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // pid (comm) state ppid ...: comm may hold spaces and parentheses.
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(ppid) === pid && state !== "Z") out.push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  return out;
}

/** Calls the page's bridge; resolves with { ok, value } or { ok: false, error }. */
export async function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__SHELL_BRIDGE__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
    cmd,
    args,
  );
}

/**
 * Waits until every file change made so far has reached the page as its events. One write gives
 * several changes, and the pacer holds the later ones back for a while: a test that acts on the
 * first (Dismiss, Reload) before the rest have come sees the tab marked again. Needs the test
 * build (E2E_APP_BIN), which answers "e2e_changes_settled" after the events it has sent.
 * @param {{ driver: any, binary: string }} app
 */
export async function changesSettled(app) {
  if (app.binary !== E2E_APP_BIN) throw new Error("changesSettled needs the test build");
  await app.driver.wait(
    async () => (await invoke(app.driver, "e2e_changes_settled")).value === true,
    WAIT_MS,
    "the file changes did not settle",
  );
}

/** Posts a raw message on the shell's channel, bypassing the bridge. */
export async function postRaw(driver, message) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     try {
       window.webkit.messageHandlers.shell.postMessage(arguments[0]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: String(error && error.message || error) }));
     } catch (e) { done({ ok: false, error: "threw: " + e }); }`,
    message,
  );
}

export async function saveScreenshot(driver, name) {
  // Two animation frames: whatever the page just rendered has been painted.
  await driver.executeAsyncScript(
    "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
  );
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, name);
  writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
  return file;
}

/** Whether `tool` is on the PATH. */
export function hasTool(tool) {
  try {
    execFileSync("sh", ["-c", 'command -v "$0"', tool], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

// The page as a person sees it. Elements are found by their visible text or accessible name,
// and every wait is on a condition.

/** Waits for the first element matching `css` (and holding `text`, when given). */
export async function waitFor(driver, css, text) {
  let found = null;
  await driver.wait(
    async () => {
      found = await driver.executeScript(
        `const [css, text] = arguments;
         return [...document.querySelectorAll(css)].find(
           (el) => text === null || el.textContent.includes(text)) ?? null;`,
        css,
        text ?? null,
      );
      return found !== null;
    },
    WAIT_MS,
    `no ${css}${text === undefined ? "" : ` holding "${text}"`}`,
  );
  return found;
}

/**
 * How many elements match `css`. Counted in the page: asking the driver for elements that
 * vanish meanwhile fails with "stale element".
 */
export function countOf(driver, css) {
  return driver.executeScript("return document.querySelectorAll(arguments[0]).length", css);
}

/** Waits until no element matches `css`. */
export async function waitGone(driver, css) {
  await driver.wait(
    async () => (await countOf(driver, css)) === 0,
    WAIT_MS,
    `${css} is still shown`,
  );
}

/** Waits for the button whose text or accessible name is `name`, inside `scope` (CSS). */
export async function button(driver, name, scope = "") {
  let found = null;
  await driver.wait(
    async () => {
      found = await driver.executeScript(
        `const [name, scope] = arguments;
         const root = scope ? document.querySelector(scope) : document;
         if (!root) return null;
         return [...root.querySelectorAll("button")].find((b) =>
           b.textContent.trim() === name || b.getAttribute("aria-label") === name) ?? null;`,
        name,
        scope,
      );
      return found !== null;
    },
    WAIT_MS,
    `no button "${name}"`,
  );
  return found;
}

// WebKitWebDriver now and then cannot hand over an element that a script found ("stale
// element"); finding it again is all it takes.
async function retryStale(action) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return await action();
    } catch (err) {
      if (err?.name !== "StaleElementReferenceError" || attempt >= 5) throw err;
      await pause(50);
    }
  }
}

/** Clicks the button named `name` inside `scope`. */
export function clickButton(driver, name, scope = "") {
  return retryStale(async () => (await button(driver, name, scope)).click());
}

/** Clicks the first element matching `css` (and holding `text`, when given). */
export function clickOn(driver, css, text) {
  return retryStale(async () => (await waitFor(driver, css, text)).click());
}

/**
 * Sets the value of the field matching `css` as typing would (one input event). An editor (the
 * paste dialog's text field) gets the text typed over its whole text.
 */
export async function setField(driver, css, text) {
  await waitFor(driver, css);
  await driver.executeScript(
    `const [css, text] = arguments;
     const el = document.querySelector(css);
     const editable = el.querySelector('[contenteditable="true"]');
     if (editable) {
       editable.focus();
       document.execCommand("selectAll");
       document.execCommand("insertText", false, text);
       return;
     }
     const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement : HTMLInputElement;
     Object.getOwnPropertyDescriptor(proto.prototype, "value").set.call(el, text);
     el.dispatchEvent(new Event("input", { bubbles: true }));`,
    css,
    text,
  );
}

/**
 * The text of a field (`target`: the field's CSS selector, or the field): its value, or the lines
 * of an editor (all of them drawn for a text of a few lines; its placeholder is no text).
 */
export function fieldText(driver, target) {
  return driver.executeScript(
    `const el = typeof arguments[0] === "string" ? document.querySelector(arguments[0]) : arguments[0];
     if (!el) return null;
     if (!el.isContentEditable && !el.querySelector(".cm-content")) return el.value;
     return [...el.querySelectorAll(".cm-line")]
       .map((line) => (line.querySelector(".cm-placeholder") ? "" : line.textContent))
       .join("\\n");`,
    target,
  );
}

/** Opens `text` as a pasted tab through the toolbar's "New tab" and the paste dialog. */
export async function pasteTab(driver, text, name = "") {
  const before = await countOf(driver, ".tab");
  await clickButton(driver, "New tab", ".toolbar");
  if (name) await setField(driver, ".paste-name", name);
  await setField(driver, ".paste-area", text);
  await clickButton(driver, "Open in tab", ".paste-modal");
  await driver.wait(
    async () => (await countOf(driver, ".tab")) > before,
    WAIT_MS,
    "the pasted tab did not open",
  );
}

// Real X input (xdotool on the program's own X server): native dialogs, right and double clicks.

/** Runs xdotool against the program's X server; answers its output. */
export function xdo(app, ...args) {
  return execFileSync("xdotool", args, {
    encoding: "utf8",
    timeout: 10_000,
    env: app.env,
  }).trim();
}

/** The id of the mapped window titled `title` (the newest, when several), or "". */
export function visibleWindow(app, title) {
  try {
    return xdo(app, "search", "--onlyvisible", "--name", `^${title}$`).split("\n").at(-1);
  } catch {
    return ""; // xdotool exits 1 when nothing matches
  }
}

/** Waits for a mapped window titled `title`; answers its id. */
export async function findWindow(app, title) {
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline) {
    const id = visibleWindow(app, title);
    if (id) return id;
    await pause(100);
  }
  throw new Error(`no window titled ${title}`);
}

/**
 * Types `steps` ({ type } texts and { key } presses) into the window titled `title` until
 * `answered()` holds. A window that is mapped may not take keys yet on a busy machine, so the
 * steps are repeated (they are meant to be repeatable) while it has not answered.
 */
export async function answerWindow(app, title, answered, ...steps) {
  for (let attempt = 1; ; ++attempt) {
    const id = visibleWindow(app, title) || (await findWindow(app, title));
    try {
      xdo(app, "windowfocus", "--sync", id);
      for (const step of steps) {
        if (step.type) xdo(app, "type", "--delay", "5", step.type);
        if (step.key) xdo(app, "key", step.key);
      }
    } catch {
      // The window closed in between: its answer is on its way.
    }
    const deadline = Date.now() + 5_000;
    while (Date.now() < deadline) {
      if (await answered()) return;
      await pause(50);
    }
    if (attempt >= 6) throw new Error(`the window ${title} gave no answer`);
  }
}

/**
 * Drags `file` from the drag source window onto the program's window and lets go once
 * `seen(name)` holds for the page's "shell://drag-enter" and "shell://drag-over". Answers the
 * drag source's process (end it with endGroup).
 */
export async function dragFile(app, dragSource, file, seen) {
  const source = spawnGroup(dragSource, [file, "1500", "100"], {
    stdio: "ignore",
    env: app.env,
  });
  await findWindow(app, "E2E drag source");
  // Moves the pointer by small steps around (x, y) until the page has seen `name`: the drag
  // starts, and the drop target answers, only as the source and the view take their events.
  const nudgeUntil = async (name, x, y) => {
    const deadline = Date.now() + WAIT_MS;
    for (let i = 0; Date.now() < deadline; ++i) {
      xdo(app, "mousemove", String(x + (i % 5)), String(y + (i % 3)));
      if (await seen(name)) return;
      await pause(50);
    }
    throw new Error(`the page saw no ${name}`);
  };
  xdo(app, "mousemove", "1600", "200");
  xdo(app, "mousedown", "1");
  for (const [x, y] of [
    [1590, 205],
    [1560, 220],
    [1400, 300],
    [1000, 400],
    [640, 420],
  ]) {
    xdo(app, "mousemove", String(x), String(y));
    await pause(20);
  }
  await nudgeUntil("shell://drag-enter", 630, 425);
  await nudgeUntil("shell://drag-over", 630, 425);
  xdo(app, "mouseup", "1");
  return source;
}

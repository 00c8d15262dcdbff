// Big pastes in the real window, at 5 MB and 32 MB of JSON on the X clipboard (three runs each, a
// fresh window per run):
// - prefill: "New tab" to the clipboard's text shown in the paste dialog's field;
// - a key pressed in the filled field: the key sent to the page's keydown and the next frame;
// - open: "Open in tab" to the first tree rows;
// - edit: "Edit content" to the text shown, then "Apply" to the tab's rows drawn anew;
// - close: Ctrl+W to the close question, "Don't save" to the tab gone;
// and, over each step, the longest wait of a trivial script call (the driver's calls go through
// the window's main thread and the page's). Run by hand: `make bench-ui`, or
// `LARKSPAN_APP_BIN=... node bench/paste_bench.js` (figures, not pass or fail).
import { execFileSync } from "node:child_process";
import { loadavg } from "node:os";
import { WAIT_MS, endGroup, findWindow, launch, pause, spawnGroup, xdo } from "../tests/harness.js";

const SIZES = (process.env.LARKSPAN_BENCH_PASTE_MB ?? "5,32").split(",").map(Number);
const RUNS = Number(process.env.LARKSPAN_BENCH_RUNS ?? 3);
// A step that takes longer than this is reported as not done.
const STEP_LIMIT_MS = 10 * 60_000;

/** A compact JSON array of records of about `mb` megabytes, on one line. */
function documentOf(mb) {
  const parts = ["["];
  let size = 1;
  for (let i = 0; size < mb * 1e6; i++) {
    const record = `${i ? "," : ""}{"id":${i},"name":"item-${i}","ok":${i % 3 === 0},"v":${i % 997}}`;
    parts.push(record);
    size += record.length;
  }
  parts.push("]");
  return parts.join("");
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} ms` : "not done");
const spread = (xs) =>
  `min ${ms(Math.min(...xs))} / median ${ms(median(xs))} / max ${ms(Math.max(...xs))}`;
const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`;

// The checks each step waits for, run in the page (its policy allows no evaluated strings).
const CHECK = `
  const [name, arg] = arguments;
  const q = (css) => document.querySelector(css);
  const field = () => q(".paste-modal .paste-area");
  const checks = {
    // What the user sees of the text: the start of its first line and its length in the
    // warning (an editor that draws the part in view), or the whole text (a text area).
    prefilled: () => {
      const el = field();
      if (el instanceof HTMLTextAreaElement) return el.value.length === arg.length;
      return !!el?.querySelector(".cm-line")?.textContent.startsWith(arg.head) &&
        !!q(".paste-modal .paste-warning")?.textContent.includes("(" + arg.chars + " M chars)");
    },
    rows: () => !!q('.main .tree-row[role="treeitem"]') && !q(".paste-modal"),
    newRows: () => !!q('.main .tree-row[role="treeitem"]') && !q(".paste-modal") &&
      q(".main .tree-view") !== window.__view,
    question: () => !!q('[role="dialog"][aria-label="Close unsaved document"]'),
    noTab: () => document.querySelectorAll(".tab").length === 0 && !q(".modal"),
    keyed: () => window.__keyPainted !== undefined,
  };
  return checks[name]();`;

// Starts `action` on the page's next task, so that the script call that starts it returns at
// once and the polls that follow measure how the window answers while it runs.
const START = `
  const [what, label] = arguments;
  const buttonIn = (scope) => [...document.querySelectorAll(scope + " button")].find(
    (b) => b.textContent.trim() === label);
  window.__view = document.querySelector(".main .tree-view");
  setTimeout(() => {
    if (what === "button") buttonIn("")?.click();
  }, 0);`;

const FRAME =
  "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));";

/**
 * Polls `check` with trivial script calls until it holds: the time from `t0` (Date.now()) to the
 * first poll that saw it, and the longest round trip of a call meanwhile.
 */
async function until(driver, t0, check, arg) {
  let longest = 0;
  for (;;) {
    const sent = Date.now();
    const done = await driver.executeScript(CHECK, check, arg ?? null);
    const back = Date.now();
    longest = Math.max(longest, back - sent);
    if (done) {
      // Shown means painted: the frame after the change.
      await driver.executeAsyncScript(FRAME);
      return { took: Date.now() - t0, longest: Math.max(longest, Date.now() - back) };
    }
    if (back - t0 > STEP_LIMIT_MS) return { took: NaN, longest };
  }
}

async function clickButton(driver, label) {
  const t0 = Date.now();
  await driver.executeScript(START, "button", label);
  return t0;
}

/** Makes `text` the X clipboard's content, owned by an xclip of the program's display. */
async function setClipboard(app, text) {
  const owner = spawnGroup("xclip", ["-selection", "clipboard", "-t", "UTF8_STRING", "-i"], {
    env: app.env,
    stdio: ["pipe", "ignore", "ignore"],
  });
  owner.stdin.end(text);
  // The owner takes the clipboard once it has read all of its input, which this process writes
  // while it waits here.
  await new Promise((resolve) => owner.stdin.once("finish", resolve));
  const deadline = Date.now() + 2 * WAIT_MS;
  while (Date.now() < deadline) {
    await pause(200);
    try {
      const got = execFileSync("xclip", ["-selection", "clipboard", "-t", "UTF8_STRING", "-o"], {
        env: app.env,
        timeout: 60_000,
        maxBuffer: 128 << 20,
        stdio: ["ignore", "pipe", "ignore"],
      });
      if (got.length === Buffer.byteLength(text)) return owner;
    } catch {
      // not owned yet
    }
  }
  throw new Error("the clipboard was not set");
}

// In the page: notes when the next key reaches the field and when the frame after it is drawn.
const WATCH_KEY = `
  window.__keyPainted = undefined;
  document.addEventListener("keydown", () => {
    window.__keyAt = performance.timeOrigin + performance.now();
    requestAnimationFrame(() => (window.__keyPainted = performance.timeOrigin + performance.now()));
  }, { capture: true, once: true });`;

async function oneRun(size, text) {
  const app = await launch();
  const { driver } = app;
  const owner = await setClipboard(app, text);
  const out = {};
  const shown = {
    head: text.slice(0, 40),
    chars: (text.length / 1e6).toFixed(1),
    length: text.length,
  };
  try {
    await driver.manage().setTimeouts({ script: STEP_LIMIT_MS });
    out.prefill = await until(driver, await clickButton(driver, "New tab"), "prefilled", shown);

    await driver.executeScript(WATCH_KEY);
    const id = await findWindow(app, "Larkspan");
    xdo(app, "windowfocus", "--sync", id);
    const sent = Date.now();
    xdo(app, "key", "End");
    const keyed = await until(driver, sent, "keyed");
    const painted = await driver.executeScript("return window.__keyPainted");
    out.key = { took: painted - sent, longest: keyed.longest };

    out.open = await until(driver, await clickButton(driver, "Open in tab"), "rows");
    const edit = await until(driver, await clickButton(driver, "Edit content"), "prefilled", shown);
    const apply = await until(driver, await clickButton(driver, "Apply"), "newRows");
    out.editShown = edit;
    out.apply = apply;

    xdo(app, "windowfocus", "--sync", id);
    const closing = Date.now();
    xdo(app, "key", "ctrl+w");
    const question = await until(driver, closing, "question");
    const gone = await until(driver, await clickButton(driver, "Don't save"), "noTab");
    out.close = {
      took: question.took + gone.took,
      longest: Math.max(question.longest, gone.longest),
    };
  } finally {
    await endGroup(owner);
    await app.close();
  }
  return out;
}

const STEPS = [
  ["prefill", "New tab -> prefill shown"],
  ["key", "a key in the filled field -> painted"],
  ["open", "Open in tab -> first rows"],
  ["editShown", "Edit content -> text shown"],
  ["apply", "Apply -> rows"],
  ["close", "Ctrl+W -> question, Don't save -> tab gone"],
];

for (const size of SIZES) {
  const text = documentOf(size);
  const runs = [];
  for (let run = 0; run < RUNS; run++) runs.push(await oneRun(size, text));
  console.log(`${size} MB of JSON on one line (${text.length} chars), ${RUNS} runs (${load()}):`);
  for (const [key, label] of STEPS) {
    const took = runs.map((r) => r[key]?.took ?? NaN);
    const longest = runs.map((r) => r[key]?.longest ?? NaN);
    console.log(`  ${label}: ${spread(took)}; longest script call ${spread(longest)}`);
  }
}

// The tree view on a 200 MB compact array of records, restored from a stored session in the
// real window: launch and page start to the first rows (20 MB and 200 MB, three launches each,
// beside the native open's own time), first rows after reloading the page, scrolls of the
// expanded tree, the rows in the DOM, "Collapse all" and "Expand all" round trips, the native
// page cost and "Copy value" of the root (refused above the copy limit); first, a stored session
// of 150 small files, page start to all of its tabs and the stored one's rows. Run by hand:
// `make bench-ui` (figures, not pass or fail).
import {
  closeSync,
  existsSync,
  mkdirSync,
  openSync,
  readFileSync,
  statSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { By } from "selenium-webdriver";
import { WAIT_MS, childrenOf, configDir, invoke, launch, pause, xdo } from "../tests/harness.js";
import { reloadPage } from "../tests/views.js";

const FILE = process.env.LARKSPAN_BENCH_FILE ?? join(tmpdir(), "larkspan-bench-200mb.json");
const TARGET = 200 * 1024 * 1024;
const SMALL = join(tmpdir(), "larkspan-bench-20mb.json");

function generate(file = FILE, target = TARGET) {
  if (existsSync(file) && statSync(file).size >= target) return;
  const fd = openSync(file, "w");
  writeSync(fd, "[");
  let size = 1;
  let parts = [];
  for (let i = 0; size < target; i++) {
    const record = `${i ? "," : ""}{"id":${i},"name":"item-${i}","ok":${i % 3 === 0},"v":${i % 997}}`;
    parts.push(record);
    size += record.length;
    if (parts.length === 10_000) {
      writeSync(fd, parts.join(""));
      parts = [];
    }
  }
  writeSync(fd, parts.join("") + "]");
  closeSync(fd);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(0)} ms`;
const spread = (xs) =>
  `min ${ms(Math.min(...xs))} / median ${ms(median(xs))} / max ${ms(Math.max(...xs))}`;
const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(1))
    .join(" ")}`;

/** When the process `pid` started, in the clock of Date.now(). */
function startedAt(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const ticks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - ticks / 100) * 1000;
}

/** CPU time (user and system, ms) of `pid` and every process below it. */
function cpuOfTree(pid) {
  let ticks = 0;
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    ticks = Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
  return ticks * 10 + childrenOf(pid).reduce((sum, child) => sum + cpuOfTree(child), 0);
}

/** The program's process below WebKitWebDriver's. */
function programPid(pid) {
  for (const child of childrenOf(pid)) {
    if (readFileSync(`/proc/${child}/comm`, "utf8").trim() === "larkspan") return child;
    const below = programPid(child);
    if (below !== null) return below;
  }
  return null;
}

// The page's side of the start, from its performance timeline (milliseconds since its origin):
// the page's own steps ("start:<step>" marks), the script's and the page's loading, the paints.
const PAGE_TIMELINE = `
  const out = [];
  for (const m of performance.getEntriesByType("mark")) out.push([m.name.replace(/^start:/, "page: "), m.startTime]);
  const nav = performance.getEntriesByType("navigation")[0];
  if (nav) for (const k of ["fetchStart", "responseEnd", "domInteractive", "domContentLoadedEventEnd", "loadEventEnd"])
    out.push(["page load: " + k, nav[k]]);
  for (const r of performance.getEntriesByType("resource"))
    out.push(["fetched " + r.name.slice(r.name.lastIndexOf("/") + 1), r.responseEnd]);
  for (const p of performance.getEntriesByType("paint")) out.push(["paint: " + p.name, p.startTime]);
  return [performance.timeOrigin, out];`;

/**
 * One launch's steps in the clock of Date.now(): the native trace (SHELL_TRACE lines on the
 * program's stderr; a repeated step counts once, at its first time) and the page's timeline.
 */
async function timelineOf(app) {
  const steps = new Map();
  for (const line of app.stderr().split("\n")) {
    const m = /^shell-trace (\d+\.\d+) (.*)$/.exec(line);
    if (m && !steps.has(m[2])) steps.set(m[2], Number(m[1]));
  }
  const [origin, marks] = await app.driver.executeScript(PAGE_TIMELINE);
  for (const [name, at] of marks) if (!steps.has(name)) steps.set(name, origin + at);
  return steps;
}

/** Each step's median time after the launch, in the order of those medians. */
function printTimeline(label, runs) {
  const names = new Set(runs.flatMap((r) => [...r.steps.keys()]));
  const rows = [...names].map((name) => {
    const times = runs.filter((r) => r.steps.has(name)).map((r) => r.steps.get(name) - r.launched);
    return [name, median(times), times.length];
  });
  rows.sort((a, b) => a[1] - b[1]);
  console.log(`${label}, the start step by step (median ms after the launch, of ${runs.length}):`);
  for (const [name, at, n] of rows)
    console.log(`  ${at.toFixed(0).padStart(6)}  ${name}${n < runs.length ? ` (${n} runs)` : ""}`);
}

/** The native open of `file` straight through the bridge (then closed): ms, NaN on failure. */
const timedOpen = (driver, file) =>
  driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
         const t = performance.now();
         window.__SHELL_BRIDGE__.invoke("open_document", { path: arguments[0] }).then(
           (info) => { const took = performance.now() - t;
             window.__SHELL_BRIDGE__.invoke("close_document", { id: info.id }).finally(() => done(took)); },
           () => done(NaN));`,
    file,
  );

/**
 * Three launches with `file` as the stored session: launch and page start to the first rows
 * drawn (the page marks "first-rows" on its timeline), and the native open of the same file
 * timed straight through the bridge afterwards: the engine's open with one round trip.
 */
async function launches(file, label) {
  const fromLaunch = [];
  const fromPage = [];
  const opens = [];
  const cpu = [];
  const timelines = [];
  for (let run = 0; run < 3; run++) {
    const app = await launch(undefined, {
      prepare(home, env) {
        env.SHELL_TRACE = "1";
        // Extra variables for a trial run, "NAME=value NAME=value".
        for (const pair of (process.env.LARKSPAN_BENCH_ENV ?? "").split(" ").filter(Boolean))
          env[pair.slice(0, pair.indexOf("="))] = pair.slice(pair.indexOf("=") + 1);
        mkdirSync(configDir(env), { recursive: true });
        writeFileSync(
          join(configDir(env), "session.json"),
          JSON.stringify({ paths: [file], active: file }),
        );
      },
    });
    try {
      const { driver } = app;
      const pid = programPid(app.driverPid);
      const launched = pid === null ? NaN : startedAt(pid);
      await driver.wait(
        () => driver.executeScript("return performance.getEntriesByName('first-rows').length > 0"),
        5 * WAIT_MS,
      );
      const page = await driver.executeScript(
        "return [performance.timeOrigin, performance.getEntriesByName('first-rows')[0].startTime]",
      );
      // Soon after the first rows: the page's and the web view's work to get there, whatever the
      // machine's load made of the wall-clock time.
      if (pid !== null) cpu.push(cpuOfTree(pid));
      fromLaunch.push(page[0] + page[1] - launched);
      fromPage.push(page[1]);
      timelines.push({ launched, steps: await timelineOf(app) });
      await driver.manage().setTimeouts({ script: 5 * WAIT_MS });
      // The restored document (the launch's first, id 0) is closed first, so the open is timed
      // as the start made it, without a second copy held beside it.
      await invoke(driver, "close_document", { id: 0 });
      const open = await timedOpen(driver, file);
      opens.push(open);
    } finally {
      await app.close();
    }
  }
  console.log(`${label}, launch -> first rows: ${spread(fromLaunch)} (${load()})`);
  console.log(`${label}, page start -> first rows: ${spread(fromPage)}`);
  console.log(`${label}, native open through the bridge: ${spread(opens)}`);
  const over = fromPage.map((p, i) => p - opens[i]);
  console.log(`${label}, page start -> first rows beyond the open: ${spread(over)}`);
  if (cpu.length)
    console.log(`${label}, CPU time of the program and its web processes: ${spread(cpu)}`);
  printTimeline(label, timelines);
}

// Resolves in the page, with performance.now(), once the named check holds. (The page's policy
// allows no evaluated strings, so the checks are part of the script.)
const PAGE_WAIT = `
  const q = (css) => document.querySelector(css);
  const all = (css) => document.querySelectorAll(css);
  const real = () => all(".tree-row").length > 0 && !q(".tree-row.pending");
  const checks = {
    first: () => !!q('.tree-row[role="treeitem"]'),
    expanded: () => q(".tree-view > .scroll")?.scrollHeight > 1e6 && real(),
    real,
    // Real rows, and not the ones drawn when the check began (a scroll has been drawn).
    moved: () => {
      if (window.__pendingAt === undefined && q(".tree-row.pending")) window.__pendingAt = performance.now();
      return real() && q(".tree-row")?.id !== window.__before;
    },
    collapsed: () => all('.tree-row[aria-expanded="false"]').length > 3 && real(),
    deep: () => all('.tree-row[aria-level="3"]').length > 3 && real(),
  };
  const [check, limit] = [checks[arguments[0]], arguments[1]];
  const done = arguments[arguments.length - 1];
  const t0 = performance.now();
  (function poll() {
    const now = performance.now();
    if (check()) return done({ at: now, took: now - t0 });
    if (now - t0 > limit) return done({ at: now, took: -1 });
    requestAnimationFrame(poll);
  })();`;

/**
 * Opens of the 200 MB file in a running window, each a few seconds after the last was closed:
 * by then this machine has taken the freed memory back, so each open fills fresh pages, as a
 * user's open of a large file does.
 */
async function coldOpens(driver) {
  const times = [];
  for (let i = 0; i < 4; i++) {
    await pause(4000);
    times.push(await timedOpen(driver, FILE));
  }
  console.log(`200 MB, open in a running window, fresh memory: ${spread(times)} (${load()})`);
}

const TABS = 150;

/** `TABS` small documents of about 4.8 KB each, made once. */
function smallFiles() {
  const dir = join(tmpdir(), "larkspan-bench-tabs");
  mkdirSync(dir, { recursive: true });
  const paths = [];
  for (let k = 0; k < TABS; k++) {
    const path = join(dir, `doc-${String(k).padStart(3, "0")}.json`);
    if (!existsSync(path)) {
      const items = [];
      for (let i = 0; JSON.stringify({ items }).length < 4800; i++)
        items.push({ id: i, name: `entry-${k}-${i}`, ok: i % 2 === 0, tags: ["a", "b"] });
      writeFileSync(path, JSON.stringify({ items }));
    }
    paths.push(path);
  }
  return paths;
}

// Resolves with the page's clock at which every one of `count` tabs is in the strip, the stored
// one active and its first rows drawn: the restore's own mark when it has one (the check may
// begin later than that), else the first animation frame that shows them.
const TABS_WAIT = `
  const [count, active, limit] = arguments;
  const done = arguments[arguments.length - 1];
  const whole = () => document.querySelectorAll(".tab").length === count &&
    document.querySelector(".tab.active")?.title === active &&
    !!document.querySelector('.tree-row[role="treeitem"]');
  const t0 = performance.now();
  (function poll() {
    const now = performance.now();
    const mark = performance.getEntriesByName("start:tabs")[0];
    if (whole()) return done(mark && mark.startTime < t0 ? Math.max(mark.startTime,
      performance.getEntriesByName("first-rows")[0]?.startTime ?? 0) : now);
    if (now - t0 > limit) return done(-1);
    requestAnimationFrame(poll);
  })();`;

/** Three launches restoring `TABS` small files, one in the middle active: page start to all tabs. */
async function manyTabs() {
  const paths = smallFiles();
  const active = paths[Math.floor(TABS / 2)];
  const times = [];
  const timelines = [];
  for (let run = 0; run < 3; run++) {
    const app = await launch(undefined, {
      prepare(home, env) {
        env.SHELL_TRACE = "1";
        mkdirSync(configDir(env), { recursive: true });
        writeFileSync(join(configDir(env), "session.json"), JSON.stringify({ paths, active }));
      },
    });
    try {
      await app.driver.manage().setTimeouts({ script: 5 * WAIT_MS });
      times.push(await app.driver.executeAsyncScript(TABS_WAIT, TABS, active, 4 * WAIT_MS));
      const pid = programPid(app.driverPid);
      // The native side's steps of each file are left out: 150 of them say little.
      const steps = await timelineOf(app);
      for (const name of steps.keys()) if (name.includes(dirname(active))) steps.delete(name);
      timelines.push({ launched: pid === null ? NaN : startedAt(pid), steps });
    } finally {
      await app.close();
    }
  }
  console.log(`${TABS} files of 4.8 KB, page start -> all tabs: ${spread(times)} (${load()})`);
  printTimeline(`${TABS} files`, timelines);
}

async function main() {
  if (!process.env.LARKSPAN_BENCH_SKIP_TABS) await manyTabs();
  if (process.env.LARKSPAN_BENCH_TABS_ONLY) return;
  generate();
  generate(SMALL, 20 * 1024 * 1024);
  console.log(`document: ${FILE}, ${(statSync(FILE).size / 1e6).toFixed(0)} MB`);
  if (!process.env.LARKSPAN_BENCH_SKIP_LAUNCHES) {
    await launches(SMALL, "20 MB");
    if (!process.env.LARKSPAN_BENCH_SMALL_ONLY) await launches(FILE, "200 MB (warm)");
  }
  if (process.env.LARKSPAN_BENCH_LAUNCHES_ONLY) return;
  const app = await launch();
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 5 * WAIT_MS });
  const pageWait = (check, limit = 60_000) => driver.executeAsyncScript(PAGE_WAIT, check, limit);
  try {
    await invoke(driver, "session_save", { value: { paths: [FILE], active: FILE } });
    const starts = [];
    for (let run = 0; run < 3; run++) {
      // Run 0 opens it cold in this process; the later ones are warm opens of the same file.
      // Each start opens the file anew: the last start's document is closed first.
      if (run > 0) await invoke(driver, "close_document", { id: run - 1 });
      await reloadPage(driver, WAIT_MS);
      const first = await pageWait("first");
      const expanded = await pageWait("expanded");
      starts.push([first.at, expanded.at]);
      console.log(
        `start ${run}: first rows ${ms(first.at)} after the page's start, expanded to depth 2 at ${ms(expanded.at)}`,
      );
    }

    const total = await driver.executeScript(
      `return window.__SHELL_BRIDGE__ ? document.querySelector(".statusbar")?.textContent : ""`,
    );
    console.log(`status: ${total}`);

    const scroller = await driver.findElement(By.css(".tree-view > .scroll"));
    const scrolls = [];
    for (const at of [0.5, 0.1, 0.9, 0.33, 0.77, 0.999, 0.25, 0.6]) {
      await driver.executeScript(
        `window.__before = document.querySelector(".tree-row")?.id;
         arguments[0].scrollTop = arguments[0].scrollHeight * arguments[1];`,
        scroller,
        at,
      );
      const r = await pageWait("moved");
      scrolls.push(r.took);
      if (process.env.LARKSPAN_BENCH_DEBUG)
        console.log(
          "placeholders after",
          await driver.executeScript(
            "const t = window.__pendingAt; window.__pendingAt = undefined; return t",
          ),
          "real at",
          r.at,
          "took",
          r.took,
        );
    }
    console.log(
      `scroll anywhere until real rows: median ${ms(median(scrolls))}, max ${ms(Math.max(...scrolls))} (${scrolls.map((s) => s.toFixed(0)).join(", ")})`,
    );
    const dom = await driver.executeScript(
      "const s = document.querySelector('.tree-view > .scroll'); return [document.querySelectorAll('.tree-row').length, Math.ceil(s.clientHeight / 22) + 1 + 48];",
    );
    console.log(`rows in the DOM: ${dom[0]} (drawn plus overscan at most ${dom[1]})`);

    const native = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const b = window.__SHELL_BRIDGE__;
      (async () => {
        const w = await b.invoke("get_tree_window", { id: 2, offset: 0, limit: 1 });
        const out = [];
        for (const f of [0, 0.5, 0.999]) {
          const t = performance.now();
          await b.invoke("get_tree_window", { id: 2, offset: Math.floor(w.total * f), limit: 400 });
          out.push(performance.now() - t);
        }
        const sizes = [];
        for (const limit of [1, 50, 600]) {
          const t = performance.now();
          await b.invoke("get_tree_window", { id: 2, offset: Math.floor(w.total / 2), limit });
          sizes.push(performance.now() - t);
        }
        return { total: w.total, out, sizes };
      })().then(done, (e) => done({ error: String(e) }));`);
    console.log(
      `native get_tree_window of 400 rows seen from the page: ${native.out?.map(ms).join(", ")} (total ${native.total} rows)`,
    );
    console.log(`  at the middle, 1 / 50 / 600 rows: ${native.sizes?.map(ms).join(" / ")}`);

    for (const [label, check] of [
      ["Collapse all", "collapsed"],
      ["Expand all", "deep"],
    ]) {
      await driver.executeScript("document.querySelector('.tree-view > .scroll').scrollTop = 0");
      const button = await driver.executeScript(
        "return [...document.querySelectorAll('.tree-view .viewbar button')].find((b) => b.textContent === arguments[0])",
        label,
      );
      const t0 = await driver.executeScript("return performance.now()");
      await button.click();
      const r = await pageWait(check);
      console.log(`${label} round trip: ${ms(r.at - t0)}`);
    }

    // Copy value of the root: above the copy limit the view refuses it with a message box (a
    // second window titled as the program) instead of moving the whole document.
    await (await driver.findElement(By.css(".tree-row"))).click();
    await driver.wait(
      async () =>
        (await driver.findElements(By.css(".node-detail:not([aria-hidden]) .nd-value"))).length > 0,
      WAIT_MS,
    );
    const windows = () =>
      xdo(app, "search", "--onlyvisible", "--name", "^Larkspan$").split("\n").length;
    const before = windows();
    const t0 = Date.now();
    await (await driver.findElement(By.css('button[title="Copy value"]'))).click();
    while (windows() === before && Date.now() - t0 < 30_000)
      await new Promise((r) => setTimeout(r, 50));
    const shown = windows() > before;
    console.log(
      `Copy value of the root: ${shown ? `refused with a message after ${Date.now() - t0} ms` : "no message in 30 s"}`,
    );
    if (shown) xdo(app, "key", "Return");
    await coldOpens(driver);
  } finally {
    await app.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

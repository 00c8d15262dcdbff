// The tree view on a 200 MB compact array of records, restored from a stored session in the
// real window: first rows after the page's start, scrolls of the expanded tree, the rows in the
// DOM, "Collapse all" and "Expand all" round trips, the native page cost and "Copy value" of
// the root. Run by hand: `make bench-ui` (figures, not pass or fail).
import { closeSync, existsSync, openSync, statSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { WAIT_MS, invoke, launch } from "../tests/harness.js";

const FILE = process.env.LARKSPAN_BENCH_FILE ?? join(tmpdir(), "larkspan-bench-200mb.json");
const TARGET = 200 * 1024 * 1024;

function generate() {
  if (existsSync(FILE) && statSync(FILE).size >= TARGET) return;
  const fd = openSync(FILE, "w");
  writeSync(fd, "[");
  let size = 1;
  let parts = [];
  for (let i = 0; size < TARGET; i++) {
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

async function main() {
  generate();
  console.log(`document: ${FILE}, ${(statSync(FILE).size / 1e6).toFixed(0)} MB`);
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
      await driver.executeScript("window.__old = true; setTimeout(() => location.reload(), 0);");
      await driver.wait(
        () => driver.executeScript("return !window.__old && !!document.querySelector('.app')").catch(() => false),
        WAIT_MS,
      );
      const first = await pageWait("first");
      const expanded = await pageWait("expanded");
      starts.push([first.at, expanded.at]);
      console.log(`start ${run}: first rows ${ms(first.at)} after the page's start, expanded to depth 2 at ${ms(expanded.at)}`);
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
      if (process.env.LARKSPAN_BENCH_DEBUG) console.log("placeholders after", await driver.executeScript("const t = window.__pendingAt; window.__pendingAt = undefined; return t"), "real at", r.at, "took", r.took);
    }
    console.log(`scroll anywhere until real rows: median ${ms(median(scrolls))}, max ${ms(Math.max(...scrolls))} (${scrolls.map((s) => s.toFixed(0)).join(", ")})`);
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
    console.log(`native get_tree_window of 400 rows seen from the page: ${native.out?.map(ms).join(", ")} (total ${native.total} rows)`);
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

    // Copy value of the root: the whole document through the bridge and the clipboard.
    await (await driver.findElement(By.css(".tree-row"))).click();
    await driver.wait(async () => (await driver.findElements(By.css('.node-detail:not([aria-hidden]) .nd-value'))).length > 0, WAIT_MS);
    await driver.executeScript(`window.__gap = 0; let last = performance.now();
      (function frame() { const now = performance.now(); window.__gap = Math.max(window.__gap, now - last);
        last = now; if (!window.__copy) requestAnimationFrame(frame); })();`);
    await driver.executeScript(`window.__copy = null; const o = navigator.clipboard.write.bind(navigator.clipboard);
      navigator.clipboard.write = (items) => { const t = performance.now();
        return o(items).then(() => { window.__copy = { ok: true, ms: performance.now() - t }; },
                             (e) => { window.__copy = { ok: false, ms: performance.now() - t, error: String(e) }; throw e; }); };`);
    await (await driver.findElement(By.css('button[title="Copy value"]'))).click();
    let copy = null;
    const deadline = Date.now() + 120_000;
    while (!copy && Date.now() < deadline) {
      copy = await driver.executeScript("return window.__copy");
      if (!copy) await new Promise((r) => setTimeout(r, 200));
    }
    const [alive, gap] = await driver.executeScript(
      "return [document.querySelectorAll('.tree-row').length, window.__gap]",
    );
    console.log(
      `Copy value of the root: ${copy ? `${copy.ok ? "copied" : `failed: ${copy.error}`} in ${ms(copy.ms)}` : "no answer in 120 s"}; ` +
        `longest frame meanwhile ${ms(gap)}; ${alive} rows drawn afterwards`,
    );
  } finally {
    await app.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

// The query panel, the search panel and the diff view on big documents in the real window:
// from "Run" to the first result rows (a descendant query truncated at 5000 rows, and a
// filter), from Enter in the search field to the first hit selected in the tree, and from
// "Compare" to the first diff rows, each beside the native call's own time. Run by hand:
//   node bench/query_bench.js [64 MB file] [its copy that differs in 1 %] [200 MB file]
// (figures, not pass or fail; the files are made when missing).
import {
  closeSync,
  existsSync,
  mkdirSync,
  openSync,
  statSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WAIT_MS, configDir, launch } from "../tests/harness.js";

const dir = join(tmpdir(), "larkspan-query-bench");
const [A, B, BIG] = [
  process.argv[2] ?? join(dir, "64a.json"),
  process.argv[3] ?? join(dir, "64b.json"),
  process.argv[4] ?? join(dir, "200.json"),
];

// An array of records, pretty-printed; `changed` of them (a share) carry another score.
function generate(file, target, changed) {
  if (existsSync(file)) return;
  mkdirSync(dir, { recursive: true });
  const fd = openSync(file, "w");
  writeSync(fd, "[\n");
  let size = 2;
  let parts = [];
  for (let i = 0; size < target; i++) {
    const score = changed && i % Math.round(1 / changed) === 7 ? -1 : ((i * 7919) % 1000) / 7;
    const rec = {
      id: i,
      name: `user ${i}`,
      email: `user${i}@example.org`,
      active: i % 3 === 0,
      score,
      tags: ["alpha", "beta", "gamma"].slice(0, i % 4),
      address: { city: ["Oslo", "Lima", "Pune", "Kyiv"][i % 4], zip: String(10000 + (i % 90000)) },
    };
    const text = (i ? ",\n" : "") + JSON.stringify(rec, null, 2);
    parts.push(text);
    size += text.length;
    if (parts.length === 5000) {
      writeSync(fd, parts.join(""));
      parts = [];
    }
  }
  writeSync(fd, parts.join("") + "\n]\n");
  closeSync(fd);
}

// In the page: clicks `button` (or presses Enter in `field`) and resolves, with performance.now(),
// at the first change of the page after which `check` holds, and again one frame later.
const ACT_AND_WAIT = `
  const [what, target, limit] = arguments;
  const done = arguments[arguments.length - 1];
  const q = (css) => document.querySelector(css);
  const checks = {
    query: () => q(".query .btn.primary")?.textContent === "Run" && !!q(".query-results .search-hit"),
    // The first hit is current and the tree's detail strip shows its path: the tree has
    // revealed and selected it.
    search: () =>
      q(".search-count")?.textContent.startsWith("1/") &&
      !!q(".tree-row.selected") &&
      q(".nd-path")?.textContent === q(".search-hit.selected")?.title,
    diff: () => q(".diff-bar .btn.primary")?.textContent === "Compare" && !!q(".diff-row"),
  };
  const check = checks[what];
  const t0 = performance.now();
  const observer = new MutationObserver(() => {
    if (!check()) return;
    const at = performance.now();
    observer.disconnect();
    requestAnimationFrame(() => done({ dom: at - t0, painted: performance.now() - t0 }));
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  setTimeout(() => { observer.disconnect(); done({ dom: -1, painted: -1 }); }, limit);
  if (what === "search") {
    target.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  } else {
    target.click();
  }`;

// The same native call made straight through the bridge, timed in the page.
const ROUND_TRIP = `
  const [cmd, args] = arguments;
  const done = arguments[arguments.length - 1];
  const t0 = performance.now();
  window.__SHELL_BRIDGE__.invoke(cmd, args).then(
    (reply) => done({ ms: performance.now() - t0, reply: { count: reply.count, execution_ms: reply.execution_ms, duration_ms: reply.duration_ms, hits: reply.results?.length, rows: reply.nodes?.length ?? reply.entries?.length, summary: reply.summary } }),
    (e) => done({ error: String(e) }));`;

const ms = (x) => (x < 0 ? "never (gave up)" : `${x.toFixed(0)} ms`);
// The page gives up waiting (and says so) before the driver does.
const SCRIPT_MS = 11 * WAIT_MS;

async function session(paths, settings) {
  return launch(undefined, {
    prepare(home, env) {
      mkdirSync(configDir(env), { recursive: true });
      writeFileSync(
        join(configDir(env), "session.json"),
        JSON.stringify({ paths, active: paths[0] }),
      );
      if (settings) writeFileSync(join(configDir(env), "settings.json"), JSON.stringify(settings));
    },
  });
}

async function measure(app, label, docId, tabs) {
  const { driver } = app;
  const $ = (css) => driver.executeScript(`return document.querySelector(arguments[0])`, css);
  const has = (css) => driver.executeScript(`return !!document.querySelector(arguments[0])`, css);
  const act = (what, el) => driver.executeAsyncScript(ACT_AND_WAIT, what, el, 10 * WAIT_MS);
  const trip = (cmd, args) => driver.executeAsyncScript(ROUND_TRIP, cmd, args);
  const viewButton = (name) =>
    driver.executeScript(
      "return [...document.querySelectorAll('.viewbar .seg button')].find((b) => b.textContent === arguments[0])",
      name,
    );
  const setEditor = (el, text) =>
    driver.executeScript(
      `const [el, text] = arguments;
       Object.getOwnPropertyDescriptor(el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype, "value").set.call(el, text);
       el.dispatchEvent(new Event("input", { bubbles: true }));`,
      el,
      text,
    );
  // The session reopens its files one after another and makes the stored (first) tab active
  // after the last: a view set up before then is replaced, and its result lost.
  await driver.wait(
    async () =>
      driver.executeScript(
        `const tabs = document.querySelectorAll(".tab");
         return tabs.length === arguments[0] && tabs[0].classList.contains("active");`,
        tabs,
      ),
    10 * WAIT_MS,
    "the stored session was not restored",
  );
  await driver.wait(async () => await has(".tree-row"), 10 * WAIT_MS);

  await (await viewButton("Query")).click();
  await driver.wait(async () => await has(".query-input"), WAIT_MS);
  for (const [name, expr] of [
    ["descendant ids", "$..id"],
    ["filter", "$[?@.score > 100].name"],
  ]) {
    for (const run of ["first", "again"]) {
      await setEditor(await $(".query-input"), expr);
      const t = await act("query", await $(".query .btn.primary"));
      const meta = await driver.executeScript(
        "return document.querySelector('.query-meta')?.textContent",
      );
      const rt = await trip("run_query", { id: docId, expr, limit: 5000 });
      console.log(
        `${label} query ${name} (${expr}), ${run}: rows in the DOM ${ms(t.dom)}, painted ${ms(t.painted)}; ${meta}; the same call straight through the bridge ${ms(rt.ms)} (engine ${rt.reply?.execution_ms} ms, ${rt.reply?.rows} rows)`,
      );
    }
  }

  await (await viewButton("Tree")).click();
  await driver.wait(async () => await has(".tree-row"), WAIT_MS);
  await driver.executeScript(
    "document.querySelector('.toolbar button[title^=\"Search\"]').click()",
  );
  await driver.wait(async () => await has(".search-input"), WAIT_MS);
  const nth = ["first", "second", "third"];
  for (const [i, text] of ["user 123456", "Kyiv", "user 4242"].entries()) {
    const input = await $(".search-input");
    await setEditor(input, text);
    const t = await act("search", input);
    const count = await driver.executeScript(
      "return document.querySelector('.search-count')?.textContent",
    );
    const rt = await trip("run_search", {
      id: docId,
      options: {
        query: text,
        in_keys: true,
        in_values: true,
        case_sensitive: false,
        exact: false,
        regex: false,
        subtree_root: null,
        limit: 1000,
      },
    });
    console.log(
      `${label} search "${text}" (${nth[i]} of the session): first hit selected in the tree ${ms(t.dom)}, painted ${ms(t.painted)}; counter ${count}; the same call straight through the bridge ${ms(rt.ms)} (engine ${rt.reply?.duration_ms} ms, ${rt.reply?.hits} hits)`,
    );
    await driver.executeScript(
      "document.querySelector('.search-panel button[aria-label=\"Close search\"]').click()",
    );
    await driver.executeScript(
      "document.querySelector('.toolbar button[title^=\"Search\"]').click()",
    );
    await driver.wait(async () => await has(".search-input"), WAIT_MS);
  }
}

async function main() {
  generate(A, 63 * 1024 * 1024, 0);
  generate(B, 63 * 1024 * 1024, 0.01);
  generate(BIG, 200 * 1024 * 1024, 0);
  for (const f of [A, B, BIG]) console.log(`${f}: ${(statSync(f).size / 1048576).toFixed(1)} MiB`);

  let app = await session([A, B]);
  try {
    await app.driver.manage().setTimeouts({ script: SCRIPT_MS });
    await measure(app, "64 MB", 0, 2);
    const { driver } = app;
    await driver.executeScript(
      "[...document.querySelectorAll('.viewbar .seg button')].find((b) => b.textContent === 'Diff').click()",
    );
    await driver.wait(
      async () => driver.executeScript("return !!document.querySelector('.diff-bar .btn.primary')"),
      WAIT_MS,
    );
    for (const run of ["first", "again"]) {
      const button = await driver.executeScript(
        "return document.querySelector('.diff-bar .btn.primary')",
      );
      const t = await driver.executeAsyncScript(ACT_AND_WAIT, "diff", button, 10 * WAIT_MS);
      const chips = await driver.executeScript(
        "return [...document.querySelectorAll('.diff-chip')].map((c) => c.textContent).join(', ')",
      );
      const rt = await driver.executeAsyncScript(ROUND_TRIP, "run_diff", {
        leftId: 0,
        rightId: 1,
        mode: { mode: "by_index" },
      });
      const rows = await driver.executeScript(
        "return document.querySelectorAll('.diff-row').length",
      );
      console.log(
        `64 MB vs 64 MB diff, ${run}: rows in the DOM ${ms(t.dom)}, painted ${ms(t.painted)}; ${chips}; ${rows} rows drawn; the same call straight through the bridge ${ms(rt.ms)}`,
      );
    }
  } finally {
    await app.close();
  }

  app = await session([BIG], { queryLimitMb: 512 });
  try {
    await app.driver.manage().setTimeouts({ script: SCRIPT_MS });
    await measure(app, "200 MB", 0, 1);
  } finally {
    await app.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

// The records view on one very wide record in the real window: a JSON Lines file whose first line
// is an object of N members ({"k0":0,…}, N from LARKSPAN_BENCH_KEYS, default 100,000) and whose
// second line is {"a":1}, restored from a stored session. Measures, from the page's start, when
// the view is usable (both records counted, the first 12 columns headed, the rows drawn), the
// elements the page holds, the web process's resident memory, the native field calls seen from
// the page, and the round trip of choosing one more column.
// Run by hand (figures, not pass or fail), from apps/larkspan/e2e:
//   LARKSPAN_APP_BIN=../../../build/release/apps/larkspan/native/larkspan node bench/records_bench.js
import { readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WAIT_MS, childrenOf, invoke, launch, pause } from "../tests/harness.js";
import { reloadPage } from "../tests/views.js";

const KEYS = Number(process.env.LARKSPAN_BENCH_KEYS ?? 100_000);
const FILE = join(tmpdir(), `larkspan-bench-wide-${KEYS}.jsonl`);
// Long enough to see a page that takes minutes; every wait ends as soon as its check holds.
const LIMIT_MS = 600_000;

function generate() {
  const members = [];
  for (let i = 0; i < KEYS; i++) members.push(`"k${i}":${i}`);
  writeFileSync(FILE, `{${members.join(",")}}\n{"a":1}\n`);
}

const ms = (x) => `${x.toFixed(0)} ms`;

// The page's performance.now() once the named check holds, polled from here: a page busy for
// minutes answers the first poll after it is done.
const CHECKS = `
  const all = (css) => document.querySelectorAll(css);
  const drawn = () => !document.querySelector(".jsonl-row")?.textContent.includes("…");
  const checks = {
    usable: () =>
      document.querySelector(".jsonl-bar")?.textContent.startsWith("2 records") &&
      all(".jsonl-th").length === arguments[1] && all(".jsonl-row").length === 2 && drawn(),
    tab: () => !!document.querySelector(".tab"),
    thirteen: () => all(".jsonl-th").length === 13 && drawn(),
  };
  return checks[arguments[0]]() ? performance.now() : null;`;

async function pageWait(driver, check) {
  const deadline = Date.now() + LIMIT_MS;
  while (Date.now() < deadline) {
    const at = await driver.executeScript(CHECKS, check, Math.min(12, KEYS + 1)).catch(() => null);
    if (at !== null) return at;
    await pause(10);
  }
  return -1;
}

// Resident memory of the web processes under the program, in MB.
function webRss(app) {
  let kb = 0;
  const walk = (pid) => {
    for (const child of childrenOf(pid)) {
      try {
        const status = readFileSync(`/proc/${child}/status`, "utf8");
        if (/^Name:\s*WebKitWebProces/m.test(status))
          kb += Number(/VmRSS:\s*(\d+)/.exec(status)[1]);
      } catch {
        // ended meanwhile
      }
      walk(child);
    }
  };
  walk(app.driverPid);
  return kb / 1024;
}

async function main() {
  generate();
  console.log(`document: ${FILE}, ${KEYS} keys in its first record`);
  const app = await launch();
  const { driver } = app;
  await driver.manage().setTimeouts({ script: LIMIT_MS + WAIT_MS });
  try {
    await invoke(driver, "session_save", {
      value: { paths: [FILE], active: FILE },
    });
    const wall0 = Date.now();
    await reloadPage(driver, LIMIT_MS);
    // A JSON Lines document opens in the records view. The page's own start (its files, the
    // stored session's open) is the same for any document: from the tab's appearance on, the
    // time is the records view's.
    const tab = await pageWait(driver, "tab");
    const usable = await pageWait(driver, "usable");
    const wall = Date.now() - wall0;
    if (usable < 0) console.log("the records view was not usable within the limit");
    console.log(
      `records view usable ${ms(usable)} after the page's start, ${ms(usable - tab)} after its ` +
        `tab showed (${ms(wall)} from the reload)`,
    );
    const counts = await driver.executeScript(
      `return { elements: document.getElementsByTagName("*").length,
                toggles: document.querySelectorAll(".jsonl-cols .opt").length };`,
    );
    console.log(`elements in the page: ${counts.elements}, field toggles drawn: ${counts.toggles}`);
    console.log(`web process resident memory: ${webRss(app).toFixed(0)} MB`);

    // The whole list ("jsonl_fields", for callers that want it) against the page the view asks
    // for ("jsonl_fields_page" of 200 fields).
    const native = await driver.executeAsyncScript(
      `
      const done = arguments[arguments.length - 1];
      const b = window.__SHELL_BRIDGE__;
      const timed = async (cmd, args) => {
        const t = performance.now();
        try {
          const reply = await b.invoke(cmd, args);
          const n = Array.isArray(reply) ? reply.length : reply.fields.length;
          return \`\${(performance.now() - t).toFixed(0)} ms for \${n} fields\`;
        } catch (e) {
          return String(e);
        }
      };
      (async () => {
        // A document of its own, its record list built before the timed calls.
        const { id } = await b.invoke("open_document", { path: arguments[0] });
        await b.invoke("jsonl_window", { id, columns: [], offset: 0, limit: 1 });
        const out = {
          all: await timed("jsonl_fields", { id }),
          page: await timed("jsonl_fields_page", { id, filter: "", limit: 200 }),
          filtered: await timed("jsonl_fields_page", { id, filter: "k9999", limit: 200 }),
        };
        await b.invoke("close_document", { id });
        return out;
      })().then(done, (e) => done({ all: String(e) }));`,
      FILE,
    );
    console.log(`seen from the page: "jsonl_fields" ${native.all}`);
    console.log(`  "jsonl_fields_page" ${native.page}; filtered to "k9999": ${native.filtered}`);

    const t0 = await driver.executeScript(
      `const b = [...document.querySelectorAll(".jsonl-cols .opt")].find((e) => e.textContent === "k12");
       if (!b) return -1;
       const t = performance.now(); b.click(); return t;`,
    );
    if (t0 < 0) {
      console.log('no toggle "k12" drawn');
    } else {
      const at = await pageWait(driver, "thirteen");
      console.log(`choosing a 13th column, until its cells show: ${ms(at - t0)}`);
    }
  } finally {
    await app.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

// How the window answers while a document opens, sampled over the whole open of a 1.5 GB file of
// zeros, a 10-million-deep "[[[[" file, a 20 MB file of 10 million nodes and a 200 MB document:
// - the latency of a trivial script call into the page (the driver's calls go through the
//   window's main thread);
// - a click on another tab, as a user makes it: from the click to that tab shown active, and to
//   its content (its tree rows) drawn.
// Run by hand: `make bench-ui`, or `LARKSPAN_APP_BIN=... node bench/shell_bench.js` (figures,
// not pass or fail).
import {
  closeSync,
  existsSync,
  ftruncateSync,
  mkdirSync,
  openSync,
  statSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WAIT_MS, configDir, launch } from "../tests/harness.js";

const DIR = process.env.LARKSPAN_BENCH_DIR ?? tmpdir();

// Writes `chunks()` (an iterator of texts) to `name` in DIR unless it is there with `size` bytes.
function generate(name, size, chunks) {
  const file = join(DIR, name);
  if (existsSync(file) && statSync(file).size === size) return file;
  const fd = openSync(file, "w");
  for (const chunk of chunks()) writeSync(fd, chunk);
  closeSync(fd);
  return file;
}

function* repeated(head, body, count, tail) {
  yield head;
  const block = body.repeat(100_000);
  for (let left = count; left > 0; left -= 100_000) {
    yield left >= 100_000 ? block : body.repeat(left);
  }
  yield tail;
}

function* records(target) {
  yield "[";
  let size = 1;
  for (let i = 0; size < target;) {
    const parts = [];
    for (let j = 0; j < 10_000; ++j, ++i) {
      parts.push(
        `${i ? "," : ""}{"id":${i},"name":"item-${i}","ok":${i % 3 === 0},"v":${i % 997}}`,
      );
    }
    const text = parts.join("");
    size += text.length;
    yield text;
  }
  yield "]";
}

const ZEROS = 1536 * 1024 * 1024;
const zeros = join(DIR, "larkspan-bench-zeros.json");
if (!existsSync(zeros) || statSync(zeros).size !== ZEROS) {
  const fd = openSync(zeros, "w");
  ftruncateSync(fd, ZEROS);
  closeSync(fd);
}

const DEEP = 10_000_000;
const NODES = 10_000_000;
const files = [
  ["1.5 GB of zeros", zeros],
  ["10M-deep [[[[", generate("larkspan-bench-deep.json", DEEP, () => repeated("", "[", DEEP, ""))],
  [
    "20 MB, 10M nodes",
    generate("larkspan-bench-nodes.json", 2 * NODES + 1, () =>
      repeated("[", "0,", NODES - 1, "0]"),
    ),
  ],
  ["200 MB document", join(DIR, "larkspan-bench-200mb.json")],
];
if (!existsSync(files[2][1]) || statSync(files[2][1]).size < 200 * 1024 * 1024) {
  const fd = openSync(files[2][1], "w");
  for (const chunk of records(200 * 1024 * 1024)) writeSync(fd, chunk);
  closeSync(fd);
}

// The call that starts an open without waiting for it; the page notes when it ends.
const START_OPEN = `
  window.__open = "running";
  const started = performance.now();
  window.__SHELL_BRIDGE__.invoke("open_document", { path: arguments[0] }).then(
    (info) => { window.__openId = info.id; window.__open = "opened"; },
    (error) => { window.__open = "failed: " + String(error).slice(0, 60); },
  ).finally(() => { window.__openMs = performance.now() - started; });`;

const quantile = (xs, q) =>
  [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];
const ms = (x) => `${x.toFixed(0)} ms`;

const app = await launch();
const { driver } = app;
try {
  for (const [label, file] of files) {
    // The call that starts the open is a script call too: a window that runs the open on its
    // main thread answers it only once the open is done.
    const kickoff = performance.now();
    await driver.executeScript(START_OPEN, file);
    const latencies = [performance.now() - kickoff];
    for (;;) {
      const t0 = performance.now();
      const state = await driver.executeScript("return window.__open");
      latencies.push(performance.now() - t0);
      if (state !== "running") break;
    }
    const { state, openMs, id } = await driver.executeScript(
      "return { state: window.__open, openMs: window.__openMs, id: window.__openId }",
    );
    if (id !== undefined && id !== null) {
      await driver.executeScript(
        "window.__openId = undefined; return window.__SHELL_BRIDGE__.invoke('close_document', { id: arguments[0] })",
        id,
      );
    }
    console.log(
      `${label.padEnd(18)} open ${ms(openMs)} (${state}); script calls during it: ` +
        `${latencies.length}, p50 ${ms(quantile(latencies, 0.5))}, p99 ${ms(quantile(latencies, 0.99))}, ` +
        `max ${ms(Math.max(...latencies))}`,
    );
  }
} finally {
  await app.close();
}

// Tab clicks. Two small documents are open as tabs (a stored session); while a big document
// opens, the tab that is not active is clicked, again and again until the open ends (the open is
// repeated until enough clicks were made during opens).
const CLICKS = 12;
const small = [join(DIR, "larkspan-bench-tab-a.json"), join(DIR, "larkspan-bench-tab-b.json")];
small.forEach((file, i) =>
  writeFileSync(file, JSON.stringify({ tab: i, items: Array.from({ length: 50 }, (_, k) => k) })),
);

// In the page: marks the time of the next click on a tab, and resolves once that tab is shown
// active and once its view has drawn its rows (the new view starts with none), each followed by
// a frame, in epoch milliseconds.
const WATCH_CLICK = `
  const done = arguments[arguments.length - 1];
  const now = () => performance.timeOrigin + performance.now();
  const times = {};
  let target = null;
  const check = () => {
    if (!target) return;
    if (times.active === undefined && target.classList.contains("active")) times.active = now();
    if (times.active !== undefined && times.drawn === undefined &&
        document.querySelector(".main .tree-row:not(.pending)")) {
      times.drawn = now();
      observer.disconnect();
      requestAnimationFrame(() => done({ ...times, painted: now() }));
    }
  };
  const observer = new MutationObserver(check);
  document.addEventListener("click", (e) => {
    target = e.target.closest(".tab");
    times.event = now();
    observer.observe(document.body, { subtree: true, childList: true, attributes: true });
    check();
  }, { capture: true, once: true });
  setTimeout(() => { observer.disconnect(); done({ ...times, gaveUp: true }); }, arguments[0]);`;

const tabApp = await launch(undefined, {
  prepare(home, env) {
    mkdirSync(configDir(env), { recursive: true });
    writeFileSync(
      join(configDir(env), "session.json"),
      JSON.stringify({ paths: small, active: small[0] }),
    );
  },
});
try {
  const d = tabApp.driver;
  await d.manage().setTimeouts({ script: 4 * WAIT_MS });
  await d.wait(
    () =>
      d.executeScript(
        `const tabs = document.querySelectorAll(".tab");
         return tabs.length === 2 && tabs[0].classList.contains("active") &&
           !!document.querySelector(".main .tree-row:not(.pending)");`,
      ),
    WAIT_MS,
    "the two tabs were not restored",
  );
  for (const [label, file] of files) {
    const samples = [];
    let opens = 0;
    let openMs = 0;
    while (samples.length < CLICKS && opens < 20) {
      opens += 1;
      await d.executeScript(START_OPEN, file);
      while ((await d.executeScript("return window.__open")) === "running") {
        const other = await d.executeScript("return document.querySelector('.tab:not(.active)')");
        const watch = d.executeAsyncScript(WATCH_CLICK, 3 * WAIT_MS);
        const sent = performance.timeOrigin + performance.now();
        await other.click();
        const t = await watch;
        if (t.drawn === undefined) throw new Error(`${label}: the clicked tab drew nothing`);
        // A click whose tab was drawn only after the open had ended still counts: it was made
        // during it.
        samples.push({
          event: t.event - sent,
          active: t.active - sent,
          drawn: t.painted - sent,
          at: `click ${samples.length + 1}, open ${opens}`,
        });
      }
      const state = await d.executeScript(
        "return { ms: window.__openMs, id: window.__openId, state: window.__open }",
      );
      openMs = state.ms;
      if (state.id !== undefined && state.id !== null) {
        await d.executeScript(
          "window.__openId = undefined; return window.__SHELL_BRIDGE__.invoke('close_document', { id: arguments[0] })",
          state.id,
        );
      }
    }
    const stat = (key) => {
      const xs = samples.map((x) => x[key]);
      return `min ${ms(Math.min(...xs))}, p50 ${ms(quantile(xs, 0.5))}, p99 ${ms(quantile(xs, 0.99))}, max ${ms(Math.max(...xs))}`;
    };
    console.log(
      `${label.padEnd(18)} tab clicks during ${opens} open(s) of ${ms(openMs)}: ${samples.length} clicks; ` +
        `the driver's click to the page's event ${stat("event")}; to tab active ${stat("active")}; to its rows drawn ${stat("drawn")} ` +
        `(slowest: ${samples.reduce((a, b) => (b.drawn > a.drawn ? b : a)).at})`,
    );
  }
} finally {
  await tabApp.close();
}

// How the window answers while a document opens: the latency of a trivial script call into the
// page (the driver's calls go through the window's main thread), sampled over the whole open of
// a 10-million-deep "[[[[" file, a 20 MB file of 10 million nodes and a 200 MB document. Run by
// hand: `make bench-ui`, or `LARKSPAN_APP_BIN=... node bench/shell_bench.js` (figures, not pass
// or fail).
import { closeSync, existsSync, openSync, statSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launch } from "../tests/harness.js";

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

const DEEP = 10_000_000;
const NODES = 10_000_000;
const files = [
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
    await driver.executeScript(
      `window.__open = "running";
       const started = performance.now();
       window.__SHELL_BRIDGE__.invoke("open_document", { path: arguments[0] }).then(
         (info) => { window.__openId = info.id; window.__open = "opened"; },
         (error) => { window.__open = "failed: " + String(error).slice(0, 60); },
       ).finally(() => { window.__openMs = performance.now() - started; });`,
      file,
    );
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

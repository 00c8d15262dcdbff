// Saving and copying the pretty form of large one-line documents in the real window: the text
// carried through the page ("format_document" answering the text, then "save_text" sending it
// back) against the text kept native ("format_document" with a path or the clipboard), each with
// the longest frame the page went without while it ran; then the raw view's "Save…" from the
// dialog's answer to the file written, and its "Copy pretty" until the button is ready again.
// Run by hand (figures, not pass or fail; the files are made when missing):
//   node bench/format_bench.js [20 MB file] [200 MB file]
// FORMAT_BENCH_NATIVE_ONLY=1 leaves out the calls that carry the text through the page (minutes
// at 200 MB).
import {
  closeSync,
  existsSync,
  mkdirSync,
  openSync,
  rmSync,
  statSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WAIT_MS, button, configDir, findWindow, launch, pause, xdo } from "../tests/harness.js";

const dir = join(tmpdir(), "larkspan-format-bench");
const files = [process.argv[2] ?? join(dir, "20.json"), process.argv[3] ?? join(dir, "200.json")];
const RUNS = 3;

// One line: an array of event-like records, without any whitespace.
function generate(file, target) {
  if (existsSync(file)) return;
  mkdirSync(dir, { recursive: true });
  const fd = openSync(file, "w");
  writeSync(fd, "[");
  let size = 1;
  let parts = [];
  for (let i = 0; size < target; i++) {
    const rec = {
      id: `evt_${i}`,
      ts: 1700000000000 + i * 37,
      user: {
        id: `u_${(i * 7919) % 100000}`,
        name: ["Ada", "Grace", "Ken"][i % 3],
        admin: i % 10 === 0,
      },
      request: {
        method: "GET",
        path: `/api/v1/items/${i % 10000}`,
        status: [200, 404, 500][i % 3],
      },
      tags: ["beta", "mobile", "eu"].slice(0, i % 4),
      ok: i % 8 !== 0,
    };
    const text = (i ? "," : "") + JSON.stringify(rec);
    parts.push(text);
    size += text.length;
    if (parts.length === 5000) {
      writeSync(fd, parts.join(""));
      parts = [];
    }
  }
  writeSync(fd, parts.join("") + "]");
  closeSync(fd);
}

// In the page: runs the bridge calls of `how` and answers their time and the longest gap between
// two animation frames meanwhile (the page's freeze).
const TIMED = `
  const [how, id, path] = arguments;
  const done = arguments[arguments.length - 1];
  const invoke = window.__SHELL_BRIDGE__.invoke;
  let last = performance.now(), gap = 0, running = true;
  const frame = (t) => { gap = Math.max(gap, t - last); last = t; if (running) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const t0 = performance.now();
  const steps = {
    through_page: async () => {
      const text = await invoke("format_document", { id, pretty: true });
      const t1 = performance.now();
      await invoke("save_text", { path, contents: text });
      return { format_ms: t1 - t0, chars: text.length };
    },
    to_file: async () => { await invoke("format_document", { id, pretty: true, path }); return {}; },
    copy_through_page: async () => {
      const text = await invoke("format_document", { id, pretty: true });
      return { chars: text.length };
    },
    to_clipboard: async () => { await invoke("format_document", { id, pretty: true, clipboard: true }); return {}; },
  };
  steps[how]().then(
    (extra) => { const ms = performance.now() - t0; requestAnimationFrame(() => { running = false; done({ ms, gap, ...extra }); }); },
    (e) => { running = false; done({ error: String(e) }); });`;

const ms = (x) => `${x.toFixed(0)} ms`;
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `min ${ms(s[0])}, median ${ms(s[Math.floor(s.length / 2)])}, max ${ms(s.at(-1))}`;
};

async function measure(file) {
  const mb = (statSync(file).size / 1048576).toFixed(0);
  const app = await launch(undefined, {
    prepare(home, env) {
      mkdirSync(configDir(env), { recursive: true });
      writeFileSync(
        join(configDir(env), "session.json"),
        JSON.stringify({ paths: [file], active: file }),
      );
      writeFileSync(join(configDir(env), "settings.json"), JSON.stringify({ queryLimitMb: 1024 }));
    },
  });
  const { driver } = app;
  try {
    await driver.manage().setTimeouts({ script: 20 * WAIT_MS });
    await driver.wait(
      async () => driver.executeScript("return !!document.querySelector('.tree-row')"),
      10 * WAIT_MS,
    );
    const out = join(app.home, "out.json");
    // The in-memory value is built once, by the first call; what follows measures moving the text.
    const first = await driver.executeAsyncScript(TIMED, "to_file", 0, out);
    console.log(
      `${mb} MB: first call (value built): ${ms(first.ms)}; pretty form ${(statSync(out).size / 1048576).toFixed(0)} MB`,
    );
    const ways = process.env.FORMAT_BENCH_NATIVE_ONLY
      ? ["to_file", "to_clipboard"]
      : ["through_page", "to_file", "copy_through_page", "to_clipboard"];
    for (const how of ways) {
      const times = [],
        gaps = [];
      let extra = "";
      for (let run = 0; run < RUNS; run++) {
        rmSync(out, { force: true });
        const r = await driver.executeAsyncScript(TIMED, how, 0, out);
        if (r.error) throw new Error(`${how}: ${r.error}`);
        times.push(r.ms);
        gaps.push(r.gap);
        if (r.format_ms !== undefined)
          extra = `; the text reaches the page after ${ms(r.format_ms)}`;
      }
      console.log(`${mb} MB ${how}: ${stats(times)}; longest frame ${stats(gaps)}${extra}`);
    }

    // The raw view's own buttons.
    await (await button(driver, "Raw")).click();
    const opened = [],
      saves = [];
    for (let run = 0; run < RUNS; run++) {
      // The dialog offers "pretty.json"; the folder typed before it is where the file lands.
      const target = join(app.home, `run${run}-pretty.json`);
      const clicked = Date.now();
      await (await button(driver, "Save…")).click();
      const id = await findWindow(app, "Save");
      opened.push(Date.now() - clicked);
      xdo(app, "windowfocus", "--sync", id);
      xdo(app, "key", "Home");
      xdo(app, "type", "--delay", "5", `${app.home}/run${run}-`);
      const answered = Date.now();
      xdo(app, "key", "Return");
      const deadline = answered + 20 * WAIT_MS;
      while (!existsSync(target) && Date.now() < deadline) await pause(5);
      saves.push(Date.now() - answered);
      await driver.wait(
        async () =>
          driver.executeScript(
            "return !document.querySelector('.raw-view .viewbar button[disabled]')",
          ),
        10 * WAIT_MS,
      );
    }
    console.log(
      `${mb} MB Save…: click → dialog shown ${stats(opened)}; dialog answered → file written ${stats(saves)}`,
    );
    const copies = [];
    for (let run = 0; run < RUNS; run++) {
      const t = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const b = [...document.querySelectorAll(".raw-view .viewbar button")].find((x) => x.textContent === "Copy pretty");
        const t0 = performance.now();
        b.click();
        const poll = () => (b.disabled ? setTimeout(poll, 5) : done(performance.now() - t0));
        setTimeout(poll, 0);`);
      copies.push(t);
      await pause(200);
    }
    console.log(`${mb} MB Copy pretty: click → button ready again ${stats(copies)}`);
  } finally {
    await app.close();
  }
}

async function main() {
  generate(files[0], 20 * 1024 * 1024);
  generate(files[1], 200 * 1024 * 1024);
  for (const f of files) await measure(f);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

// The image preview of a string holding a 16,000 × 16,000 PNG (small compressed, 768 MB
// decoded) in the real window: the time from the click until the preview shows its image or
// its refusal, and the web process's resident memory before, at its peak while previewing and
// after the preview is closed. Run by hand (figures, not pass or fail):
//   cd apps/larkspan/e2e && LARKSPAN_APP_BIN=.../larkspan node bench/image_bench.js
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WAIT_MS, launch, pause } from "../tests/harness.js";
import { pngBase64 } from "../tests/images.js";
import { openFiles } from "../tests/views.js";

const SIDE = Number(process.env.LARKSPAN_BENCH_IMAGE_SIDE ?? 16_000);

/** Pids of `pid` and everything below it. */
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // ended meanwhile
    }
  }
  const out = [];
  const walk = (p) => {
    out.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return out;
}

/** Resident memory of the web process(es) below `pid`, in MB. */
function webRss(pid) {
  let kb = 0;
  for (const p of descendants(pid)) {
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      if (!/^Name:\s*WebKitWebProces/m.test(status)) continue;
      kb += Number(/^VmRSS:\s*(\d+)/m.exec(status)?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return kb / 1024;
}

const app = await launch();
try {
  const file = join(app.home, "huge-image.json");
  writeFileSync(file, JSON.stringify({ huge: await pngBase64(SIDE, SIDE) }));
  await openFiles(app, [file]);
  const { driver } = app;
  await driver.wait(
    () => driver.executeScript("return document.querySelector('.tree-img-btn') !== null"),
    WAIT_MS,
  );
  await pause(2000);
  const before = webRss(app.driverPid);
  let peak = before;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, webRss(app.driverPid));
      await pause(25);
    }
  })();
  // Clicked and timed in the page: until an image has decoded or the refusal shows.
  const elapsed = await driver.executeAsyncScript(`
    const done = arguments[0];
    const t0 = performance.now();
    document.querySelector(".tree-img-btn").click();
    const check = () => {
      const img = document.querySelector(".image-img");
      const text = document.querySelector(".image-error")?.textContent ?? "";
      if ((img && img.complete) || (text && text !== "Loading…"))
        return done({ ms: performance.now() - t0, shown: img ? "image" : text });
      requestAnimationFrame(check);
    };
    check();`);
  await pause(1000);
  await driver.executeScript("document.querySelector('.image-modal').click()");
  await pause(5000);
  sampling = false;
  await sampler;
  const after = webRss(app.driverPid);
  console.log(
    `image ${SIDE} × ${SIDE}: shown after ${elapsed.ms.toFixed(0)} ms (${elapsed.shown})`,
  );
  console.log(
    `web process: ${before.toFixed(0)} MB before, ${peak.toFixed(0)} MB at its peak, ${after.toFixed(0)} MB 5 s after closing (${(after - before).toFixed(0)} MB more)`,
  );
} finally {
  await app.close();
}

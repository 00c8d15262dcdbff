// What a person does through the X server: answering the dialog plug-in's native boxes, and
// dragging a file from another window onto the application (the page receives drag events with
// its path, and the web view never navigates to it). One file, so no two tests share the
// pointer and keyboard at once.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { hasTool, launch } from "./harness.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";
const DRAG_SOURCE = process.env.LARKSPAN_E2E_DRAG_SOURCE;
const dropSkip = DRAG_SOURCE ? false : "no drag source built";

let app;
let source;
before(async () => {
  if (skip) return;
  app = await launch();
});
after(async () => {
  source?.kill();
  await app?.close();
});

function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8", timeout: 10_000, env: app.env }).trim();
}

async function windowTitled(title) {
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    try {
      const ids = xdotool("search", "--name", `^${title}$`);
      if (ids) return ids.split("\n")[0];
    } catch {
      // Not there yet: xdotool exits 1 when nothing matches.
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no window titled ${title}`);
}

async function typeInto(title, ...steps) {
  const id = await windowTitled(title);
  await new Promise((r) => setTimeout(r, 300));
  xdotool("windowfocus", id);
  for (const step of steps) {
    if (step.type) xdotool("type", "--delay", "5", step.type);
    if (step.key) xdotool("key", step.key);
    await new Promise((r) => setTimeout(r, 150));
  }
}

// Starts a shell operation in the page without waiting; result() waits for its answer.
async function start(op, args) {
  const { driver } = app;
  await driver.executeScript(
    `window.__answer = undefined;
     window.__SHELL_BRIDGE__.invoke(arguments[0], arguments[1]).then(
       (value) => { window.__answer = { ok: true, value }; },
       (error) => { window.__answer = { ok: false, error: String(error) }; });`,
    op,
    args,
  );
  return async () => {
    await driver.wait(
      async () => (await driver.executeScript("return window.__answer !== undefined")) === true,
      10_000,
    );
    return driver.executeScript("return window.__answer");
  };
}

test("the message dialog is a modal box that answers when closed", { skip }, async () => {
  const result = await start("shell:dialog.message", {
    message: "Could not open x.json\n\nboom",
    title: "E2E message",
    kind: "error",
  });
  await typeInto("E2E message", { key: "Return" });
  assert.deepEqual(await result(), { ok: true, value: null });
});

test("the open dialog answers the chosen files, or null when cancelled", { skip }, async () => {
  const file = join(app.home, "chosen.json");
  writeFileSync(file, "{}");
  let result = await start("shell:dialog.open", {
    title: "E2E open",
    multiple: true,
    filters: [
      { name: "JSON", extensions: ["json", "jsonl", "ndjson"] },
      { name: "All files", extensions: ["*"] },
    ],
  });
  await typeInto("E2E open", { key: "ctrl+l" }, { type: file }, { key: "Return" });
  assert.deepEqual(await result(), { ok: true, value: [file] });

  result = await start("shell:dialog.open", { title: "E2E open" });
  await typeInto("E2E open", { key: "Escape" });
  assert.deepEqual(await result(), { ok: true, value: null });
});

test("the save dialog starts from the default name", { skip }, async () => {
  const result = await start("shell:dialog.save", {
    title: "E2E save",
    defaultPath: join(app.home, "pasted-1.json"),
    filters: [{ name: "JSON", extensions: ["json", "jsonl", "ndjson"] }],
  });
  await typeInto("E2E save", { key: "Return" });
  assert.deepEqual(await result(), { ok: true, value: join(app.home, "pasted-1.json") });
});

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

test("a dropped file reaches the page with its path", { skip: skip || dropSkip }, async () => {
  const { driver } = app;
  const file = join(app.home, "dropped file.json");
  writeFileSync(file, '{"a": 1}');
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__drag = [];
    const b = window.__SHELL_BRIDGE__;
    Promise.all(["shell://drag-enter", "shell://drag-over", "shell://drag-leave", "shell://drag-drop"]
      .map((name) => b.listen(name, (e) => window.__drag.push({ event: e.event, payload: e.payload }))))
      .then(() => done());`);

  source = spawn(DRAG_SOURCE, [file, "1500", "100"], { stdio: "ignore", env: app.env });
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    try {
      if (xdotool("search", "--name", "^E2E drag source$")) break;
    } catch {
      // not mapped yet
    }
    await pause(100);
  }
  await pause(300);
  xdotool("mousemove", "1600", "200");
  await pause(100);
  xdotool("mousedown", "1");
  for (const [x, y] of [[1590, 205], [1560, 220], [1400, 300], [1000, 400], [640, 420], [630, 425]]) {
    await pause(80);
    xdotool("mousemove", String(x), String(y));
  }
  await pause(200);
  xdotool("mouseup", "1");

  await driver.wait(
    async () => (await driver.executeScript("return window.__drag.some((e) => e.event === 'shell://drag-drop')")),
    10_000,
  );
  const events = await driver.executeScript("return window.__drag");
  const names = events.map((e) => e.event);
  assert.equal(names[0], "shell://drag-enter");
  assert.deepEqual(events[0].payload.paths, [file]);
  const drop = events.find((e) => e.event === "shell://drag-drop");
  assert.deepEqual(drop.payload.paths, [file]);
  assert.ok(drop.payload.position.x > 0 && drop.payload.position.y > 0);
  assert.ok(!names.includes("shell://drag-leave"), names.join(","));
  await pause(300);
  assert.equal(await driver.getCurrentUrl(), "app://main/index.html");
});

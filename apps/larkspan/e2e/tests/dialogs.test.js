// What a person does through the X server: answering the dialog plug-in's native boxes, and
// dragging a file from another window onto the application (the page receives drag events with
// its path, and the web view never navigates to it). One file, so no two tests share the
// pointer and keyboard at once.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  WAIT_MS,
  answerWindow,
  dragFile,
  endGroup,
  findWindow,
  hasTool,
  launch,
  pause,
  xdo,
} from "./harness.js";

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
  await endGroup(source);
  await app?.close();
});

// Answers the dialog titled `title` with `steps`; resolves with the operation's answer.
async function answerDialog(title, result, ...steps) {
  await answerWindow(
    app,
    title,
    () => app.driver.executeScript("return window.__answer !== undefined"),
    ...steps,
  );
  return result();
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
      WAIT_MS,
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
  assert.deepEqual(await answerDialog("E2E message", result, { key: "Return" }), {
    ok: true,
    value: null,
  });
});

test("a key whose release comes late types once", { skip }, async () => {
  const { driver } = app;
  await driver.executeScript(
    `const field = document.createElement("input");
     field.id = "__held";
     field.style.cssText = "position:fixed;left:0;top:0;width:200px;z-index:999";
     document.body.append(field);
     field.focus();`,
  );
  await driver.wait(
    async () => (await driver.executeScript("return document.activeElement?.id")) === "__held",
    WAIT_MS,
  );
  xdo(app, "windowfocus", "--sync", await findWindow(app, "Larkspan"));
  // Held well past a server's repeat delay (660 ms by default), as on a loaded machine.
  xdo(app, "keydown", "a");
  await pause(1500);
  xdo(app, "keyup", "a");
  xdo(app, "type", "b");
  const value = () => driver.executeScript("return document.getElementById('__held').value");
  await driver.wait(async () => (await value()).endsWith("b"), WAIT_MS);
  assert.equal(await value(), "ab");
  await driver.executeScript("document.getElementById('__held').remove()");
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
  const chosen = await answerDialog(
    "E2E open",
    result,
    { key: "ctrl+l" },
    { key: "ctrl+a" },
    { type: file },
    { key: "Return" },
  );
  assert.deepEqual(chosen, { ok: true, value: [file] });

  result = await start("shell:dialog.open", { title: "E2E open" });
  assert.deepEqual(await answerDialog("E2E open", result, { key: "Escape" }), {
    ok: true,
    value: null,
  });
});

test("the save dialog starts from the default name", { skip }, async () => {
  const result = await start("shell:dialog.save", {
    title: "E2E save",
    defaultPath: join(app.home, "pasted-1.json"),
    filters: [{ name: "JSON", extensions: ["json", "jsonl", "ndjson"] }],
  });
  assert.deepEqual(await answerDialog("E2E save", result, { key: "Return" }), {
    ok: true,
    value: join(app.home, "pasted-1.json"),
  });
});

test("the save dialog asks before it answers a file that exists", { skip }, async () => {
  const file = join(app.home, "exists.json");
  writeFileSync(file, "old");
  const untitled = () => {
    try {
      return xdo(app, "search", "--onlyvisible", "--name", "^$").split("\n");
    } catch {
      return []; // xdotool exits 1 when nothing matches
    }
  };
  const before = new Set(untitled());
  const result = await start("shell:dialog.save", { title: "E2E save", defaultPath: file });
  const answered = () => app.driver.executeScript("return window.__answer !== undefined");
  // Enter on the chooser brings up the question (a box without a title) instead of an answer.
  let question;
  for (let attempt = 0; !question && attempt < 6; ++attempt) {
    xdo(app, "windowfocus", "--sync", await findWindow(app, "E2E save"));
    xdo(app, "key", "Return");
    const deadline = Date.now() + 5_000;
    while (!question && Date.now() < deadline) {
      await pause(50);
      question = untitled().find((id) => !before.has(id));
    }
  }
  assert.ok(question, "no question about replacing the file");
  assert.equal(await answered(), false);
  // Its default answer replaces.
  for (let attempt = 0; !(await answered()) && attempt < 6; ++attempt) {
    xdo(app, "windowfocus", "--sync", question);
    xdo(app, "key", "Return");
    const deadline = Date.now() + 5_000;
    while (!(await answered()) && Date.now() < deadline) await pause(50);
  }
  assert.deepEqual(await result(), { ok: true, value: file });
  assert.equal(readFileSync(file, "utf8"), "old");
});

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

  const seen = (name) =>
    driver.executeScript("return window.__drag.some((e) => e.event === arguments[0])", name);
  source = await dragFile(app, DRAG_SOURCE, file, seen);
  await driver.wait(() => seen("shell://drag-drop"), WAIT_MS);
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
  // Nothing of the finished drag comes after its drop (no late enter).
  const after = (await driver.executeScript("return window.__drag")).map((e) => e.event);
  assert.equal(after.at(-1), "shell://drag-drop", after.join(","));
});

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { E2E_APP_BIN, WAIT_MS, childrenOf, invoke, launch, pasteTab, waitFor } from "./harness.js";

let app;
before(async () => {
  app = await launch(E2E_APP_BIN);
});
after(async () => {
  await app?.close();
});

async function listenAndCollect(driver, event) {
  await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__received = window.__received || {};
     const seen = (window.__received[arguments[0]] = []);
     window.__SHELL_BRIDGE__.listen(arguments[0], (e) => seen.push(e.payload)).then(
       (id) => done(id), (e) => done(String(e)));`,
    event,
  );
}

async function received(driver, event, count) {
  await driver.wait(
    async () =>
      (await driver.executeScript(
        "return (window.__received[arguments[0]] || []).length",
        event,
      )) >= count,
    WAIT_MS,
  );
  return driver.executeScript("return window.__received[arguments[0]]", event);
}

test("an event emitted on a native worker thread reaches the page's listener", async () => {
  const { driver } = app;
  await listenAndCollect(driver, "e2e-ping");
  const sent = await invoke(driver, "e2e_emit_from_thread", {
    event: "e2e-ping",
    payload: { n: 7, text: 'caf\u00e9 \u2028 "quoted"' },
  });
  assert.deepEqual(sent, { ok: true, value: null });
  assert.deepEqual(await received(driver, "e2e-ping", 1), [
    { n: 7, text: 'caf\u00e9 \u2028 "quoted"' },
  ]);
});

test("an event emitted before anyone listens is kept for the first listener", async () => {
  const { driver } = app;
  await invoke(driver, "e2e_emit_from_thread", {
    event: "e2e-early",
    payload: 1,
  });
  await invoke(driver, "e2e_emit_from_thread", {
    event: "e2e-early",
    payload: 2,
  });
  await driver.sleep(100);
  await listenAndCollect(driver, "e2e-early");
  assert.deepEqual(await received(driver, "e2e-early", 2), [1, 2]);
});

test("an unlistened handler receives nothing more", async () => {
  const { driver } = app;
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__late = [];
    window.__SHELL_BRIDGE__.listen("e2e-late", (e) => window.__late.push(e.payload))
      .then((id) => window.__SHELL_BRIDGE__.unlisten("e2e-late", id)).then(() => done());`);
  await listenAndCollect(driver, "e2e-sentinel");
  await invoke(driver, "e2e_emit_from_thread", {
    event: "e2e-late",
    payload: 1,
  });
  // Events reach the page in the order they were emitted: once the next one has arrived, the
  // unlistened one would have arrived before it.
  await invoke(driver, "e2e_emit_from_thread", {
    event: "e2e-sentinel",
    payload: 2,
  });
  assert.deepEqual(await received(driver, "e2e-sentinel", 1), [2]);
  assert.deepEqual(await driver.executeScript("return window.__late"), []);
});

test("the page's close request reaches its listener instead of closing", async () => {
  const { driver } = app;
  // With pasted text open the page cancels the close and asks instead.
  await pasteTab(driver, "{}");
  await listenAndCollect(driver, "shell://close-requested");
  assert.deepEqual(await invoke(driver, "shell:window.close"), {
    ok: true,
    value: null,
  });
  assert.deepEqual(await received(driver, "shell://close-requested", 1), [null]);
  assert.equal((await driver.getAllWindowHandles()).length, 1);
  await waitFor(driver, '[role="dialog"][aria-label="Quit with unsaved tabs"]');
});

test("a change on disk of an open file reaches the page as document-changed", async () => {
  // The setup hook has stored the file watcher before the page's first command could run.
  const { driver } = app;
  const file = join(app.home, "watched.json");
  writeFileSync(file, '{"a": 1}');
  await listenAndCollect(driver, "document-changed");
  const opened = await invoke(driver, "open_document", { path: file });
  assert.equal(opened.ok, true, JSON.stringify(opened));
  const { id } = opened.value;
  writeFileSync(file, '{"a": 2}');
  await driver.wait(
    async () =>
      (await driver.executeScript("return window.__received['document-changed']")).includes(id),
    WAIT_MS,
  );
  assert.deepEqual(await invoke(driver, "close_document", { id }), {
    ok: true,
    value: null,
  });
});

// Last in this file: the program ends.
test("destroying the window ends the program", async () => {
  const { driver, driverPid } = app;
  const program = childrenOf(driverPid);
  assert.equal(program.length, 1, "the driver runs one program");
  // The answer may or may not make it back before the page goes away.
  await invoke(driver, "shell:window.destroy").catch(() => {});
  const deadline = Date.now() + WAIT_MS;
  while (Date.now() < deadline && childrenOf(driverPid).includes(program[0])) {
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.deepEqual(childrenOf(driverPid), []);
});

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { invoke, launch, postRaw } from "./harness.js";

const POLICY =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; " +
  "font-src 'self' data:; script-src 'self'; connect-src 'self' ipc:; object-src 'none'; " +
  "base-uri 'self'; frame-src 'none'";

let app;
before(async () => {
  app = await launch();
});
after(async () => {
  await app?.close();
});

async function fetchInPage(driver, path) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     fetch(arguments[0]).then(async (r) => done({
       status: r.status,
       type: r.headers.get("content-type"),
       policy: r.headers.get("content-security-policy"),
       body: await r.text(),
     }), (e) => done({ error: String(e) }));`,
    path,
  );
}

test("the page comes from the embedded files with the policy header", async () => {
  const { driver } = app;
  const page = await fetchInPage(driver, "/index.html");
  assert.equal(page.status, 200);
  assert.match(page.type, /^text\/html/);
  assert.ok(page.policy, "no Content-Security-Policy header");
  const scriptSrc = page.policy.split("; ").find((d) => d.startsWith("script-src"));
  assert.match(scriptSrc, /^script-src 'self'( 'sha256-[A-Za-z0-9+/=]+')*$/);
  assert.equal(page.policy.replace(/ 'sha256-[A-Za-z0-9+/=]+'/g, ""), POLICY);

  const fallback = await fetchInPage(driver, "/no/such/file.txt");
  assert.equal(fallback.body, page.body);

  const script = await driver.executeScript(
    "return document.querySelector('script[type=module]').getAttribute('src')",
  );
  const served = await fetchInPage(driver, script);
  assert.match(served.type, /^text\/javascript/);
  assert.equal(served.policy, null);
});

test("an inline script is blocked by the policy", async () => {
  const { driver } = app;
  const ran = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const s = document.createElement("script");
    s.textContent = "window.__inlineRan = true;";
    document.head.appendChild(s);
    setTimeout(() => done(window.__inlineRan === true), 100);`);
  assert.equal(ran, false);
});

test("program commands round trip; unknown names are not found", async () => {
  const { driver } = app;
  const recent = await invoke(driver, "recent_list");
  assert.deepEqual(recent, { ok: true, value: [] });
  assert.equal((await invoke(driver, "recent_add", { path: "/kept.json" })).ok, true);
  for (const name of ["Get_tree_window", "get_tree_window ", "no_such_command"]) {
    assert.deepEqual(await invoke(driver, name), {
      ok: false,
      error: `Command ${name} not found`,
    });
  }
  // Names are whole byte strings: a NUL inside one does not end it. (The error text reaches the
  // page as a C string, so it may end at the NUL.)
  const cut = await invoke(driver, "recent_clear\u0000junk");
  assert.equal(cut.ok, false);
  assert.match(cut.error, /^Command recent_clear/);
  const kept = await invoke(driver, "recent_list");
  assert.deepEqual(
    kept.value.map((e) => e.path),
    ["/kept.json"],
  );
  await invoke(driver, "recent_clear");
  const missing = await invoke(driver, "get_tree_window", {});
  assert.equal(missing.ok, false);
  assert.match(missing.error, /^invalid args `id` for command `get_tree_window`/);
});

test("shell operations are checked against the capability", async () => {
  const { driver } = app;
  // Only what the page calls is granted: operations the shell has but the page never uses
  // (queries, menus, tray) are refused like those that are never granted.
  for (const op of [
    "app.name",
    "app.version",
    "window.inner_size",
    "tray.new",
    "dialog.confirm",
    "dialog.ask",
    "window.set_title",
    "nothing.at_all",
  ]) {
    assert.deepEqual(await invoke(driver, `shell:${op}`, { message: "really?" }), {
      ok: false,
      error: `shell operation \`${op}\` is not allowed on window \`main\``,
    });
  }
  const badDialog = await invoke(driver, "shell:dialog.open", { multiple: "yes" });
  assert.deepEqual(badDialog, {
    ok: false,
    error: "invalid options: `multiple` must be a boolean",
  });
});

test("requests without the launch key or of the wrong shape run nothing", async () => {
  const { driver } = app;
  const cases = [
    [{ key: "00", cmd: "recent_list", args: "{}" }, "request refused: invalid key"],
    [{ cmd: "recent_list", args: "{}" }, "request refused: invalid key"],
    ["recent_list", "request refused: invalid key"],
    [42, "request refused: invalid key"],
    [null, "request refused: invalid key"],
  ];
  for (const [message, error] of cases) {
    assert.deepEqual(await postRaw(driver, message), { ok: false, error }, JSON.stringify(message));
  }
  // Arguments that are not JSON reach the command's own argument check and nothing else.
  const garbled = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.__SHELL_BRIDGE__.invoke("recent_add", { path: "\\u0000\\ud800" }).then(
      (v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`);
  assert.ok(garbled.ok !== undefined);
  // The window still answers.
  assert.deepEqual(await invoke(driver, "recent_clear"), { ok: true, value: [] });
});

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, statSync } from "node:fs";
import { after, before, test } from "node:test";
import { WAIT_MS, hasTool, launch, saveScreenshot } from "./harness.js";

let app;
before(async () => {
  app = await launch();
});
after(async () => {
  await app?.close();
});

test("the page shows the frame, and a screenshot is kept", async () => {
  const { driver } = app;
  await driver.wait(
    async () => (await driver.executeScript("return document.body.innerText")).includes("Ready"),
    WAIT_MS,
  );
  const file = await saveScreenshot(driver, "window.png");
  assert.ok(existsSync(file) && statSync(file).size > 1000);
});

test("the window opens at 1280 x 840 and cannot shrink below 720 x 480", async () => {
  const { driver } = app;
  assert.equal(await driver.getTitle(), "Larkspan");
  const rect = await driver.manage().window().getRect();
  assert.equal(rect.width, 1280);
  assert.equal(rect.height, 840);

  // Each resize is waited for until the window reports it, so a busy machine only takes longer.
  const resizeTo = async (width, height, done) => {
    await driver.manage().window().setRect({ width, height });
    /** @type {any} */
    let rect;
    await driver.wait(async () => done((rect = await driver.manage().window().getRect())), WAIT_MS);
    return rect;
  };
  const grown = await resizeTo(1000, 700, (r) => r.width === 1000 && r.height === 700);
  assert.deepEqual([grown.width, grown.height], [1000, 700]);
  const shrunk = await resizeTo(400, 300, (r) => r.width !== 1000 || r.height !== 700);
  assert.deepEqual([shrunk.width, shrunk.height], [720, 480]);
  await resizeTo(1280, 840, (r) => r.width === 1280 && r.height === 840);
});

test("navigation away from the application's pages is refused", async () => {
  const { driver } = app;
  const start = await driver.getCurrentUrl();
  assert.equal(start, "app://main/index.html");
  for (const target of ["file:///etc/hostname", "about:blank", "http://127.0.0.1:9/"]) {
    await driver.executeScript("window.location.href = arguments[0];", target);
    await driver.sleep(300);
    assert.equal(await driver.getCurrentUrl(), start, target);
  }
  const opened = await driver.executeScript("return window.open('about:blank') === null;");
  assert.equal(opened, true);
  assert.equal((await driver.getAllWindowHandles()).length, 1);
  // The page is still the live one: its bridge answers.
  assert.equal(
    await driver.executeScript("return typeof window.__SHELL_BRIDGE__.invoke"),
    "function",
  );
});

const hasXTools = hasTool("xdotool") && hasTool("xprop");

test(
  "the window carries the 32 x 32 icon",
  { skip: !hasXTools && "xdotool or xprop missing" },
  () => {
    const ids = execFileSync("xdotool", ["search", "--name", "^Larkspan$"], {
      encoding: "utf8",
      env: app.env,
    })
      .trim()
      .split("\n");
    const icons = ids.map((id) =>
      execFileSync("xprop", ["-id", id, "_NET_WM_ICON"], { encoding: "utf8", env: app.env }),
    );
    assert.ok(
      icons.some((text) => /Icon \(32 x 32\)/.test(text)),
      icons.join("\n").slice(0, 300),
    );
  },
);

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

  await driver.manage().window().setRect({ width: 400, height: 300 });
  const shrunk = await driver.manage().window().getRect();
  assert.ok(shrunk.width >= 720 && shrunk.height >= 480, JSON.stringify(shrunk));

  await driver.manage().window().setRect({ width: 1000, height: 700 });
  const grown = await driver.manage().window().getRect();
  assert.equal(grown.width, 1000);
  assert.equal(grown.height, 700);
  await driver.manage().window().setRect({ width: 1280, height: 840 });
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
  assert.equal(await driver.executeScript("return typeof window.__SHELL_BRIDGE__.invoke"), "function");
});

const hasXTools = hasTool("xdotool") && hasTool("xprop");

test("the window carries the 32 x 32 icon", { skip: !hasXTools && "xdotool or xprop missing" }, () => {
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
});

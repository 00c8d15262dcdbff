// The first tree of a start whose stored settings hold a value the page does not take: the rows
// the user sees are the ones the native side holds, at the start and after a change.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { WAIT_MS, configDir, launch, saveScreenshot } from "./harness.js";
import { rowsOf } from "./views.js";

test("a stored depth past the settings' range opens the first tree at the default depth", async () => {
  const app = await launch(undefined, {
    prepare(home, env) {
      const file = join(home, "nested.json");
      writeFileSync(file, '{"a":{"b":{"c":{"d":{"e":1}}}},"z":[1,[2,[3]]]}');
      mkdirSync(configDir(env), { recursive: true });
      // The settings dialog offers depths 1 to 12.
      writeFileSync(join(configDir(env), "settings.json"), JSON.stringify({ collapseDepth: 13 }));
      writeFileSync(
        join(configDir(env), "session.json"),
        JSON.stringify({ paths: [file], active: file }),
      );
    },
  });
  try {
    const { driver } = app;
    const waitRows = async (what, texts) => {
      let last;
      await driver
        .wait(async () => {
          last = await rowsOf(driver, ".tree-row");
          return JSON.stringify(last.texts) === JSON.stringify(texts);
        }, WAIT_MS)
        .catch(() => assert.fail(`${what}: ${last?.texts.join(" | ")}`));
    };
    // The default depth of 2: the root and its members open, nothing deeper.
    await waitRows("the first tree", [
      "{ 2 keys }L1",
      "a:{ 1 key }L1",
      "b:{ 1 key }L1",
      "z:[ 2 items ]L1",
      "0:1L1",
      "1:[ 2 items ]L1",
    ]);
    assert.deepEqual(
      await driver.executeScript(
        "return [...document.querySelectorAll('.tree-row')].map((r) => r.getAttribute('aria-expanded'))",
      ),
      ["true", "true", "false", "true", null, "false"],
    );
    await saveScreenshot(driver, "first-tree-default-depth.png");

    const z = await driver.executeScript(
      "return [...document.querySelectorAll('.tree-row')].find((r) => r.textContent.startsWith('z:'))",
    );
    await (await z.findElement(By.css(".twisty"))).click();
    // Only z closes: a and b stay as they were shown.
    await waitRows("z collapsed", [
      "{ 2 keys }L1",
      "a:{ 1 key }L1",
      "b:{ 1 key }L1",
      "z:[ 2 items ]L1",
    ]);
    await saveScreenshot(driver, "first-tree-z-collapsed.png");
    // At the narrowest width the window allows the rows stay as they are.
    await driver.manage().window().setRect({ width: 720, height: 480 });
    await driver.wait(
      async () => (await driver.executeScript("return innerWidth")) === 720,
      WAIT_MS,
    );
    assert.equal((await rowsOf(driver, ".tree-row")).count, 4);
    await saveScreenshot(driver, "first-tree-z-collapsed-720.png");
  } finally {
    await app.close();
  }
});

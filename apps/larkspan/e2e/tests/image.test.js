// The image preview in the real window: images at their own size, scaled down only to fit, and
// an image too large to decode refused from its header with a message in the preview.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { WAIT_MS, button, hasTool, launch, saveScreenshot, waitFor, waitGone } from "./harness.js";
import { pngBase64 } from "./images.js";
import { openFiles, xkey } from "./views.js";

const skip = !hasTool("xdotool") && "xdotool is needed for the keys";

let app;
let file;
before(async () => {
  if (skip) return;
  app = await launch();
  const doc = {
    one: await pngBase64(1, 1),
    small: `data:image/png;base64,${await pngBase64(40, 30)}`,
    wide: await pngBase64(2400, 300),
    huge: await pngBase64(16_000, 16_000),
  };
  file = join(app.home, "images.json");
  writeFileSync(file, JSON.stringify(doc, null, 2));
});
after(async () => {
  await app?.close();
});

async function openPreview(key) {
  const { driver } = app;
  const row = await waitFor(driver, ".tree-row", `${key}:`);
  const found = await driver.executeScript(
    "return arguments[0].querySelector('.tree-img-btn')",
    row,
  );
  await found.click();
  await waitFor(driver, ".image-modal");
}

/** The drawn image's size once it is decoded, its natural size, and the stage's inner width. */
const drawn = () =>
  app.driver.executeScript(`
    const img = document.querySelector(".image-img");
    if (!img || !img.complete || img.naturalWidth === 0) return null;
    const r = img.getBoundingClientRect(), s = document.querySelector(".image-stage");
    return { width: r.width, height: r.height, natural: [img.naturalWidth, img.naturalHeight],
             stage: s.clientWidth - 2 * parseFloat(getComputedStyle(s).paddingLeft) };`);

async function waitDrawn(what) {
  let seen = null;
  await app.driver.wait(
    async () => (seen = await drawn()) !== null,
    WAIT_MS,
    `${what} is not drawn`,
  );
  return seen;
}

async function closePreview() {
  xkey(app, "Escape");
  await waitGone(app.driver, ".image-modal");
}

async function screenshotBothThemes(name) {
  const { driver } = app;
  await saveScreenshot(driver, `${name}-dark.png`);
  await driver.executeScript("document.documentElement.setAttribute('data-theme', 'light')");
  await saveScreenshot(driver, `${name}-light.png`);
  await driver.executeScript("document.documentElement.setAttribute('data-theme', 'dark')");
}

test(
  "small images are drawn at their own size, large ones scaled down to fit",
  { skip },
  async () => {
    await openFiles(app, [file]);
    for (const [key, width, height] of [
      ["one", 1, 1],
      ["small", 40, 30],
    ]) {
      await openPreview(key);
      const seen = await waitDrawn(key);
      assert.deepEqual(
        [seen.width, seen.height, seen.natural],
        [width, height, [width, height]],
        String(key),
      );
      if (key === "small") await screenshotBothThemes("image-small");
      await closePreview();
    }
    await openPreview("wide");
    const wide = await waitDrawn("wide");
    assert.ok(
      wide.width < 2400 && wide.width <= wide.stage + 0.5,
      `${wide.width} of ${wide.stage}`,
    );
    assert.ok(
      Math.abs(wide.height - (wide.width * 300) / 2400) <= 1,
      `${wide.width} × ${wide.height}`,
    );
    await closePreview();
  },
);

test("an image above the pixel budget is refused from its header", { skip }, async () => {
  const { driver } = app;
  await openPreview("huge");
  const message = await waitFor(driver, ".image-error", "too large");
  assert.equal(
    await message.getText(),
    "This image is 16,000 × 16,000 pixels, too large to preview (at most 50 megapixels).",
  );
  assert.equal((await driver.findElements({ css: ".image-img" })).length, 0);
  await screenshotBothThemes("image-refused");
  await (await button(driver, "Close", ".image-head")).click();
  await waitGone(driver, ".image-modal");
});

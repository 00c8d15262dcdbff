// The search panel stands beside the view, never over it: with the panel open, the diff view's
// summary chips take real clicks and the tree's line numbers stay in sight; and hits whose paths
// share a long start each show their own end.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { button, clickButton, hasTool, launch, saveScreenshot, waitFor } from "./harness.js";
import { inBothThemes, openFiles, waitTrue, xclick, xkey } from "./views.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";

// Five definitions with one long shared start, as in an API description; the second document
// changes three of them.
const KINDS = ["Deployment", "StatefulSet", "DaemonSet", "ReplicaSet", "Job"];
const spec = (changed) => ({
  definitions: Object.fromEntries(
    KINDS.map((kind, k) => [
      `io.k8s.api.apps.v1.${kind}Spec`,
      { properties: { template: { description: changed && k < 3 ? `new ${kind}` : kind } } },
    ]),
  ),
  rows: Array.from({ length: 40 }, (_, k) => ({ id: k })),
});
const pathOf = (kind) => `$.definitions['io.k8s.api.apps.v1.${kind}Spec'].properties.template`;

let app;
before(async () => {
  if (skip) return;
  app = await launch();
});
after(async () => {
  await app?.close();
});

const until = (what, check) => waitTrue(app.driver, what, check, "search-space-failed.png");
const bothThemes = (name) => inBothThemes(app.driver, name);

// For each element matching `css` whose centre lies in the visible part of `within`, what is
// drawn at that centre: itself (or a part of it), or the element over it.
const uncovered = (css, within = ".main") =>
  app.driver.executeScript(
    `const [css, within] = arguments;
     const box = document.querySelector(within).getBoundingClientRect();
     return [...document.querySelectorAll(css)].flatMap((el) => {
       const r = el.getBoundingClientRect();
       const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
       if (r.width === 0 || x < box.left || x > box.right || y < box.top || y > box.bottom) return [];
       const hit = document.elementFromPoint(x, y);
       return [el.contains(hit) ? "ok" : String(hit?.className || hit?.tagName || "nothing")];
     });`,
    css,
    within,
  );

test("the search panel covers no control or line number", { skip }, async (t) => {
  const { driver } = app;
  const left = join(app.home, "spec.json");
  const right = join(app.home, "spec-new.json");
  writeFileSync(left, JSON.stringify(spec(false), null, 2));
  writeFileSync(right, JSON.stringify(spec(true), null, 2));
  await openFiles(app, [left, right], left);
  await waitFor(driver, ".tree-row .tree-key", "definitions");

  await t.test("hits sharing a long start each show their own end", async () => {
    xkey(app, "ctrl+f");
    const input = await waitFor(driver, ".search-panel .search-input");
    await input.sendKeys("template");
    await clickButton(driver, "Search", ".search-panel");
    await until("five hits", async () => {
      const count = await driver.executeScript(
        "return document.querySelector('.search-count')?.textContent",
      );
      return count === "1/5" || count;
    });
    const hits = await driver.executeScript(
      `return [...document.querySelectorAll(".search-results .search-hit")].map((hit) => {
         const path = hit.querySelector(".hit-path");
         return { title: hit.title, text: path.textContent,
                  whole: path.scrollWidth <= path.clientWidth };
       });`,
    );
    assert.deepEqual(
      hits.map((h) => h.title),
      KINDS.map(pathOf),
    );
    for (const [k, hit] of hits.entries()) {
      // What is drawn is all of the text (no end cut away), and it ends as the path does.
      assert.ok(hit.whole, `the end of ${hit.title} is cut: ${hit.text}`);
      assert.ok(pathOf(KINDS[k]).endsWith(hit.text.slice(2)), hit.text);
      assert.ok(hit.text.includes(KINDS[k].slice(-4)), `${hit.text} does not name ${KINDS[k]}`);
    }
  });

  await t.test("the tree's line numbers stay in sight beside the panel", async () => {
    const rows = () => uncovered(".tree-row .tree-loc", ".tree-view > .scroll");
    await until("tree rows drawn", async () => (await rows()).length > 10);
    const shown = await rows();
    assert.deepEqual(shown, Array(shown.length).fill("ok"));
    await bothThemes("search-beside-tree");
  });

  await t.test("the diff view's chips take clicks with the panel open", async () => {
    xkey(app, "ctrl+shift+d");
    await clickButton(driver, "Compare", ".diff-bar");
    const chip = await button(driver, "Changed 3", ".diff-summary");
    assert.ok(await driver.findElement({ css: ".search-panel" }).isDisplayed());
    assert.deepEqual(await uncovered(".diff-summary .diff-chip"), ["ok", "ok", "ok"]);
    assert.deepEqual(await uncovered(".diff-bar button, .diff-bar input"), [
      ...Array(
        await driver.executeScript(
          "return document.querySelectorAll('.diff-bar button, .diff-bar input').length",
        ),
      ).fill("ok"),
    ]);
    await bothThemes("search-beside-diff");
    await xclick(app, chip);
    await until("changed entries filtered out", async () => {
      const state = await driver.executeScript(
        `return [document.querySelector(".diff-chip.changed").className,
                 document.querySelectorAll(".diff-row.changed").length]`,
      );
      return (state[0] === "diff-chip changed" && state[1] === 0) || state;
    });
  });
});

// The search panel stands beside the view, never over it: with the panel open, the diff view's
// summary chips take real clicks and the tree's line numbers stay in sight, and at every width
// the window allows each view's controls lie whole beside the panel; and hits whose paths share
// a long start each show their own end.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  button,
  clickButton,
  clickOn,
  hasTool,
  launch,
  saveScreenshot,
  setField,
  waitFor,
} from "./harness.js";
import { inBothThemes, openFiles, resizeTo, waitTrue, xclick, xkey } from "./views.js";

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

// What a view draws beside the open panel that is wrong, as texts: each control (and each list
// that scrolls its own controls) under the panel, outside the view's frame, or cut by a box that
// clips it; and each of the panel's own controls that it cuts.
const layoutFaults = () =>
  app.driver.executeScript(
    `const panel = document.querySelector(".search-panel");
     const frame = document.querySelector(".view-frame");
     if (!panel || !frame) return ["no panel or view"];
     const lists = ".scroll, .jsonl-cols, .query-results, .diff-results";
     const controls = "button, input, select, textarea";
     const name = (el) => (el.getAttribute("aria-label") || el.title || el.textContent.trim() ||
       el.placeholder || el.className).slice(0, 40);
     const p = panel.getBoundingClientRect();
     const f = frame.getBoundingClientRect();
     const faults = [];
     const clipped = (el, r) => {
       for (let a = el.parentElement; a; a = a.parentElement) {
         const s = getComputedStyle(a);
         if (s.overflowX === "visible" && s.overflowY === "visible") continue;
         const b = a.getBoundingClientRect();
         const [left, top] = [b.left + a.clientLeft, b.top + a.clientTop];
         if (r.left < left - 0.5 || r.top < top - 0.5 || r.right > left + a.clientWidth + 0.5 ||
             r.bottom > top + a.clientHeight + 0.5) return String(a.className || a.tagName);
       }
       return null;
     };
     const shown = [...frame.querySelectorAll(controls + ", " + lists)].filter(
       (el) => !el.parentElement.closest(lists));
     for (const el of shown) {
       const r = el.getBoundingClientRect();
       const what = name(el) + " [" + Math.round(r.left) + ".." + Math.round(r.right) + "]";
       if (r.width === 0 || r.height === 0) faults.push(what + " not drawn");
       if (r.left < p.right && r.right > p.left && r.top < p.bottom && r.bottom > p.top)
         faults.push(what + " under the panel [" + Math.round(p.left) + ".." + Math.round(p.right) + "]");
       if (r.left < f.left - 0.5 || r.right > f.right + 0.5) faults.push(what + " outside the view");
       const by = clipped(el, r);
       if (by) faults.push(what + " cut by " + by);
     }
     for (const el of panel.querySelectorAll(controls)) {
       const by = clipped(el, el.getBoundingClientRect());
       if (by) faults.push("the panel's " + name(el) + " cut by " + by);
     }
     return faults;`,
  );

test("at every width each view's controls lie beside the search panel", { skip }, async (t) => {
  const { driver } = app;
  const doc = (changed) => ({
    service: { name: "ledger", replicas: changed ? 3 : 2 },
    items: Array.from({ length: 30 }, (_, k) => ({ id: k, label: `item number ${k}` })),
  });
  const left = join(app.home, "ledger.json");
  const right = join(app.home, "ledger-next.json");
  const records = join(app.home, "wide.jsonl");
  writeFileSync(left, JSON.stringify(doc(false), null, 2));
  writeFileSync(right, JSON.stringify(doc(true), null, 2));
  // More fields than the chooser shows at once, so the bar holds its filter and "and … more",
  // and an invalid record for the count's second part.
  const record = (k) =>
    JSON.stringify(Object.fromEntries(Array.from({ length: 230 }, (_, f) => [`field_${f}`, k])));
  writeFileSync(records, [record(1), record(2), "{not json", record(3)].join("\n") + "\n");
  await openFiles(app, [left, right, records], left);
  await waitFor(driver, ".tree-row .tree-key", "service");
  await clickButton(driver, "Search", ".toolbar");
  await setField(driver, ".search-panel .search-input", "replicas");
  await clickButton(driver, "Search", ".search-panel");
  // The hit is revealed and selected: the detail strip and its copy buttons show.
  await waitFor(driver, ".node-detail .nd-path", "replicas");

  const widths = [720, 900, 1280];
  const everyWidth = async (view) => {
    for (const width of widths) {
      await resizeTo(driver, width);
      await until(`the ${view} view's controls beside the panel at ${width} px`, async () => {
        const faults = await layoutFaults();
        return faults.length === 0 || faults;
      });
      if (width < 1280) await bothThemes(`panel-${view}-${width}`);
    }
  };
  const view = (label) => clickOn(driver, ".app > .viewbar .seg button", label);

  await t.test("tree", () => everyWidth("tree"));
  await t.test("raw", async () => {
    await view("Raw");
    await waitFor(driver, ".raw-view .viewbar button", "Save…");
    await everyWidth("raw");
  });
  await t.test("query", async () => {
    await view("Query");
    await setField(driver, ".query-input", "$.items[*].label");
    await clickButton(driver, "Run", ".query-actions");
    await waitFor(driver, ".query-actions button", "Export JSONL");
    await waitFor(driver, ".query-history");
    await everyWidth("query");
  });
  await t.test("diff", async () => {
    await view("Diff");
    await clickButton(driver, "Compare", ".diff-bar");
    await waitFor(driver, ".diff-summary .diff-chip", "Changed 1");
    await everyWidth("diff");
  });
  await t.test("records", async () => {
    await clickOn(driver, ".tab .tab-name", "wide.jsonl");
    await waitFor(driver, ".jsonl-bar .jsonl-more", "more");
    await waitFor(driver, ".jsonl-bar .jsonl-invalid", "1 invalid");
    await everyWidth("records");
  });
});

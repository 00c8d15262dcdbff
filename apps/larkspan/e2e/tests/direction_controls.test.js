// Keys and values holding direction controls are drawn with each control visible, in the tree,
// the detail strip and the diff view, and copying them still copies the text they hold.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  button,
  clickButton,
  clickOn,
  configDir,
  hasTool,
  launch,
  saveScreenshot,
  setField,
  waitFor,
} from "./harness.js";
import { boxPicture, closeBox, saveScreenShot, waitForBoxes } from "./boxes.js";
import { inBothThemes, openFiles, waitTrue, readClipboard, xkey } from "./views.js";

const skip = hasTool("xdotool") ? false : "xdotool is not installed";

// A right-to-left override in the key turns "txt.json" into "nosj.txt"; the value's override and
// isolate would draw "evil" backwards.
const KEY = "bidi\u202Etxt.json";
const VALUE = "\u202E\u2066evil\u2069";
const R = "\uFFFD";
const CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;

let app;
before(async () => {
  if (skip) return;
  app = await launch();
});
after(async () => {
  await app?.close();
});

const until = (what, check) => waitTrue(app.driver, what, check, "direction-controls-failed.png");
const bothThemes = (name) => inBothThemes(app.driver, name);

/**
 * The text and tooltip of the first element matching `css` that holds `text` as its whole text,
 * once there is one.
 * @returns {Promise<[string, string]>}
 */
async function shown(css, text) {
  /** @type {any} */
  let seen;
  await until(`${css} shows ${JSON.stringify(text)}`, async () => {
    seen = await app.driver.executeScript(
      `const [css, text] = arguments;
       const all = [...document.querySelectorAll(css)];
       const el = all.find((e) => e.textContent === text);
       return el ? [el.textContent, el.title] : all.map((e) => e.textContent);`,
      css,
      text,
    );
    return seen[0] === text || seen;
  });
  return seen;
}

test("direction controls are drawn visibly and copied unchanged", { skip }, async (t) => {
  const { driver } = app;
  const left = join(app.home, "tricky.json");
  const right = join(app.home, "plain.json");
  const records = join(app.home, "tricky.jsonl");
  // JSON.stringify writes these characters as they are, not as escapes.
  writeFileSync(left, JSON.stringify({ [KEY]: VALUE, n: 1 }, null, 2));
  writeFileSync(right, JSON.stringify({ [KEY]: "good", n: 1 }, null, 2));
  writeFileSync(records, `${JSON.stringify({ [KEY]: VALUE })}\n`);
  await openFiles(app, [left, right, records], left);

  await t.test("in the tree row and the detail strip", async () => {
    await shown(".tree-row .tree-key", `bidi${R}txt.json`);
    const value = await shown(".tree-row .tree-val.string", `"${R}${R}evil${R}"`);
    assert.equal(value[1], "");
    await (await waitFor(driver, ".tree-row", "bidi")).click();
    const path = await shown(".nd-path", `$['bidi${R}txt.json']`);
    assert.equal(path[1], path[0]);
    const text = await shown(".nd-value", `"${R}${R}evil${R}"`);
    assert.equal(text[1], text[0]);
    const drawn = await driver.executeScript(
      "return document.querySelector('.tree').textContent + document.querySelector('.node-detail').textContent",
    );
    assert.equal(CONTROLS.test(drawn), false, drawn);
    await bothThemes("direction-controls-tree");
  });

  await t.test("copying the path and the value copies the text they hold", async () => {
    await (await button(driver, "Copy path", ".node-detail")).click();
    assert.equal(await readClipboard(app), `$['${KEY}']`);
    await (await button(driver, "Copy value", ".node-detail")).click();
    await until("the value copied", async () => {
      const copied = await readClipboard(app);
      return copied === JSON.stringify(VALUE) || copied;
    });
  });

  await t.test("in the diff view's path and sides", async () => {
    xkey(app, "ctrl+shift+d");
    await clickButton(driver, "Compare", ".diff-bar");
    await shown(".diff-row.changed .diff-path", `/bidi${R}txt.json`);
    await shown(".diff-row.changed .diff-side.left", `"${R}${R}evil${R}"`);
    await shown(".diff-row.changed .diff-side.right", '"good"');
    await bothThemes("direction-controls-diff");
  });

  const SHOWN_VALUE = `"${R}${R}evil${R}"`;
  await t.test("in the raw view's lines", async () => {
    await clickButton(driver, "Raw", ".viewbar");
    await shown(".raw-row .raw-line", `  "bidi${R}txt.json": ${SHOWN_VALUE},`);
    // A selection of the drawn line copies the line the file holds.
    await driver.executeScript(
      `const line = [...document.querySelectorAll(".raw-row .raw-line")].find((l) => l.textContent.includes("evil"));
       getSelection().selectAllChildren(line);`,
    );
    xkey(app, "ctrl+c");
    const held = `  ${JSON.stringify(KEY)}: ${JSON.stringify(VALUE)},`;
    await until("the line copied", async () => {
      const copied = await readClipboard(app);
      return copied === held || copied;
    });
  });

  await t.test("in the query results and the search hits", async () => {
    await clickButton(driver, "Query", ".viewbar");
    await setField(driver, ".query-input", "$.*");
    await clickButton(driver, "Run", ".query");
    await shown(".query-results .hit-preview", SHOWN_VALUE);
    xkey(app, "ctrl+f");
    await setField(driver, ".search-panel .search-input", "evil");
    await clickButton(driver, "Search", ".search-panel");
    const path = await shown(".search-results .hit-path", `$['bidi${R}txt.json']`);
    assert.equal(path[1], "");
    await shown(".search-results .hit-preview", SHOWN_VALUE);
    const hit = await shown(
      ".search-results .search-hit",
      `V$['bidi${R}txt.json']${SHOWN_VALUE}L2`,
    );
    assert.equal(hit[1], `$['bidi${R}txt.json']`);
    xkey(app, "Escape");
  });

  await t.test("in the records view's heading and cells", async () => {
    await clickOn(driver, ".tab", "tricky.jsonl");
    await shown('[role="columnheader"]', `bidi${R}txt.json`);
    await shown(".jsonl-td", `${R}${R}evil${R}`);
  });
});

test("a message box draws the direction controls of a path inertly", { skip }, async () => {
  // Two recent files that are gone: the name of one holds an override, that of the other the
  // stand-in the page draws for it. Both message boxes must look the same, not "invnosj.cba".
  const names = ["inv\u202Eabc.json", `inv${R}abc.json`];
  const gone = await launch(undefined, {
    prepare(home, env) {
      mkdirSync(configDir(env), { recursive: true });
      const recent = names.map((name, i) => ({
        path: join(home, name),
        name,
        pinned: false,
        opened_at: 1_700_000_000_000 - i,
      }));
      writeFileSync(join(configDir(env), "recent.json"), JSON.stringify(recent));
    },
  });
  try {
    const { driver } = gone;
    // The list draws both names alike already.
    const listed = async () => {
      const shownNames = await driver.executeScript(
        "return [...document.querySelectorAll('.recent .recent-name')].map((e) => e.textContent)",
      );
      return shownNames.join() === [names[1], names[1]].join() || shownNames;
    };
    await waitTrue(driver, "the two gone files listed", listed, "direction-controls-failed.png");
    const entries = await driver.findElements({ css: ".recent .recent-open" });
    const pictures = [];
    for (const [i, entry] of entries.entries()) {
      await entry.click();
      await waitForBoxes(gone, 1);
      if (i === 0) saveScreenShot(gone, "direction-controls-box-screen.png");
      pictures.push(await boxPicture(gone, `direction-controls-box-${i}.png`));
      await closeBox(gone);
    }
    if (pictures[0] !== null) {
      assert.ok(pictures[0].equals(pictures[1]), "the override is drawn as it is in the box");
    }
  } finally {
    await gone.close();
  }
});

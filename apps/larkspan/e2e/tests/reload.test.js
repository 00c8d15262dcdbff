// A page that ends, by reloading itself or because its web process ended, takes its documents
// with it: none is left open natively under an id no page knows, memory stays where it was, and
// pasted text that no file holds comes back in the page that follows. The tests run in order.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  E2E_APP_BIN,
  WAIT_MS,
  childrenOf,
  configDir,
  invoke,
  launch,
  pasteTab,
  saveScreenshot,
  signalEach,
} from "./harness.js";

const PASTED = '{"kept": [1, 2, 3]}';
let app;
let driver;

before(async () => {
  app = await launch(E2E_APP_BIN, {
    prepare(home, env) {
      // Four million nodes: the documents a leak keeps are plain to see in the program's memory.
      const big = join(home, "big.json");
      writeFileSync(big, "[" + "0,".repeat(3_999_999) + "0]");
      const small = join(home, "small.json");
      writeFileSync(small, '{"small": true}');
      mkdirSync(configDir(env), { recursive: true });
      writeFileSync(
        join(configDir(env), "session.json"),
        JSON.stringify({ paths: [big, small], active: small }),
      );
    },
  });
  driver = app.driver;
});
after(async () => {
  await app?.close();
});

const program = () => childrenOf(app.driverPid)[0];

function rssMb(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024;
}

/** Every process below `pid`, depth first. */
function descendants(pid) {
  return childrenOf(pid).flatMap((child) => [child, ...descendants(child)]);
}

/**
 * The tab names the page shows, sorted; null while the page cannot answer, and while the page
 * asked to reload still answers (a reload starts after the script that asks for it returns).
 */
async function tabNames() {
  try {
    const names = await driver.executeScript(
      "return window.__old ? null : " +
        "[...document.querySelectorAll('.tab .tab-name')].map((e) => e.textContent)",
    );
    return names?.sort() ?? null;
  } catch {
    return null; // between two pages
  }
}

/** The ids below `upTo` that name an open document, with what each holds. */
async function openDocuments(upTo) {
  const open = new Map();
  for (let id = 0; id < upTo; ++id) {
    const reply = await invoke(driver, "get_metadata", { id });
    if (reply.ok) open.set(id, reply.value);
    else assert.equal(reply.error, "unknown document id");
  }
  return open;
}

const EXPECTED_TABS = ["big.json", "scratch.json", "small.json"];
let before_ids;
let baselineMb;

async function pageRestored(what) {
  await driver.wait(
    async () => JSON.stringify(await tabNames()) === JSON.stringify(EXPECTED_TABS),
    3 * WAIT_MS,
    `${what}: the tabs did not all come back`,
  );
}

/** After a page ended: its ids are gone, the new page's three documents are all that is open. */
async function checkHandOver(what) {
  const open = await openDocuments(Math.max(...before_ids) + 8);
  const ids = [...open.keys()];
  assert.equal(ids.length, 3, `${what}: open documents ${ids}`);
  for (const id of before_ids) assert.ok(!open.has(id), `${what}: the old document ${id} is open`);
  const pasted = [...open.values()].find((m) => m.path === "scratch.json");
  assert.ok(pasted, `${what}: the pasted text is open again`);
  assert.equal(pasted.size_bytes, PASTED.length);
  before_ids = ids;
}

test("signalling listed processes skips one that ended meanwhile", async () => {
  const exited = (child) => new Promise((r) => child.once("exit", (code, signal) => r(signal)));
  const ended = spawn("true");
  await exited(ended);
  const live = spawn("sleep", ["30"]);
  const liveEnd = exited(live);
  assert.equal(signalEach([ended.pid, live.pid], "SIGKILL"), 1);
  assert.equal(await liveEnd, "SIGKILL");
});

test("a page that reloads closes its documents and brings its pasted text back", async () => {
  await driver.wait(
    async () => JSON.stringify(await tabNames()) === JSON.stringify(["big.json", "small.json"]),
    3 * WAIT_MS,
    "the stored session did not open",
  );
  await pasteTab(driver, PASTED, "scratch.json");
  before_ids = [...(await openDocuments(8)).keys()];
  assert.equal(before_ids.length, 3);
  baselineMb = rssMb(program());

  const sizes = [];
  for (let round = 1; round <= 3; ++round) {
    await driver.executeScript("window.__old = true; location.reload()");
    await pageRestored(`reload ${round}`);
    await checkHandOver(`reload ${round}`);
    sizes.push(rssMb(program()));
  }
  await saveScreenshot(driver, "reload-pasted-back.png");
  console.log(
    `memory: ${baselineMb.toFixed(0)} MB, after each reload ${sizes.map((x) => x.toFixed(0))}`,
  );
  // Each leaked page would keep its copy of the big document (about a third of the memory).
  const grown = Math.max(...sizes) - baselineMb;
  assert.ok(grown < baselineMb / 3, `memory grew ${grown.toFixed(0)} MB over ${baselineMb} MB`);
});

// The driver's session ends with the web process, so the program's own account of the commands
// and of each ended page (written by its test build) tells what happened.
test("the web process's end: the page reloads without leaks, the pasted text comes back", async () => {
  const killWebProcess = () => {
    const web = descendants(program()).filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess");
      } catch {
        return false;
      }
    });
    // One listed may end before its turn (a page's process leaving after a reload).
    assert.ok(signalEach(web, "SIGKILL") > 0, "the web process was found");
  };
  const until = async (what, condition) => {
    const deadline = Date.now() + 3 * WAIT_MS;
    while (!condition()) {
      if (Date.now() > deadline) throw new Error(`${what}\n${app.stderr().slice(-3000)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const count = (text, line) => text.split("\n").filter((l) => l === line).length;
  const ENDED = "e2e: page ended: closed 3 documents, kept 1 pasted texts";

  let from = app.stderr().length;
  killWebProcess();
  await until("the ended page's documents were not closed", () =>
    app.stderr().slice(from).includes(ENDED),
  );
  // The next page opens the session's two files and the pasted text it was given.
  await until("the next page did not open its documents", () => {
    const since = app.stderr().slice(from);
    return (
      count(since, "e2e: command open_document") >= 2 && count(since, "e2e: command open_text") >= 1
    );
  });
  // Once more: that page's documents (the pasted text among them) are all that was open.
  from = app.stderr().length;
  killWebProcess();
  await until("the second ended page's documents were not closed", () =>
    app.stderr().slice(from).includes(ENDED),
  );
  assert.match(app.stderr(), /shell: the web process ended; reloading the page/);
  const now = rssMb(program());
  console.log(
    `memory: ${baselineMb.toFixed(0)} MB, after two ends of the web process ${now.toFixed(0)}`,
  );
  const grown = now - baselineMb;
  assert.ok(grown < baselineMb / 3, `memory grew ${grown.toFixed(0)} MB over ${baselineMb} MB`);
});

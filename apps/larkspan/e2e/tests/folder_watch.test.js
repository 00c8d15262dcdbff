// A watched folder that is taken away and brought back as a whole, as a checkout or a cleaned
// build folder does: the open file's tab is marked again once the folder has returned.
import { mkdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import {
  E2E_APP_BIN,
  changesSettled,
  clickButton,
  launch,
  saveScreenshot,
  waitFor,
  waitGone,
} from "./harness.js";
import { openFiles } from "./views.js";

let app;
before(async () => {
  app = await launch(E2E_APP_BIN);
});
after(async () => {
  await app?.close();
});

test("a folder removed and created again keeps its open file watched", async () => {
  const { driver } = app;
  const folder = join(app.home, "project", "out");
  mkdirSync(folder, { recursive: true });
  const file = join(folder, "data.json");
  writeFileSync(file, '{"build": 1}');
  await openFiles(app, [file]);

  const marked = async () => {
    await waitFor(driver, '.tab.active .dot[title="Changed on disk"]');
    await waitFor(driver, ".reload-banner", "This file changed on disk.");
    await changesSettled(app);
  };
  const dismiss = async () => {
    await clickButton(driver, "Dismiss", ".reload-banner");
    await waitGone(driver, ".reload-banner");
    await waitGone(driver, ".tab .dot");
  };

  rmSync(join(app.home, "project"), { recursive: true });
  await marked();
  await dismiss();

  // Rebuilt the way a build tool does it: a fresh folder renamed into place.
  const fresh = join(app.home, "project-next");
  mkdirSync(join(fresh, "out"), { recursive: true });
  writeFileSync(join(fresh, "out", "data.json"), '{"build": 2}');
  renameSync(fresh, join(app.home, "project"));
  await marked();
  await saveScreenshot(driver, "folder-watch-returned.png");
  await dismiss();

  // Watched again: a later change to the file is seen too.
  writeFileSync(file, '{"build": 3}');
  await marked();
  await clickButton(driver, "Reload", ".reload-banner");
  await waitGone(driver, ".reload-banner");
  await waitGone(driver, ".tab .dot");
  await waitFor(driver, ".tree-scroll", "build:3");
  await saveScreenshot(driver, "folder-watch-reloaded.png");
});

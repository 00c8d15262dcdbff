// Starts the program under WebKitWebDriver with a fresh HOME and XDG folders, and gives the tests
// a selenium session on its window, each on an X server of its own (Xvfb).
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Builder } from "selenium-webdriver";

export const APP_BIN = process.env.LARKSPAN_APP_BIN;
export const E2E_APP_BIN = process.env.LARKSPAN_E2E_APP_BIN ?? APP_BIN;
export const ARTIFACTS = process.env.LARKSPAN_E2E_ARTIFACTS ?? join(tmpdir(), "larkspan-e2e");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, deadline) {
  while (Date.now() < deadline) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("connect", () => {
        socket.destroy();
        resolve(true);
      });
      socket.once("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on port ${port}`);
}

// Starts an X server of its own, so that no two test files share a screen, pointer or keyboard.
function startXvfb() {
  const server = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 10_000);
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve({ server, display: `:${text.trim()}` });
      }
    });
    server.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended with ${code}`));
    });
  });
}

/** Launches `binary` and resolves once its page has loaded. */
export async function launch(binary = APP_BIN) {
  if (!binary) throw new Error("LARKSPAN_APP_BIN is not set");
  const { server: xvfb, display } = await startXvfb();
  const home = mkdtempSync(join(tmpdir(), "larkspan-e2e-home-"));
  const runtime = join(home, "run");
  for (const dir of [".config", ".local/share", ".cache", "run"]) {
    mkdirSync(join(home, dir), { recursive: true, mode: 0o700 });
  }
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_RUNTIME_DIR: runtime,
    NO_AT_BRIDGE: "1",
    DISPLAY: display,
  };
  delete env.WAYLAND_DISPLAY;
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  driverProcess.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => driverProcess.once("exit", resolve));
  const stop = async () => {
    if (driverProcess.exitCode === null) driverProcess.kill("SIGTERM");
    await Promise.race([exited, new Promise((r) => setTimeout(r, 3_000))]);
    xvfb.kill("SIGTERM");
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch {
      // A web process that is still shutting down may hold a cache folder; it is temporary.
    }
  };
  try {
    await waitForPort(port, Date.now() + 10_000);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "larkspan",
        // The program lets itself be driven only with this flag and the driver's inspector server.
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    await driver.wait(
      async () => (await driver.executeScript("return document.readyState")) === "complete",
      10_000,
    );
    return {
      driver,
      home,
      env,
      stderr: () => stderr,
      async close() {
        try {
          await driver.quit();
        } catch {
          // The window may already be gone.
        }
        await stop();
      },
    };
  } catch (err) {
    await stop();
    throw new Error(`${err.message}\n${stderr}`);
  }
}

/** Calls the page's bridge; resolves with { ok, value } or { ok: false, error }. */
export async function invoke(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__SHELL_BRIDGE__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error) }));`,
    cmd,
    args,
  );
}

/** Posts a raw message on the shell's channel, bypassing the bridge. */
export async function postRaw(driver, message) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     try {
       window.webkit.messageHandlers.shell.postMessage(arguments[0]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error: String(error && error.message || error) }));
     } catch (e) { done({ ok: false, error: "threw: " + e }); }`,
    message,
  );
}

export async function saveScreenshot(driver, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = join(ARTIFACTS, name);
  writeFileSync(file, Buffer.from(await driver.takeScreenshot(), "base64"));
  return file;
}

/** Whether `tool` is on the PATH. */
export function hasTool(tool) {
  try {
    execFileSync("sh", ["-c", 'command -v "$0"', tool], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

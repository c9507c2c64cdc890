// Shared pieces of the browser tests: the asset server (the program's own pages and policy), headless
// Chromium, and screenshots.
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const buildDir = process.env.VELTO_BUILD_DIR ?? join(repoRoot, "build/dev");

// Starts the asset server of the build; resolves to { url, stop }.
export async function startAssetServer() {
  const child = spawn(join(buildDir, "tests/tools/velto_asset_server"), [], { stdio: ["ignore", "pipe", "inherit"] });
  const port = await new Promise((res, rej) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = /listening (\d+)/.exec(out);
      if (m) res(Number(m[1]));
    });
    child.on("exit", (code) => rej(new Error(`asset server exited with ${code}`)));
  });
  return { url: `http://127.0.0.1:${port}`, stop: () => child.kill() };
}

export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      ...extraArgs,
    ],
  });
}

// Collects policy violations and console errors of a page.
export function watchPage(page) {
  const problems = [];
  page.on("console", (m) => {
    // The main page asks the backend at start; tests without one see the refused connection, which
    // is not a fault of the page (a policy refusal reads differently and is still caught).
    if (/^Failed to load resource: net::ERR_CONNECTION_REFUSED$/.test(m.text())) return;
    if (m.type() === "error" || /Content Security Policy/i.test(m.text())) problems.push(m.text());
  });
  page.on("pageerror", (e) => problems.push(String(e)));
  return problems;
}

export async function screenshot(page, name) {
  const dir = join(here, "screenshots");
  mkdirSync(dir, { recursive: true });
  const file = join(dir, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

export function assert(cond, message) {
  if (!cond) throw new Error(message);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `check` until it gives a truthy value, and returns it; fails with `what` after `timeout` ms
// (slow machines need the wait).
export async function eventually(check, what, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

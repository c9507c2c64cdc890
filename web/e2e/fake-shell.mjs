// The fake shell for browser tests: a small IIFE bundle of web/test/fake-shell.ts, injected into a
// page before its own scripts (window.__VELTO__, and window.__VELTO_FAKE__ to script it).
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "rolldown";
import { buildDir } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
let bundled = null;

export async function fakeShellBundle() {
  if (!bundled) {
    const outDir = join(buildDir, "e2e");
    mkdirSync(outDir, { recursive: true });
    const file = join(outDir, "fake-shell.js");
    bundled = build({
      input: join(here, "../test/fake-shell.browser.ts"),
      output: { file, format: "iife" },
      logLevel: "warn",
      write: true,
    }).then(() => file);
  }
  return bundled;
}

// Injects the fake shell into every page of `page`'s frames before their scripts run.
export async function addFakeShell(page) {
  await page.addInitScript({ path: await fakeShellBundle() });
}

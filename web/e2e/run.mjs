// Runs every browser test (web/e2e/*.e2e.mjs) in headless Chromium and prints a summary line.
// An argument keeps only the files whose names contain it: `node web/e2e/run.mjs capture`.
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const only = process.argv[2] ?? "";
const files = readdirSync(here).filter((f) => f.endsWith(".e2e.mjs") && f.includes(only)).sort();
let passed = 0;
let failed = 0;
for (const f of files) {
  const mod = await import(join(here, f));
  for (const [name, fn] of Object.entries(mod.tests ?? {})) {
    const started = Date.now();
    try {
      await fn();
      passed++;
      console.log(`  ok   ${f} › ${name} (${Date.now() - started} ms)`);
    } catch (err) {
      failed++;
      console.log(`  FAIL ${f} › ${name}\n${String(err?.stack ?? err).replace(/^/gm, "       ")}`);
    }
  }
}
console.log(`\n${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

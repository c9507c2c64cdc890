// The history screen in Chromium under the program's policy, with the fake shell and the stand-in
// backend: list → detail → export → delete → resume, the report's progress, the review and its actions,
// the debrief retry, the follow-up, the empty history, and screenshots.
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { addFakeShell } from "./fake-shell.mjs";
import { assert, launchBrowser, screenshot, startAssetServer, watchPage } from "./harness.mjs";

const COMPACT = { width: 380, height: 520 };
const EXPANDED = { width: 920, height: 680 };

async function withHistory(fn, { view = EXPANDED, theme = "light", scenario = "demo", prepare, console: expected } = {}) {
  const [backend, server] = await Promise.all([startFakeBackend({ port: 0, scenario }), startAssetServer()]);
  const browser = await launchBrowser();
  try {
    prepare?.(backend);
    const token = backend.signIn();
    const context = await browser.newContext({ viewport: view, acceptDownloads: true });
    const page = await context.newPage();
    const problems = watchPage(page);
    await addFakeShell(page);
    await page.addInitScript(
      ([stored, tok]) => {
        if (!sessionStorage.getItem("e2e-seeded")) {
          sessionStorage.setItem("e2e-seeded", "1");
          for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
        }
        window.__VELTO_FAKE__.answer("load_token", tok);
      },
      [{ "velto.apiUrl": backend.url, "velto.desktop.onboarded": "finished", "velto.theme": theme }, token],
    );
    await page.goto(`${server.url}/index.html`, { waitUntil: "load" });
    await page.waitForSelector('.app-frame[data-route="home"]', { timeout: 10_000 });
    await page.getByRole("navigation", { name: "Velto" }).getByRole("button", { name: "History" }).click();
    await page.waitForSelector('.app-frame[data-route="history"]');
    await fn({ page, backend });
    const unexpected = problems.filter((p) => !expected?.test(p));
    assert(unexpected.length === 0, `console: ${unexpected.join(" | ")}`);
  } finally {
    await browser.close();
    server.stop();
    await backend.stop();
  }
}

const rows = (page) => page.locator(".history-row");
const fake = (page, script, arg) => page.evaluate(script, arg);
const calls = (page, cmd) => fake(page, (c) => window.__VELTO_FAKE__.callsOf(c), cmd);

async function settle(page) {
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"), null, { timeout: 5000 });
}

export const tests = {
  async "screenshots: the list and a long session's review, compact and expanded, light and dark"() {
    for (const theme of ["light", "dark"]) {
      for (const [name, view] of [
        ["expanded", EXPANDED],
        ["compact", COMPACT],
      ]) {
        await withHistory(
          async ({ page }) => {
            await rows(page).first().waitFor();
            await settle(page);
            await screenshot(page, `history-list-${name}-${theme}`);
            await page.getByRole("button", { name: /Interview · Senior Security Engineer/ }).click();
            await page.getByText("5 of 6 questions answered and scored").waitFor();
            await page.getByText("Question timeline").waitFor();
            await settle(page);
            await screenshot(page, `history-detail-${name}-${theme}`);
            await page.locator("#review-item-3").scrollIntoViewIfNeeded();
            await screenshot(page, `history-items-${name}-${theme}`);
            await page.getByText("How you sounded").scrollIntoViewIfNeeded();
            await screenshot(page, `history-delivery-${name}-${theme}`);
            await page.locator(".debrief").scrollIntoViewIfNeeded();
            await screenshot(page, `history-debrief-${name}-${theme}`);
            await page.getByRole("tab", { name: /Transcript/ }).click();
            await screenshot(page, `history-transcript-${name}-${theme}`);
            await page.getByRole("tab", { name: /Questions & answers/ }).click();
            await screenshot(page, `history-questions-${name}-${theme}`);
          },
          { view, theme },
        );
      }
    }
  },
};

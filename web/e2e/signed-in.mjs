// A signed-in program page in Chromium: the stand-in backend's demo account (its token answered by the
// fake shell), the Linux privacy status, and the first-run tour already seen. For the screens' cases.
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { addFakeShell } from "./fake-shell.mjs";
import { assert, launchBrowser, startAssetServer, watchPage } from "./harness.mjs";

export const EXPANDED = { width: 920, height: 680 };
export const COMPACT = { width: 380, height: 520 };
// Every theme at both window sizes.
export const LOOKS = ["light", "dark"].flatMap((theme) => [
  { theme, size: "expanded", viewport: EXPANDED },
  { theme, size: "compact", viewport: COMPACT },
]);
const LINUX = { platform: "linux", temporaryCapture: false, windows: [{ label: "main", requested: false, mode: "off", error: null }] };

// Runs fn({ page, backend, problems }) on home; `prepare(backend)` runs before the page opens. The
// stored settings are seeded once, so a reload keeps what the case changed. Console problems not
// matched by `expected` fail the case. `firstRun` leaves the tour unseen; `update` is what the shell's
// update check answers.
export async function withSignedInPage(
  fn,
  { theme = "light", viewport = EXPANDED, scenario = "demo", prepare, expected = [], firstRun = false, update = null } = {},
) {
  const [backend, server] = await Promise.all([startFakeBackend({ port: 0, scenario }), startAssetServer()]);
  prepare?.(backend);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport });
    const problems = watchPage(page);
    await addFakeShell(page);
    const seed = { "velto.apiUrl": backend.url, "velto.theme": theme, ...(firstRun ? {} : { "velto.desktop.onboarded": "finished" }) };
    await page.addInitScript(
      ({ token, seed, status, update }) => {
        const fake = window.__VELTO_FAKE__;
        fake.answer("load_token", token).answer("window_privacy_status", status).answer("set_window_privacy", status);
        fake.answer("check_update", update);
        if (!sessionStorage.getItem("e2e-seeded")) {
          sessionStorage.setItem("e2e-seeded", "1");
          for (const [k, v] of Object.entries(seed)) localStorage.setItem(k, v);
        }
      },
      { token: backend.signIn(), seed, status: LINUX, update },
    );
    await page.goto(server.url + "/index.html", { waitUntil: "load" });
    await page.waitForSelector('.app-frame[data-route="home"]', { timeout: 5000 });
    await fn({ page, backend, problems });
    const unexpected = problems.filter((p) => !expected.some((e) => e.test(p)));
    assert(unexpected.length === 0, `console: ${unexpected.join(" | ")}`);
  } finally {
    await browser.close();
    server.stop();
    await backend.stop();
  }
}

// Nothing may stick out sideways: a horizontal scroll in any of `selectors` means something overflows.
export async function assertNoSidewaysOverflow(page, selectors, where) {
  const wide = await page.evaluate(
    (selectors) =>
      [...document.querySelectorAll(`${selectors}, .velto-sheet-body, .app-screen, body`)]
        .filter((el) => el.scrollWidth > el.clientWidth + 1)
        .map((el) => `${el.className || el.tagName} ${el.scrollWidth}>${el.clientWidth}`),
    selectors,
  );
  assert(wide.length === 0, `${where}: overflowing sideways: ${wide.join(", ")}`);
}

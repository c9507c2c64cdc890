// The main page from a fresh start, in Chromium under the program's policy, with the fake shell and
// the stand-in backend: sign-in, home, navigation, and a change of server.
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { addFakeShell } from "./fake-shell.mjs";
import { assert, launchBrowser, screenshot, startAssetServer, watchPage } from "./harness.mjs";

const VIEW = { width: 920, height: 680 };

// Seeds the page's settings once per tab (a reload keeps what the page itself stored).
async function seed(page, values) {
  await page.addInitScript((v) => {
    if (sessionStorage.getItem("e2e-seeded")) return;
    sessionStorage.setItem("e2e-seeded", "1");
    for (const [k, val] of Object.entries(v)) localStorage.setItem(k, val);
  }, values);
}

async function withPage(fn, { theme, store = {} } = {}) {
  const [backend, server] = await Promise.all([startFakeBackend({ port: 0 }), startAssetServer()]);
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: VIEW });
    const problems = watchPage(page);
    await addFakeShell(page);
    await seed(page, {
      "velto.apiUrl": backend.url,
      "velto.desktop.onboarded": "finished",
      ...(theme ? { "velto.theme": theme } : {}),
      ...store,
    });
    await page.goto(server.url + "/index.html", { waitUntil: "load" });
    await fn({ page, backend, problems });
  } finally {
    await browser.close();
    server.stop();
    await backend.stop();
  }
}

const route = (page) => page.locator(".app-frame").getAttribute("data-route");

async function waitRoute(page, name) {
  await page.waitForSelector(`.app-frame[data-route="${name}"]`, { timeout: 5000 });
}

async function signIn(page, email, password) {
  await page.fill("#signin-email", email);
  await page.fill("#signin-password", password);
  await page.click("button[type=submit].signin-submit");
}

export const tests = {
  async "fresh start, a wrong password keeps the form, then sign-in reaches home and the sidebar and keys navigate"() {
    await withPage(async ({ page, backend, problems }) => {
      await waitRoute(page, "login");
      await page.getByRole("button", { name: "Continue with Google" }).waitFor({ timeout: 5000 });
      await screenshot(page, "boot-signin-light");

      await signIn(page, "demo@velto.test", "not-the-password");
      const alert = page.locator(".signin-error[role=alert]");
      await alert.waitFor({ timeout: 5000 });
      assert((await alert.textContent()) === "Incorrect email or password.", `error: ${await alert.textContent()}`);
      assert((await page.inputValue("#signin-email")) === "demo@velto.test", "the e-mail was wiped");
      assert((await page.inputValue("#signin-password")) === "not-the-password", "the password was wiped");

      await page.fill("#signin-password", "velto-demo");
      await page.click("button[type=submit].signin-submit");
      await waitRoute(page, "home");
      const greeting = await page.locator(".home-greeting").textContent();
      assert(/^(Working late|Good morning|Good afternoon|Good evening), Demo$/.test(greeting ?? ""), `greeting: ${greeting}`);
      const saved = await page.evaluate(() => window.__VELTO_FAKE__.callsOf("save_token"));
      assert(saved.length === 1 && typeof saved[0].token === "string", `save_token: ${JSON.stringify(saved)}`);
      await screenshot(page, "boot-home-light");

      await page.keyboard.press("Control+2");
      await waitRoute(page, "documents");
      await page.keyboard.press("Control+Shift+3");
      assert((await route(page)) === "documents", "Ctrl+Shift+3 navigated");
      await page.getByRole("navigation", { name: "Velto" }).getByRole("button", { name: "History" }).click();
      await waitRoute(page, "history");
      const current = await page.locator('.sidebar [aria-current="page"]').textContent();
      assert(current?.includes("History"), `current item: ${current}`);
      await page.keyboard.press("Control+3");
      await page.keyboard.press("Control+1");
      await waitRoute(page, "home");

      // The window's close button asks by default; hiding keeps the app running.
      await page.evaluate(() => window.__VELTO_FAKE__.fire("shell://close-requested"));
      await page.getByRole("dialog", { name: "Close Velto?" }).waitFor({ timeout: 5000 });
      await page.waitForTimeout(400);
      await screenshot(page, "boot-close-dialog-light");
      await page.getByRole("button", { name: /Hide to tray/ }).click();
      const closed = await page.evaluate(() => ({
        visible: window.__VELTO_FAKE__.window.visible,
        quit: window.__VELTO_FAKE__.callsOf("quit_app").length,
      }));
      assert(!closed.visible && closed.quit === 0, `after Hide to tray: ${JSON.stringify(closed)}`);

      // The account menu signs out and removes the saved sign-in.
      await page.getByRole("button", { name: "Account" }).click();
      await page.getByRole("menu", { name: "Account" }).waitFor({ timeout: 5000 });
      await screenshot(page, "boot-account-menu-light");
      await page.getByRole("menuitem", { name: "Sign out" }).click();
      await waitRoute(page, "login");
      const cleared = await page.evaluate(() => window.__VELTO_FAKE__.callsOf("clear_token").length);
      assert(cleared === 1, `clear_token calls: ${cleared}`);
      assert(problems.every((p) => /401/.test(p)), `console: ${problems.join(" | ")}`);
    });
  },

  async "saving another server clears the saved sign-in before the reload"() {
    const other = await startFakeBackend({ port: 0 });
    try {
      await withPage(async ({ page, problems }) => {
        await waitRoute(page, "login");
        // A custom server is in effect, so the control shows without the key.
        await page.getByText("Using a custom server.").waitFor({ timeout: 5000 });
        await page.keyboard.press("Control+Shift+S");
        await page.fill("#server-address", other.url);
        await page.evaluate(() => {
          window.__VELTO_FAKE__.answer("clear_token", () => {
            sessionStorage.setItem("e2e-cleared", "1");
            return null;
          });
          addEventListener("beforeunload", () => {
            sessionStorage.setItem("e2e-cleared-before-unload", sessionStorage.getItem("e2e-cleared") ?? "0");
          });
        });
        await Promise.all([page.waitForEvent("load", { timeout: 5000 }), page.getByRole("button", { name: "Save" }).click()]);
        await waitRoute(page, "login");
        const state = await page.evaluate(() => ({
          before: sessionStorage.getItem("e2e-cleared-before-unload"),
          url: localStorage.getItem("velto.apiUrl"),
        }));
        assert(state.before === "1", "clear_token was not called before the reload");
        assert(state.url === other.url, `stored server: ${state.url}`);
        await page.getByRole("button", { name: "Continue with Google" }).waitFor({ timeout: 5000 });
        assert(other.requests().some((r) => r.path === "/v1/auth/config"), "the new server was not asked");
        assert(problems.length === 0, `console: ${problems.join(" | ")}`);
      });
    } finally {
      await other.stop();
    }
  },

  async "dark theme: sign-in and home pictures"() {
    await withPage(
      async ({ page }) => {
        await waitRoute(page, "login");
        await page.getByRole("button", { name: "Continue with Google" }).waitFor({ timeout: 5000 });
        await screenshot(page, "boot-signin-dark");
        await signIn(page, "demo@velto.test", "velto-demo");
        await waitRoute(page, "home");
        await page.waitForTimeout(600);
        await screenshot(page, "boot-home-dark");
      },
      { theme: "dark" },
    );
  },

  async "with transparency on, the sign-in screen's dark side panel fades like the other surfaces, light and dark"() {
    for (const theme of ["light", "dark"]) {
      await withPage(
        async ({ page }) => {
          await waitRoute(page, "login");
          await page.getByRole("button", { name: "Continue with Google" }).waitFor({ timeout: 5000 });
          await page.waitForTimeout(400);
          await screenshot(page, `glass-signin-${theme}`);
          const alphas = await page.locator(".signin-side").evaluate((el) => {
            const paint = getComputedStyle(el);
            const colours = `${paint.backgroundColor} ${paint.backgroundImage}`.match(/rgba?\([^)]*\)/g) ?? [];
            return colours
              .map((c) => c.slice(c.indexOf("(") + 1, -1).split(/[\s,/]+/).filter(Boolean).map(Number))
              .filter(([, , , a = 1]) => a > 0)
              .map(([, , , a = 1]) => a);
          });
          assert(alphas.length > 0 && alphas.every((a) => Math.abs(a - 0.5) < 0.01), `${theme}: the side panel's colours have alpha ${alphas.join(", ")}`);
        },
        { theme, store: { "velto.glass": JSON.stringify({ opacity: 0.5, blur: false }) } },
      );
    }
  },
};

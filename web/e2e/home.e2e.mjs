// Home, the first-run tour and the update banner and pill, in Chromium under the program's policy, with
// the fake shell (signed in through its stored token) and the stand-in backend's demo account.
import { assert, screenshot } from "./harness.mjs";
import { LOOKS, assertNoSidewaysOverflow as overflowIn, withSignedInPage as withHome } from "./signed-in.mjs";

const assertNoSidewaysOverflow = (page, where) => overflowIn(page, ".home-scroll", where);

const settled = (page) => page.waitForTimeout(700);

export const tests = {
  async "first run: the tour over home, light and dark, expanded and compact; Escape skips it for good"() {
    for (const { theme, size, viewport } of LOOKS) {
      await withHome(
        async ({ page }) => {
          const tour = page.getByRole("dialog", { name: "Welcome to Velto" });
          await tour.waitFor({ timeout: 5000 });
          // The promo card stays away while the tour is open.
          assert((await page.locator(".home-promo").count()) === 0, "promo card under the tour");
          await settled(page);
          await screenshot(page, `home-tour-${theme}-${size}`);
          await assertNoSidewaysOverflow(page, `tour ${theme} ${size}`);
          if (theme === "light" && size === "expanded") {
            await page.getByRole("button", { name: "Next" }).click();
            await page.getByRole("dialog", { name: "You choose what Velto hears" }).waitFor({ timeout: 5000 });
            await settled(page);
            await screenshot(page, "home-tour-step2-light-expanded");
            for (let i = 0; i < 2; i++) await page.getByRole("button", { name: "Next" }).click();
            await page.getByRole("dialog", { name: "Ready when you are" }).getByText("Ctrl+Shift+1").waitFor({ timeout: 5000 });
            await settled(page);
            await screenshot(page, "home-tour-step4-light-expanded");
          }
          await page.keyboard.press("Escape");
          await tour.waitFor({ state: "detached", timeout: 5000 });
          assert((await page.evaluate(() => localStorage.getItem("velto.desktop.onboarded"))) === "skipped", "not skipped");
          await page.locator(".home-promo").waitFor({ timeout: 5000 });
          await page.reload({ waitUntil: "load" });
          await page.waitForSelector('.app-frame[data-route="home"]', { timeout: 5000 });
          await page.waitForTimeout(500);
          assert((await page.getByRole("dialog").count()) === 0, "the tour came back after a reload");
        },
        { theme, viewport, firstRun: true },
      );
    }
  },

  async "returning user: home with every card, light and dark, expanded and compact"() {
    for (const { theme, size, viewport } of LOOKS) {
      await withHome(
        async ({ page }) => {
          await page.getByText("Good morning, Demo").or(page.getByText(/^(Working late|Good afternoon|Good evening), Demo$/)).waitFor({ timeout: 5000 });
          const due = page.getByRole("region", { name: "Due today" });
          await due.waitFor({ timeout: 5000 });
          const dueItems = await due.getByRole("listitem").allTextContents();
          assert(dueItems.length === 3, `due items: ${dueItems.join(" | ")}`);
          assert(dueItems.some((t) => t.includes("Overdue")) && dueItems.some((t) => t.includes("Waiting for your approval")), dueItems.join(" | "));
          await page.getByRole("region", { name: "Upcoming interviews" }).getByRole("button", { name: /Acme/ }).waitFor({ timeout: 5000 });
          await page.getByText("min left").waitFor({ timeout: 5000 });
          assert((await page.locator(".home-plan-number").textContent()) === "95", "minutes left");
          await page.locator(".home-recent-list li").first().waitFor({ timeout: 5000 });
          assert((await page.locator(".home-recent-list li").count()) === 3, "recent rows");
          await page.getByText("Capture exclusion cannot be verified on this platform. The sharing tool may still show Velto.").waitFor({ timeout: 5000 });
          await settled(page);
          await screenshot(page, `home-${theme}-${size}`);
          await assertNoSidewaysOverflow(page, `home ${theme} ${size}`);
          if (size === "expanded") {
            // The lower half, scrolled.
            await page.locator(".home-scroll").evaluate((el) => el.scrollTo(0, el.scrollHeight));
            await page.waitForTimeout(300);
            await screenshot(page, `home-${theme}-${size}-scrolled`);
          }
          await page.getByRole("button", { name: "Leave it off" }).click();
          await page.getByText("Keep Velto's window out of screenshots and recordings?").waitFor({ state: "detached", timeout: 5000 });
          const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("velto.windowPrivacy")));
          assert(stored.chosen === true && stored.shield === false, JSON.stringify(stored));
        },
        { theme, viewport },
      );
    }
  },

  async "a due item opens its web app page; Try again after a failed load"() {
    await withHome(async ({ page, backend }) => {
      // The first load of the recent sessions is answered before the fault is set, or it would take it.
      await page.locator(".home-recent-list li").first().waitFor({ timeout: 5000 });
      await page.getByRole("button", { name: /Reply to the Initech recruiter/ }).click();
      const opened = await page.evaluate(() => window.__VELTO_FAKE__.callsOf("plugin:opener|open_url").map((a) => a.url));
      assert(opened.length === 1 && /\/jobs\/t-initech\?utm_source=velto-desktop&utm_campaign=home-due-today$/.test(opened[0]), opened.join());

      backend.fault({ method: "GET", path: "/v1/sessions", status: 500, times: 1 });
      await page.keyboard.press("Control+2");
      await page.locator(".app-frame[data-route=documents] .app-header").waitFor({ timeout: 5000 });
      await page.keyboard.press("Control+1");
      await page.getByText("Couldn't load your sessions").waitFor({ timeout: 5000 });
      await page.getByRole("button", { name: "Try again" }).click();
      await page.locator(".home-recent-list li").first().waitFor({ timeout: 5000 });
    }, { expected: [/status of 500/] });
  },

  async "the update banner and the header pill in every phase"() {
    const update = { version: "0.2.0", currentVersion: "0.1.66", notes: "Faster answers and a calmer home screen.", date: null };
    await withHome(
      async ({ page }) => {
        const banner = page.locator(".update-banner");
        await banner.getByText("Velto 0.2.0 is available.").waitFor({ timeout: 5000 });
        await screenshot(page, "update-available");
        await page.evaluate(() => {
          window.__VELTO_FAKE__.hold("download_update").hold("install_update");
        });
        await page.getByRole("button", { name: "Update & restart" }).click();
        const push = (event) =>
          page.evaluate((e) => {
            const fake = window.__VELTO_FAKE__;
            fake.push(fake.heldOf("download_update")[0].args.onEvent, e);
          }, event);
        await push({ kind: "downloading", downloaded: 4_200_000, total: 10_000_000 });
        await banner.getByText("Downloading Velto 0.2.0 · 42% — Velto restarts when it's done.").waitFor({ timeout: 5000 });
        await screenshot(page, "update-downloading");
        // Other screens carry the pill in their header.
        await page.keyboard.press("Control+2");
        await page.locator(".update-pill").getByText("Updating · 42%").waitFor({ timeout: 5000 });
        await screenshot(page, "update-pill-downloading");
        await page.keyboard.press("Control+1");
        await page.getByRole("button", { name: "Not now" }).click();
        await push({ kind: "verifying" });
        await banner.getByText("Checking Velto 0.2.0…").waitFor({ timeout: 5000 });
        await page.evaluate(() => window.__VELTO_FAKE__.heldOf("download_update")[0].resolve(null));
        await banner.getByText("Velto 0.2.0 is ready. Restarting closes Velto for a moment.").waitFor({ timeout: 5000 });
        await screenshot(page, "update-ready");
        await page.keyboard.press("Control+3");
        await page.locator(".update-pill").getByText("Restart to update").click();
        await page.locator(".update-pill").getByText("Restarting…").waitFor({ timeout: 5000 });
        await screenshot(page, "update-pill-installing");
        await page.keyboard.press("Control+1");
        await banner.getByText("Installing — Velto will restart…").waitFor({ timeout: 5000 });
        await screenshot(page, "update-installing");
      },
      { update },
    );
  },
};

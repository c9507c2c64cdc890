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

  async "the approval banner stays blue whatever the accent, light and dark"() {
    for (const theme of ["light", "dark"]) {
      await withHome(
        async ({ page }) => {
          await page.evaluate(() => localStorage.setItem("velto.design", JSON.stringify({ accent: "rose" })));
          await page.reload({ waitUntil: "load" });
          const banner = page.locator(".account-notice", { hasText: "Your account is waiting for approval." });
          await banner.waitFor({ timeout: 5000 });
          const look = await banner.evaluate((el) => ({
            icon: getComputedStyle(el.querySelector(".velto-notice-icon")).color,
            accent: getComputedStyle(document.documentElement).getPropertyValue("--accent-600").trim(),
          }));
          assert(look.accent === "225 29 72", `the rose accent is not in effect: ${look.accent}`);
          const blue = theme === "dark" ? "rgb(148, 174, 252)" : "rgb(38, 63, 173)";
          assert(look.icon === blue, `${theme}: the banner's colour is ${look.icon}, not blue`);
          await screenshot(page, `home-approval-rose-${theme}`);
        },
        {
          theme,
          prepare: (b) => {
            b.state.data.users.get("demo@velto.test").user.approval_pending = true;
          },
        },
      );
    }
  },

  async "with transparency on, the surfaces of home, documents, history and settings fade, light and dark"() {
    for (const theme of ["light", "dark"]) {
      await withHome(
        async ({ page }) => {
          await page.evaluate(() => localStorage.setItem("velto.glass", JSON.stringify({ opacity: 0.5, blur: false })));
          await page.reload({ waitUntil: "load" });
          await page.waitForSelector('.app-frame[data-route="home"]', { timeout: 5000 });
          const screens = [
            ["home", "Control+1", ".home-recent-list li"],
            ["documents", "Control+2", ".documents-list li"],
            ["history", "Control+3", ".history-list li"],
            ["settings", "Control+4", ".velto-card"],
          ];
          const opaque = [];
          for (const [route, key, loaded] of screens) {
            await page.keyboard.press(key);
            await page.waitForSelector(`.app-frame[data-route="${route}"] ${loaded}`, { timeout: 5000 });
            // Past any placeholder's minimum and the content's fade-in.
            await page.waitForTimeout(700);
            await screenshot(page, `glass-${route}-${theme}`);
            // Every box drawn in a white, light grey or dark neutral with no see-through, outside what is
            // marked solid. Small marks (switch knobs, dots) are not surfaces.
            const found = await page.evaluate(() =>
              [...document.querySelectorAll(".app-frame *")].flatMap((el) => {
                if (el.closest(".glass-solid")) return [];
                const box = el.getBoundingClientRect();
                if (box.width < 24 || box.height < 24) return [];
                const m = getComputedStyle(el).backgroundColor.match(/rgba?\(([^)]*)\)/);
                if (!m) return [];
                const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
                const neutral = Math.max(r, g, b) - Math.min(r, g, b) <= 16;
                const lightOrDark = Math.min(r, g, b) >= 200 || Math.max(r, g, b) <= 70;
                return a >= 1 && neutral && lightOrDark ? [`${el.tagName.toLowerCase()}.${[...el.classList].join(".")}`] : [];
              }),
            );
            opaque.push(...found.map((f) => `${route}: ${f}`));
          }
          assert(opaque.length === 0, `${theme}: opaque surfaces under glass: ${[...new Set(opaque)].join(", ")}`);
        },
        { theme },
      );
    }
  },
};

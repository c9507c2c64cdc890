// The settings screen in Chromium under the program's policy, with the fake shell (signed in through its
// stored token) and the stand-in backend's demo account, an administrator.
import { assert, eventually, screenshot } from "./harness.mjs";
import { LOOKS, assertNoSidewaysOverflow as overflowIn, withSignedInPage } from "./signed-in.mjs";

const SECTIONS = ["settings-plan", "settings-account", "settings-window", "settings-appearance", "settings-shortcuts", "settings-about"];

function withSettings(fn, options) {
  return withSignedInPage(async (ctx) => {
    await openSettings(ctx.page);
    await fn(ctx);
  }, options);
}

const assertNoSidewaysOverflow = (page, where) => overflowIn(page, ".settings-scroll, .settings-card", where);

async function openSettings(page) {
  await page.keyboard.press("Control+4");
  await page.waitForSelector('.app-frame[data-route="settings"] .settings-screen', { timeout: 5000 });
  // Everything that loads has answered: the plan and the last report.
  await page.getByText("95 min left").waitFor({ timeout: 5000 });
  await page.getByRole("table", { name: "Top users" }).waitFor({ timeout: 5000 });
}

// The section's top, in pixels below the scroll area's top.
const offsetOf = (page, id) =>
  page.evaluate((id) => {
    const scroller = document.querySelector(".settings-scroll");
    return document.getElementById(id).getBoundingClientRect().top - scroller.getBoundingClientRect().top;
  }, id);

const current = (page) => page.evaluate(() => document.querySelector(".settings-index a[aria-current]")?.textContent ?? null);

export const tests = {
  async "every section, light and dark, expanded and compact"() {
    for (const { theme, size, viewport } of LOOKS) {
      await withSettings(
        async ({ page }) => {
          await page.waitForTimeout(600);
          await assertNoSidewaysOverflow(page, `${theme} ${size}`);
          const indexShown = await page.locator(".settings-index").isVisible();
          assert(indexShown === (size === "expanded"), `index visible: ${indexShown} at ${size}`);
          await screenshot(page, `settings-${theme}-${size}-top`);
          const blocks = [...SECTIONS, "settings-admin-title"];
          for (const id of blocks) {
            await page.evaluate((id) => {
              const el = document.getElementById(id);
              (el.closest(".settings-card") ?? el).scrollIntoView({ block: "start" });
            }, id);
            await page.waitForTimeout(250);
            await screenshot(page, `settings-${theme}-${size}-${id.replace(/^settings-|-title$/g, "")}`);
          }
          for (const name of ["Latency", "Answer ratings", "Costs"]) {
            await page.getByRole("region", { name }).scrollIntoViewIfNeeded();
            await page.waitForTimeout(200);
            await screenshot(page, `settings-${theme}-${size}-report-${name.toLowerCase().replace(/ /g, "-")}`);
          }
        },
        { theme, viewport },
      );
    }
  },

  async "the index scrolls to a section and follows the scrolling"() {
    await withSettings(async ({ page }) => {
      assert((await current(page)) === "Plan & credits", `at first: ${await current(page)}`);
      await page.getByRole("link", { name: "Appearance" }).click();
      await page.waitForTimeout(900);
      const top = await offsetOf(page, "settings-appearance");
      assert(Math.abs(top) <= 16, `Appearance ${top}px from the top`);
      assert((await current(page)) === "Appearance", `after the click: ${await current(page)}`);

      // The last section cannot reach the top; choosing it still marks it.
      await page.getByRole("link", { name: "About Velto" }).click();
      await page.waitForTimeout(900);
      assert((await current(page)) === "About Velto", `after About: ${await current(page)}`);

      // Scrolling by hand: the current entry is the first section in the upper 40 %, even when only
      // its last lines are left there.
      const scrollTo = (id, below) =>
        page.locator(".settings-scroll").evaluate(
          (el, [id, below]) => {
            el.scrollTop += document.getElementById(id).getBoundingClientRect().top - el.getBoundingClientRect().top - below;
          },
          [id, below],
        );
      await scrollTo("settings-window", 40);
      await page.waitForTimeout(400);
      assert((await current(page)) === "Account & privacy", `Account's end still in view: ${await current(page)}`);
      await scrollTo("settings-window", -10);
      await page.waitForTimeout(400);
      assert((await current(page)) === "Window privacy", `scrolled into the window section: ${await current(page)}`);
      await page.locator(".settings-scroll").evaluate((el) => el.scrollTo(0, 0));
      await page.waitForTimeout(400);
      assert((await current(page)) === "Plan & credits", `back at the top: ${await current(page)}`);
    });
  },

  async "choices survive a reload; the key recorder takes a physical combination with the grabs released"() {
    await withSettings(async ({ page, backend }) => {
      await page.getByLabel("Theme").selectOption("dark");
      await page.getByRole("radio", { name: "Rose" }).click();
      const transcripts = page.getByRole("switch", { name: "Store transcripts" });
      const storedBefore = await transcripts.getAttribute("aria-checked");
      await transcripts.click();
      await eventually(() => backend.requests().some((r) => r.path === "/v1/auth/me/privacy"), "the transcripts choice saved");
      const shield = page.getByRole("checkbox", { name: /Privacy shield/ });
      await shield.click();
      await page.waitForFunction(() => window.__VELTO_FAKE__.lastArgs("set_window_privacy")?.shield === true);
      // Always-on-top is switched from the live screen's menu; the stored flag is applied at start.
      await page.evaluate(() => localStorage.setItem("velto.desktop.alwaysOnTop", "false"));

      const key = page.locator('li[data-action="copyAnswer"] .settings-shortcut-key');
      await key.click();
      await page.getByText("Press keys…").waitFor({ timeout: 2000 });
      const whileCapturing = await page.evaluate(() => window.__VELTO_FAKE__.calls.map((c) => c.cmd));
      assert(whileCapturing.at(-1) === "plugin:global-shortcut|unregister_all", `last call while capturing: ${whileCapturing.at(-1)}`);
      await page.keyboard.press("Control+Alt+KeyY");
      assert((await key.textContent()) === "Ctrl+Alt+Y", `recorded: ${await key.textContent()}`);
      await page.waitForTimeout(300);
      const registered = await page.evaluate(() =>
        window.__VELTO_FAKE__.callsOf("plugin:global-shortcut|register").map((a) => a.shortcuts[0]),
      );
      assert(registered.includes("CommandOrControl+Alt+Y"), `registered after capture: ${registered.join()}`);

      await page.reload({ waitUntil: "load" });
      await page.waitForSelector('.app-frame[data-route="home"]', { timeout: 5000 });
      await openSettings(page);
      assert(await page.evaluate(() => document.documentElement.classList.contains("dark")), "dark after a reload");
      assert((await page.getByLabel("Theme").inputValue()) === "dark", "theme select after a reload");
      assert((await page.getByRole("radio", { name: "Rose" }).getAttribute("aria-checked")) === "true", "accent after a reload");
      // App applies the stored flag at start.
      const applied = await page.evaluate(() => window.__VELTO_FAKE__.lastArgs("plugin:window|set_always_on_top"));
      assert(applied?.value === false, `always on top at start: ${JSON.stringify(applied)}`);
      assert((await key.textContent()) === "Ctrl+Alt+Y", "shortcut after a reload");
      // The backend kept the transcripts choice; the page re-applied the privacy choice at start.
      const storedAfter = await transcripts.getAttribute("aria-checked");
      assert(storedAfter !== storedBefore, `Store transcripts after a reload: ${storedAfter}`);
      assert(await shield.isChecked(), "privacy shield after a reload");
      const privacy = await page.evaluate(() => window.__VELTO_FAKE__.callsOf("set_window_privacy"));
      assert(privacy[0]?.shield === true, `privacy at start: ${JSON.stringify(privacy)}`);
    });
  },
};

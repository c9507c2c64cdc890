// The interface kit in Chromium under the program's policy: focus traps, stacked sheets, the scroll
// lock, menu placement and type-ahead, tooltips, tab indicators, downloads, and the gallery's pictures.
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { assert, launchBrowser, watchPage } from "./harness.mjs";
import { startGalleryServer } from "./gallery/serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));

async function withGallery(fn, { query = "", viewport = { width: 1100, height: 800 } } = {}) {
  const server = await startGalleryServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport, acceptDownloads: true });
    const problems = watchPage(page);
    const violations = [];
    await page.exposeFunction("__reportViolation", (v) => violations.push(v));
    await page.addInitScript(() => {
      document.addEventListener("securitypolicyviolation", (e) =>
        window.__reportViolation(`${e.violatedDirective} ${e.blockedURI}`),
      );
    });
    await page.goto(`${server.url}/index.html${query}`, { waitUntil: "networkidle" });
    await fn(page);
    assert(violations.length === 0, `policy violations: ${violations.join(", ")}`);
    assert(problems.length === 0, `console: ${problems.join(" | ")}`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

const activeId = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return e?.id || e?.getAttribute("aria-label") || e?.textContent?.trim();
  });
const bodyLocked = (page) => page.evaluate(() => getComputedStyle(document.body).overflow === "hidden");
const dialogs = (page) => page.locator('[role="dialog"]').count();

export const tests = {
  async "Tab and Shift+Tab wrap inside an open sheet"() {
    await withGallery(async (page) => {
      await page.click("#open-a");
      await page.waitForSelector('[role="dialog"]');
      const order = await page.evaluate(() => {
        const d = document.querySelector('[role="dialog"]');
        return [...d.querySelectorAll("button, input, [tabindex='0']")].map((e) => e.id || e.getAttribute("aria-label") || e.textContent.trim());
      });
      assert(order.length >= 4, `focusables: ${order}`);
      const first = order[0];
      const last = order[order.length - 1];
      await page.focus("#open-b"); // the last one, in the footer
      assert((await activeId(page)) === last, `last is ${await activeId(page)}, expected ${last}`);
      await page.keyboard.press("Tab");
      assert((await activeId(page)) === first, `Tab from the last went to ${await activeId(page)}`);
      await page.keyboard.press("Shift+Tab");
      assert((await activeId(page)) === last, `Shift+Tab from the first went to ${await activeId(page)}`);

      // Growing content: the panel eases to its new height and the overflowing body becomes a
      // focusable region that the keyboard can scroll.
      const region = page.getByRole("region", { name: "Session settings content" });
      assert((await region.count()) === 0, "a short body is already a region");
      await page.click("#grow");
      await region.waitFor({ timeout: 2000 });
      const eased = await page.evaluate(() =>
        document.querySelector('[role="dialog"]').getAnimations().some((a) => a.effect.getKeyframes().some((k) => k.height)),
      );
      assert(eased, "the height change was not animated");
      assert((await region.getAttribute("tabindex")) === "0", "the region is not focusable");
    });
  },

  async "stacked sheets: Escape closes only the top one, focus returns, the scroll lock holds until both close"() {
    await withGallery(async (page) => {
      assert(!(await bodyLocked(page)), "the page starts locked");
      await page.click("#open-a");
      await page.click("#open-b");
      await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 2);
      assert(await bodyLocked(page), "not locked with two sheets");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 1, null, { timeout: 2000 });
      assert((await page.locator('[role="dialog"] h2').textContent()) === "Session settings", "the wrong sheet closed");
      assert((await activeId(page)) === "open-b", `focus went to ${await activeId(page)}`);
      assert(await bodyLocked(page), "the lock was released while a sheet is still open");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => document.querySelectorAll('[role="dialog"]').length === 0, null, { timeout: 2000 });
      assert(!(await bodyLocked(page)), "still locked after both closed");
      assert((await activeId(page)) === "open-a", `focus went to ${await activeId(page)}`);
    });
  },

  async "with motion off a closed dialog disappears at once"() {
    await withGallery(
      async (page) => {
        await page.click("#open-a");
        // Escape goes to the dialog's focus trap, set up after the first paint; the focus inside shows it is.
        await page.waitForFunction(() => document.querySelector('[role="dialog"]')?.contains(document.activeElement));
        const gone = await page.evaluate(async () => {
          document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          return document.querySelectorAll('[role="dialog"]').length === 0;
        });
        assert(gone, "the dialog stayed after closing");
      },
      { query: "?motion=off" },
    );
  },

  async "the menu flips near the window's edge and its type-ahead wraps"() {
    await withGallery(async (page) => {
      await page.click('button[aria-label="Edge menu"]');
      const menu = page.locator('[role="menu"]');
      await menu.waitFor();
      const box = await menu.boundingBox();
      const side = await menu.getAttribute("data-side");
      const align = await menu.getAttribute("data-align");
      assert(side === "top" && align === "end", `placed ${side}/${align}`);
      assert(box.y >= 8 && box.x >= 8 && box.x + box.width <= 1100 - 8 && box.y + box.height <= 800 - 8, `menu at ${JSON.stringify(box)}`);
      const focused = () => page.evaluate(() => document.activeElement?.dataset.label);
      await page.keyboard.press("s");
      assert((await focused()) === "Sign out", `s went to ${await focused()}`);
      await page.keyboard.press("s");
      await page.keyboard.press("s");
      assert((await focused()) === "Settings", `type-ahead did not wrap: ${await focused()}`);
      await page.keyboard.press("ArrowUp");
      assert((await focused()) === "Help", `ArrowUp did not wrap: ${await focused()}`);
      await page.keyboard.press("Enter");
      assert((await page.textContent("#picked")) === "Help", "the item was not chosen");
      assert((await page.locator('[role="menu"]').count()) === 0, "the menu stayed open");

      // The upper menu has room below and opens there.
      await page.click('button[aria-label="More actions"]');
      assert((await page.locator('[role="menu"]').getAttribute("data-side")) === "bottom", "the roomy menu flipped");
    });
  },

  async "a menu closed by a press outside gives the focus back to its button, unless the press lands on a control"() {
    await withGallery(async (page) => {
      const open = async () => {
        await page.click('button[aria-label="More actions"]');
        await page.locator('[role="menu"]').waitFor();
      };
      await open();
      // Text cannot take the focus: the browser's own step on the press clears it, and the button gets it back.
      await page.getByRole("heading", { name: "Fields" }).click();
      await page.locator('[role="menu"]').waitFor({ state: "detached" });
      await page.waitForTimeout(100);
      assert((await activeId(page)) === "More actions", `after a press on text the focus is on ${await activeId(page)}`);
      await open();
      await page.click("#g-name");
      await page.locator('[role="menu"]').waitFor({ state: "detached" });
      await page.waitForTimeout(100);
      assert((await activeId(page)) === "g-name", `after a press on a field the focus is on ${await activeId(page)}`);
    });
  },

  async "tooltips keep inside the window and the tab indicator follows a resize"() {
    await withGallery(async (page) => {
      await page.focus("#tip-top button");
      const tip = page.locator(".velto-tooltip");
      await tip.waitFor();
      const t = await tip.boundingBox();
      const b = await page.locator("#tip-top button").boundingBox();
      assert((await tip.getAttribute("data-side")) === "bottom" && t.y >= b.y + b.height, "the tooltip did not move below");

      const measure = () =>
        page.evaluate(() => {
          const sel = document.querySelector('[role="tab"][aria-selected="true"]');
          const bar = document.querySelector(".velto-tabs-indicator");
          return [Math.round(sel.getBoundingClientRect().width), Math.round(bar.getBoundingClientRect().width)];
        });
      await page.click('[role="tab"]:has-text("Key points")');
      await page.waitForTimeout(300);
      let [tab, bar] = await measure();
      assert(Math.abs(tab - bar) <= 1, `indicator ${bar} for tab ${tab}`);
      await page.evaluate(() => (document.documentElement.style.fontSize = "22px"));
      await page.waitForTimeout(400);
      [tab, bar] = await measure();
      assert(Math.abs(tab - bar) <= 1, `after the resize: indicator ${bar} for tab ${tab}`);
    });
  },

  async "a text file downloads with its name"() {
    await withGallery(async (page) => {
      const [download] = await Promise.all([page.waitForEvent("download", { timeout: 5000 }), page.click("#download")]);
      assert(download.suggestedFilename() === "notes.md", `name ${download.suggestedFilename()}`);
      const path = await download.path();
      const { readFileSync } = await import("node:fs");
      assert(readFileSync(path, "utf8") === "# Notes\n\nHello.", "wrong content");
    });
  },

  async "the confirm dialog answers through the keyboard"() {
    await withGallery(async (page) => {
      await page.click("#open-confirm");
      await page.waitForSelector('[role="alertdialog"]');
      assert((await activeId(page)) === "velto-confirm-typed", "the input does not have focus");
      await page.keyboard.type("delete");
      await page.keyboard.press("Enter");
      assert((await page.locator('[role="alertdialog"]').count()) === 1, "Enter confirmed the wrong text");
      await page.fill("#velto-confirm-typed", "DELETE");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.body.dataset.confirmed === "true", null, { timeout: 2000 });
    });
  },

  async "gallery pictures in the light and dark themes"() {
    const dir = join(here, "screenshots");
    mkdirSync(dir, { recursive: true });
    for (const theme of ["light", "dark"]) {
      await withGallery(
        async (page) => {
          await page.evaluate(() => document.fonts.ready);
          // The fixtures pinned to the window's edges are for the placement tests, not the pictures.
          await page.evaluate(() => document.querySelectorAll(".g-fixture").forEach((e) => (e.hidden = true)));
          // A window as tall as the page, so the picture needs no resize that would restart the drawings.
          const height = await page.evaluate(() => document.documentElement.scrollHeight);
          await page.setViewportSize({ width: 1100, height });
          await page.waitForTimeout(1200); // drawings finish
          await page.screenshot({ path: join(dir, `kit-gallery-${theme}.png`) });
          // Nothing that holds text may clip it sideways.
          const clipped = await page.evaluate(() =>
            [...document.querySelectorAll("button, .velto-badge, .velto-tab, .velto-segment, p, h1, h2, label, .velto-toast-message")]
              .filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== "auto")
              .map((e) => e.textContent.trim().slice(0, 40)),
          );
          assert(clipped.length === 0, `clipped text in ${theme}: ${clipped.join(" | ")}`);
          await page.setViewportSize({ width: 1100, height: 800 });
          await page.click("#open-a");
          await page.waitForTimeout(600);
          await page.screenshot({ path: join(dir, `kit-sheet-${theme}.png`) });
          await page.keyboard.press("Escape");
          await page.click("#open-confirm");
          await page.waitForTimeout(600);
          await page.screenshot({ path: join(dir, `kit-confirm-${theme}.png`) });
        },
        { query: `?theme=${theme}` },
      );
    }
    await withGallery(
      async (page) => {
        await page.evaluate(() => document.querySelectorAll(".g-fixture").forEach((e) => (e.hidden = true)));
        const height = await page.evaluate(() => document.documentElement.scrollHeight);
        await page.setViewportSize({ width: 380, height });
        await page.waitForTimeout(1200);
        await page.screenshot({ path: join(dir, "kit-gallery-narrow.png") });
        await page.setViewportSize({ width: 380, height: 520 });
        await page.click("#open-confirm");
        await page.waitForTimeout(700);
        await page.screenshot({ path: join(dir, "kit-confirm-narrow.png") });
      },
      { query: "?theme=dark", viewport: { width: 380, height: 520 } },
    );
  },
};

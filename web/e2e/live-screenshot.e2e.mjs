// The screenshot question in the real live screen, in Chromium with the fake shell standing in for the
// selector window and the stand-in backend's REST and live socket: the upload on the wire, the answer
// that comes back, and the banners of a server without screenshots.
import { assert, screenshot } from "./harness.mjs";
import { withLive } from "./live.e2e.mjs";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mP8z8Dwn4GBgYGJgYGBAQAeBQIBmR+BzgAAAABJRU5ErkJggg==";
const NOT_ENABLED = "Screenshot analysis isn’t enabled on this server yet — paste the problem into Chat instead.";

// Makes the fake shell play the selector: once opened, it hands back `outcome` for the pending request
// ("picture", or "cancel" to close without one), then closes.
async function playSelector(page, outcome) {
  await page.evaluate(
    ({ outcome, png }) => {
      const fake = window.__VELTO_FAKE__;
      fake.answer("open_region_selector", () => {
        const request = fake.callsOf("begin_region_request").at(-1).request;
        setTimeout(() => {
          if (outcome === "picture") fake.fire("region-captured", { ...request, pngBase64: png });
          setTimeout(() => fake.fire("region-selector-closed", request), 100);
        }, 100);
        return null;
      });
    },
    { outcome, png: PNG },
  );
}

const screenshotButton = (page) => page.getByRole("button", { name: "Screenshot", exact: true });

async function whenReady(page) {
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll("button")].find((e) => e.textContent.trim() === "Screenshot");
    return b && !b.disabled && b.getAttribute("aria-disabled") !== "true";
  }, null, { timeout: 10_000 });
}

export const tests = {
  async "Screenshot uploads the picture and the answer of source screenshot arrives on the live socket"() {
    for (const [view, theme] of [
      [{ width: 380, height: 520 }, "light"],
      [{ width: 920, height: 680 }, "dark"],
    ]) {
      await withLive(
        [],
        async ({ page, backend, id }) => {
          await whenReady(page);
          await playSelector(page, "picture");
          await screenshotButton(page).click();
          await page.getByText("Screenshot accepted. Watch the answer panel; this does not mean analysis has finished.").waitFor({ timeout: 5000 });
          const [sent] = backend.requests().filter((r) => r.path.endsWith("/screenshots"));
          assert(sent.path === `/v1/sessions/${encodeURIComponent(id)}/screenshots`, `path ${sent.path}`);
          assert(/^multipart\/form-data; boundary=/.test(sent.contentType), `content type ${sent.contentType}`);
          const part = JSON.stringify(sent.form);
          assert(part === JSON.stringify([{ name: "image", filename: "screenshot.png", type: "image/png", size: 79 }]), `form ${part}`);
          const [kept] = backend.screenshots();
          assert(kept.bytes === PNG, "the uploaded bytes differ from the picture");
          await page.waitForFunction(
            () => document.querySelector(".question-text")?.textContent?.includes("📷 Screenshot") && document.querySelector(".answer-card:not(.is-streaming) .answer-lead"),
            null,
            { timeout: 8000 },
          );
          await page.waitForTimeout(400);
          await screenshot(page, `live-screenshot-accepted-${view.width}-${theme}`);
          await page.getByRole("button", { name: "Dismiss screenshot status" }).click();
          await screenshotButton(page).waitFor();
          assert((await page.getByRole("status").filter({ hasText: "Screenshot accepted" }).count()) === 0, "the status stayed");
        },
        { scenario: "empty", view, theme },
      );
    }
  },

  async "a server without screenshots shows the not-enabled banner; a cancelled selector uploads nothing"() {
    await withLive(
      [],
      async ({ page, backend }) => {
        await whenReady(page);
        for (const mode of ["404", "405", "501"]) {
          backend.setScreenshotMode(mode);
          await playSelector(page, "picture");
          await screenshotButton(page).click();
          const banner = page.locator(".live-recovery-row.is-error");
          await banner.getByText(NOT_ENABLED, { exact: true }).waitFor({ timeout: 5000 });
          if (mode === "404") await screenshot(page, "live-screenshot-not-enabled");
          await banner.getByRole("button", { name: "Dismiss" }).click();
          await whenReady(page);
        }
        assert(backend.screenshots().length === 0, "a picture was kept");
        assert(backend.requests().filter((r) => r.path.endsWith("/screenshots")).length === 3, "an upload was retried");

        await playSelector(page, "cancel");
        await screenshotButton(page).click();
        await page.getByText("Screenshot selection cancelled. Nothing was queued for upload.").waitFor({ timeout: 5000 });
        await screenshot(page, "live-screenshot-cancelled");
        assert(backend.requests().filter((r) => r.path.endsWith("/screenshots")).length === 3, "the cancelled selector uploaded");
      },
      { scenario: "empty", view: { width: 380, height: 520 }, console: /the server responded with a status of (404|405|501)/ },
    );
  },
};

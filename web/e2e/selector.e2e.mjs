// The selector page (overlay.html) in Chromium under the program's policy, with the fake shell: real mouse
// drags, the keyboard, and pictures of the drawing and preview screens.
import { addFakeShell } from "./fake-shell.mjs";
import { assert, launchBrowser, screenshot, startAssetServer, watchPage } from "./harness.mjs";

const VIEW = { width: 1280, height: 800 };
const REQUEST = { sessionId: "s-live-1", requestId: "5d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d" };

// Something to select: where the selector's window is see-through, the page's own background stands in for
// the screen below; where it is not (`backdrop`), the native side hands the page a picture of the screen.
const SCREEN_BELOW =
  "linear-gradient(90deg, #1e1e2e 0 240px, transparent 240px), repeating-linear-gradient(180deg, #fafafa 0 22px, #f1f1f4 22px 44px)";

async function withSelector(fn, { stored = {}, backdrop = false, view = VIEW } = {}) {
  const server = await startAssetServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: view });
    const problems = watchPage(page);
    await addFakeShell(page);
    await page.addInitScript(
      ({ values, backdrop, view }) => {
        for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
        if (!backdrop) return;
        // A desktop with a dark editor and a light document, as a screen picture.
        const c = document.createElement("canvas");
        [c.width, c.height] = [view.width, view.height];
        const g = c.getContext("2d");
        g.fillStyle = "#f4f4f6";
        g.fillRect(0, 0, c.width, c.height);
        g.fillStyle = "#1e1e2e";
        g.fillRect(0, 0, 320, c.height);
        for (let y = 40; y < c.height; y += 24) {
          g.fillStyle = "#9aa5ce";
          g.fillRect(24, y, 80 + ((y * 13) % 180), 8);
          g.fillStyle = "#3a3a48";
          g.fillRect(380, y, 200 + ((y * 29) % 500), 8);
        }
        window.__VELTO_FAKE__.answer("region_selector_backdrop", {
          pngBase64: c.toDataURL("image/png").split(",")[1],
          width: c.width,
          height: c.height,
        });
      },
      { values: stored, backdrop, view },
    );
    await page.goto(server.url + "/overlay.html", { waitUntil: "load" });
    if (!backdrop) await page.evaluate((bg) => (document.documentElement.style.background = bg), SCREEN_BELOW);
    // Captures answer with a real PNG of the asked size, drawn in the page.
    await page.evaluate((request) => {
      const fake = window.__VELTO_FAKE__;
      const png = (width, height, tall) => {
        const c = document.createElement("canvas");
        c.width = Math.max(1, Math.round(width));
        c.height = Math.max(1, Math.round(height * (tall ? 4 : 1)));
        const g = c.getContext("2d");
        g.fillStyle = "#fff";
        g.fillRect(0, 0, c.width, c.height);
        g.fillStyle = "#334";
        for (let y = 8; y < c.height; y += 18) g.fillRect(8, y, (c.width - 16) * (0.4 + ((y * 7) % 50) / 100), 8);
        return { pngBase64: c.toDataURL("image/png").split(",")[1], width: c.width, height: c.height };
      };
      fake.answer("current_region_request", request);
      fake.answer("capture_region", (a) => png(a.width, a.height, false));
      fake.answer("capture_scrolling", (a) => ({
        ...png(a.width, a.height, true),
        screens: 4,
        stop: "limit",
        detail: "",
      }));
    }, REQUEST);
    await fn({ page, problems });
    assert(problems.length === 0, `console: ${problems.join(" | ")}`);
  } finally {
    await browser.close();
    server.stop();
  }
}

const fake = (page, script, arg) => page.evaluate(script, arg);
const captures = (page) =>
  fake(page, () => window.__VELTO_FAKE__.calls.filter((c) => c.cmd.startsWith("capture_")).map((c) => [c.cmd, c.args]));

export const tests = {
  async "a real mouse drag over the screen's picture selects, previews and hands the picture to the main window"() {
    await withSelector(async ({ page }) => {
      await page.getByText("Drag to select an area · click Cancel to exit").waitFor({ timeout: 5000 });
      const below = await page.locator("img.selector-backdrop").boundingBox({ timeout: 5000 });
      assert(below && below.x === 0 && below.y === 0 && below.width === VIEW.width && below.height === VIEW.height, `screen picture ${JSON.stringify(below)}`);
      await screenshot(page, "selector-start");
      await page.mouse.move(300, 180);
      await page.mouse.down();
      await page.mouse.move(700, 420, { steps: 8 });
      const rect = await page.locator(".selector-rect").boundingBox();
      assert(rect && rect.x === 300 && rect.y === 180 && rect.width === 400 && rect.height === 240, `rectangle ${JSON.stringify(rect)}`);
      const look = await page.evaluate(() => {
        const s = getComputedStyle(document.querySelector(".selector"));
        const r = getComputedStyle(document.querySelector(".selector-rect"));
        return { dim: s.backgroundColor, cursor: s.cursor, outline: `${r.borderTopWidth} ${r.borderTopColor}` };
      });
      assert(look.dim === "rgba(0, 0, 0, 0.25)" && look.cursor === "crosshair", `drawing look ${JSON.stringify(look)}`);
      assert(look.outline === "2px rgb(99, 102, 241)", `outline ${look.outline}`);
      assert((await page.getByText(/^Drag to select/).count()) === 0, "the hint stays while a rectangle is drawn");
      await screenshot(page, "selector-drawing");
      // Past the page's corner: the pointer stays captured by the page.
      await page.mouse.move(1300, 820, { steps: 4 });
      await page.mouse.move(700, 420, { steps: 4 });
      await page.mouse.up();

      await page.getByRole("img", { name: "Selected area" }).waitFor({ timeout: 5000 });
      const got = await captures(page);
      assert(JSON.stringify(got) === JSON.stringify([["capture_region", { x: 300, y: 180, width: 400, height: 240 }]]), `captures ${JSON.stringify(got)}`);
      await page.getByText("400×240").waitFor();
      const dim = await page.evaluate(() => getComputedStyle(document.querySelector(".selector")).backgroundColor);
      assert(dim === "rgba(0, 0, 0, 0.6)", `preview dim ${dim}`);
      const card = await page.locator(".selector-card").boundingBox();
      assert(card.width <= 48 * 16 && card.x > 0 && card.y > 0 && card.y + card.height < VIEW.height, `card ${JSON.stringify(card)}`);
      await screenshot(page, "selector-preview");

      await page.getByRole("button", { name: "Analyze" }).click();
      await page.waitForFunction(() => window.__VELTO_FAKE__.callsOf("plugin:window|close").length === 1);
      const sent = await fake(page, () => window.__VELTO_FAKE__.emitted);
      assert(sent.length === 1 && sent[0].target === "main" && sent[0].event === "region-captured", `emitted ${JSON.stringify(sent)}`);
      assert(sent[0].payload.sessionId === REQUEST.sessionId && sent[0].payload.requestId === REQUEST.requestId, "request ids");
      assert(/^iVBORw0KGgo/.test(sent[0].payload.pngBase64), "not the PNG");
    }, { backdrop: true });
  },

  async "a picture taller than 70 % of the view keeps its proportions"() {
    await withSelector(
      async ({ page }) => {
        await page.getByText("Drag to select an area · click Cancel to exit").waitFor({ timeout: 5000 });
        await page.mouse.move(100, 100);
        await page.mouse.down();
        await page.mouse.move(700, 1000, { steps: 4 });
        await page.mouse.up();
        await page.getByText("600×900").waitFor({ timeout: 5000 });
        const img = await page.getByRole("img", { name: "Selected area" }).boundingBox();
        assert(Math.abs(img.width - 504) <= 1 && Math.abs(img.height - 756) <= 1, `picture ${JSON.stringify(img)}`);
      },
      { view: { width: 1920, height: 1080 } },
    );
  },

  async "Escape closes only after keyboard controls; a tall scrolled picture fills the card's width"() {
    await withSelector(
      async ({ page }) => {
        await page.getByText(/^Drag over the problem: Velto scrolls it to the end/).waitFor({ timeout: 5000 });
        await page.keyboard.press("Escape");
        await page.waitForTimeout(100);
        assert((await fake(page, () => window.__VELTO_FAKE__.callsOf("plugin:window|close").length)) === 0, "Escape closed without keyboard mode");

        await page.mouse.move(400, 200);
        await page.mouse.down();
        await page.mouse.move(640, 360, { steps: 4 });
        await page.mouse.up();
        await page.getByRole("img", { name: "Selected area" }).waitFor({ timeout: 5000 });
        await page.getByText("4 screens joined · 240×640").waitFor();
        const img = await page.getByRole("img", { name: "Selected area" }).boundingBox();
        const card = await page.locator(".selector-picture").boundingBox();
        assert(Math.abs(img.width - Math.min(640, card.width)) <= 1 && card.height <= VIEW.height * 0.7 + 1, `picture ${JSON.stringify(img)} in ${JSON.stringify(card)}`);
        assert((await page.getByRole("status").textContent()) === "Very long, so it was cut at Velto's length limit.", "limit note");
        assert((await page.getByRole("button", { name: "Scroll to the end" }).count()) === 0, "scrolling offered again after a joined scroll");
        await screenshot(page, "selector-preview-scrolled");

        await page.getByRole("button", { name: "Keyboard controls (takes focus)" }).click();
        await page.getByRole("button", { name: "Keyboard controls (takes focus)" }).waitFor({ state: "detached" });
        await page.keyboard.press("Escape");
        await page.waitForFunction(() => window.__VELTO_FAKE__.callsOf("plugin:window|close").length === 1);
        const reveals = await fake(page, () => window.__VELTO_FAKE__.callsOf("reveal_region_selector"));
        assert(JSON.stringify(reveals) === JSON.stringify([{ keyboard: false }, { keyboard: true }]), `reveals ${JSON.stringify(reveals)}`);
      },
      { stored: { "velto.scrollCapture": "1" } },
    );
  },

  async "a failed scroll shows the native text and takes the area without scrolling"() {
    await withSelector(
      async ({ page }) => {
        await fake(page, () => window.__VELTO_FAKE__.rejectOnce("capture_scrolling", "Screenshot failed: the display went away"));
        await page.mouse.move(500, 300);
        await page.mouse.down();
        await page.mouse.move(900, 520, { steps: 4 });
        await page.mouse.up();
        const alert = page.getByRole("alert");
        await alert.getByText("Screenshot failed: the display went away").waitFor({ timeout: 5000 });
        const [a, bar] = [await alert.boundingBox(), await page.getByRole("toolbar").boundingBox()];
        assert(a.y > bar.y + bar.height && a.y + a.height <= VIEW.height, `alert ${JSON.stringify(a)}`);
        await screenshot(page, "selector-error");
        await alert.getByRole("button", { name: "Capture this area without scrolling" }).click();
        await page.getByRole("img", { name: "Selected area" }).waitFor({ timeout: 5000 });
        const got = await captures(page);
        const region = { x: 500, y: 300, width: 400, height: 220 };
        assert(JSON.stringify(got) === JSON.stringify([["capture_scrolling", region], ["capture_region", region]]), `captures ${JSON.stringify(got)}`);
        assert((await page.evaluate(() => localStorage.getItem("velto.scrollCapture"))) === "0", "scroll setting not turned off");
      },
      { stored: { "velto.scrollCapture": "1" } },
    );
  },
};

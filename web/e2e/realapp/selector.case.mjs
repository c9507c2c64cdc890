// A screenshot question in the real program: from the live screen's Screenshot control, a real X pointer
// drag in the selector window over a window of known pixels (the scrollpage fixture), Analyze, and the
// picture the stand-in backend receives compared with the screen's own pixels, or with the whole page
// for a scrolling capture.
import { rmSync } from "node:fs";
import { join } from "node:path";
import { assert, eventually, screenshot, sh, sleep } from "./driver.mjs";
import { H, W, pngSize, rgb, screenRgb, selectorSteps, startFixture } from "./selector-steps.mjs";

export function cases(ctx) {
  const { placeFixture, liveScreen, endLive, openSelector, dragOver, previewShown, analyze } = selectorSteps(ctx);

  return {
    async "a drag over a known window hands over exactly its pixels"() {
      const session = await ctx.signedIn();
      await liveScreen(session);
      const fixture = await startFixture();
      try {
        const g = await placeFixture(fixture, session);
        const before = screenRgb(g.x, g.y, W, H);
        await openSelector(session);
        // No compositor here: the selector shows the screen as it was, dimmed, not black.
        await eventually(
          () => session.execute("const i = document.querySelector('img.selector-backdrop'); return !!i && i.complete && i.naturalWidth > 0"),
          "the screen's picture under the selector",
        );
        await session.settle();
        const seen = screenRgb(g.x, g.y, W, H);
        const mean = seen.reduce((a, b) => a + b, 0) / seen.length;
        assert(mean > 60, `the selector covers the screen in black (mean ${mean.toFixed(1)})`);
        screenshot("selector-open");

        dragOver(g);
        await previewShown(session, 15_000);
        await session.waitForText(".selector-size", `${W}×${H}`);
        screenshot("selector-preview");
        const png = await analyze(session);
        assert(JSON.stringify(pngSize(png)) === JSON.stringify({ width: W, height: H }), `picture ${JSON.stringify(pngSize(png))}`);
        assert(rgb(png).equals(before), "the picture differs from the screen's pixels");
        // The main window paints again once the selector no longer covers it.
        await sleep(1000);
        screenshot("selector-live-accepted");
      } finally {
        await fixture.stop();
        await endLive(session);
      }
    },

    async "a scrolling capture of a page longer than the screen joins all of it"() {
      const session = await ctx.signedIn();
      await liveScreen(session);
      const expectFile = join(process.env.VELTO_TEST_RUNTIME ?? "/tmp", `scrollpage-${process.pid}.ppm`);
      const fixture = await startFixture(expectFile);
      try {
        const g = await placeFixture(fixture, session);
        await openSelector(session);
        await session.click(await session.find("[role=switch]"));
        await session.waitForText("[role=switch]", "Scroll to the end: On");
        dragOver(g);
        await previewShown(session, 60_000);
        await session.waitForText(".selector-size", "screens joined");
        screenshot("selector-preview-scrolled");
        const png = await analyze(session);
        const want = rgb(expectFile, "ppm");
        const size = pngSize(png);
        assert(size.width === W - 10 && want.length === size.width * size.height * 3, `picture ${JSON.stringify(size)}, page ${want.length / 3 / (W - 10)} rows`);
        assert(rgb(png).equals(want), "the joined picture differs from the page");
        assert(Number(sh("xprop", ["-id", fixture.wid, "_VELTO_TEST_OFFSET"]).split("=").pop()) === 0, "the page was not scrolled back");
      } finally {
        await fixture.stop();
        rmSync(expectFile, { force: true });
        await session.execute("localStorage.removeItem('velto.scrollCapture')").catch(() => {});
        await endLive(session);
      }
    },
  };
}

// "Capture diagram" in the real program: the whole monitor is grabbed with Velto's own window hidden
// (X11 keeps nothing out of a screen picture), the picture reaches the stand-in as architecture.png,
// and the window comes back.
import { writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, eventually, geometry, isViewable, sh, sleep, waitMainWindow } from "./driver.mjs";

// The mean brightness (0…1) of a rectangle of a PNG file.
const meanOf = (file, g) => Number(sh("convert", [file, "-crop", `${g.width}x${g.height}+${g.x}+${g.y}`, "+repage", "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"]));

export function cases(ctx) {
  return {
    async "Capture diagram grabs the screen without Velto's window and sends it as architecture.png"() {
      const session = await ctx.signedIn();
      await session.execute("localStorage.setItem('velto.desktop.panelMode', 'expanded'); localStorage.setItem('velto.theme', 'light')");
      await session.keys(["Control", "N"]);
      await session.clickButton("Start session");
      await session.waitFor(".live-screen", 20_000);
      const wid = await waitMainWindow(session.pid);
      await eventually(() => geometry(wid).width === 920, "the expanded window");
      const g = geometry(wid);

      // What the window looks like where it stands: bright (the light theme on a black desktop).
      const before = join(tmpdir(), `velto-before-${process.pid}.png`);
      sh("import", ["-window", "root", before], 20_000);
      assert(meanOf(before, g) > 0.5, `the window's area is dark before the grab: ${meanOf(before, g)}`);

      const received = Promise.race([
        new Promise((resolve) => ctx.backend.state.events.once("defense-file", resolve)),
        sleep(20_000).then(() => Promise.reject(new Error("no picture reached the stand-in in 20 s"))),
      ]);
      await session.execute("[...document.querySelectorAll('summary')].find((s) => s.textContent.includes('Critique architecture')).click()");
      // Through the page: a WebDriver click waits for a paint of the window, which is hidden meanwhile.
      await session.clickButton("Capture diagram", { dom: true });
      const { file } = await received;
      assert(file.name === "architecture.png" && file.type === "image/png", `sent ${file.name} (${file.type})`);
      const picture = join(tmpdir(), `velto-diagram-${process.pid}.png`);
      writeFileSync(picture, Buffer.from(await file.arrayBuffer()));
      const inPicture = meanOf(picture, g);
      assert(inPicture < 0.05, `Velto's window is in the picture (mean ${inPicture.toFixed(3)} where it stands)`);

      await session.waitFor("[aria-label='Architecture Defense Card']", 15_000);
      await eventually(() => isViewable(wid), "the window shown again");

      await session.execute("localStorage.removeItem('velto.theme')");
      await session.clickButton("End");
      await session.clickButton("End session", { dom: true });
      await session.waitFor("nav.sidebar", 15_000);
    },
  };
}

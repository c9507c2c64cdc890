// Self-update through the home screen of an installed copy: the stand-in offers a release signed at test
// time, the banner offers it, "Update & restart" downloads it with progress, and "Restart to update"
// installs it: the new version runs in the same process with the same arguments.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { assert, eventually, screenshot } from "./driver.mjs";
import { withInstalledCopy } from "./release-fixture.mjs";

const OFFERED = "0.1.67";
const LINE = ".update-banner-line";

// Every text the banner shows, kept in the page as it changes.
const WATCH_BANNER = `
  window.__bannerTexts = [];
  const note = () => {
    const t = document.querySelector(".update-banner-line")?.textContent;
    if (t && window.__bannerTexts.at(-1) !== t) window.__bannerTexts.push(t);
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  note();`;

export function cases(ctx) {
  return {
    async "an offered release shows on home, downloads with progress and installs into the installed copy"() {
      try {
        await withInstalledCopy(
          ctx,
          { version: OFFERED, notes: "Calmer home screen.", padding: 4 * 1024 * 1024 },
          async ({ bundle, release, backend, session }) => {
            // The page asks this server for updates. The page's own requests to it fail (the webview does
            // not trust the test certificate), so home shows as when the backend is unreachable.
            await session.execute(`localStorage.setItem("velto.apiUrl", arguments[0]); location.reload();`, [backend.url]);
            await session.waitFor("nav.sidebar", 30_000);
            await session.waitForText(LINE, `Velto ${OFFERED} is available.`, 30_000);
            await session.waitForText(".update-banner-notes", "Calmer home screen.");
            await session.settle();
            screenshot("update-banner-available");

            await session.execute(WATCH_BANNER);
            // Headers come late, so the download is still running when "Not now" is pressed.
            backend.fault({ method: "GET", path: "^/v1/desktop/update/files/", delayMs: 1500 });
            await session.clickButton("Update & restart");
            await session.waitForText(LINE, `Downloading Velto ${OFFERED}`);
            await session.clickButton("Not now");
            await session.waitForText(LINE, `Velto ${OFFERED} is ready.`, 30_000);
            await session.settle();
            screenshot("update-banner-ready");
            const seen = await session.execute("return window.__bannerTexts");
            assert(seen.some((t) => /^Downloading Velto 0\.1\.67 · \d+% — /.test(t)), `no progress shown: ${JSON.stringify(seen)}`);
            assert(seen.includes(`Checking Velto ${OFFERED}…`), `no signature check shown: ${JSON.stringify(seen)}`);

            const pid = session.pid;
            // Through the page: the program becomes the new version and never answers a WebDriver click.
            await session.clickButton("Restart to update", { dom: true });
            await eventually(() => existsSync(release.record), "the new version to start", 30_000);
            const [head] = readFileSync(release.record, "utf8").split("\n");
            assert(head === `${OFFERED} ${pid}`, `the new version ran as "${head}", the program was pid ${pid}`);
            assert(readFileSync(join(bundle, "velto"), "utf8").includes(OFFERED), "the bundle does not hold the new version");
          },
        );
      } finally {
        // Back to the shared stand-in for the cases after this one.
        await ctx.session().execute(`localStorage.setItem("velto.apiUrl", arguments[0]); location.reload();`, [ctx.backend.url]);
      }
    },
  };
}

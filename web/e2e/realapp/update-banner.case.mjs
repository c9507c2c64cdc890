// Self-update through the home screen of an installed copy: the stand-in offers a release signed at test
// time, the banner offers it, "Update & restart" downloads it with progress, and "Restart to update"
// installs it: the new version runs in the same process with the same arguments.
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, eventually, repoRoot, screenshot, Session, startWebDriver } from "./driver.mjs";
import { installCopy, makeKeys, makeRelease } from "./release-fixture.mjs";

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
      // The stand-in's update endpoint and the test build's trust for it come with the updater's own
      // whole-program case; until they are here there is nothing to update from.
      if (!existsSync(join(repoRoot, "test/fake-backend/update.mjs"))) {
        console.log("       (skipped: the stand-in has no update endpoint in this tree)");
        return;
      }
      const dir = mkdtempSync(join(tmpdir(), "velto-update-ui-"));
      let driver;
      let session;
      let backend;
      await ctx.session()?.close();
      try {
        const bundle = installCopy(dir);
        const keys = makeKeys(dir);
        const release = makeRelease(dir, OFFERED, { padding: 4 * 1024 * 1024 });
        const { startFakeBackend } = await import(join(repoRoot, "test/fake-backend/server.mjs"));
        backend = await startFakeBackend({ port: 0, tls: keys.tls });
        backend.publishRelease({ notes: "Calmer home screen.", pubDate: "2025-03-04T00:00:00Z", ...release });

        driver = await startWebDriver({ env: keys.env });
        session = await Session.open(driver, [], { program: join(bundle, "velto") });
        assert(session.pid, "no program process under WebKitWebDriver");
        // The page asks this server for updates. The page's own requests to it fail (the webview does
        // not trust the test certificate), so home shows as when the backend is unreachable.
        await eventually(() => session.execute("return !!window.__VELTO__"), "the page bridge");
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
      } finally {
        await session?.close(5000);
        await driver?.stop();
        await backend?.stop();
        rmSync(dir, { recursive: true, force: true });
        await ctx.restart();
        // Back to the shared stand-in for the cases after this one.
        await ctx.session().execute(`localStorage.setItem("velto.apiUrl", arguments[0]); location.reload();`, [ctx.backend.url]);
      }
    },
  };
}

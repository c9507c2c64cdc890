// Self-update as a user meets it, through the page bridge alone: an installed copy of the program, started
// by the launcher its desktop entry runs, finds a signed release at the stand-in's update endpoint (over
// TLS), downloads and installs it, and comes back as the new version in the same process with the same
// arguments.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { assert, eventually } from "./driver.mjs";
import { withInstalledCopy } from "./release-fixture.mjs";

const RUNNING = "0.1.66";
const OFFERED = "0.1.67";

function cmdline(pid) {
  return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(0, -1);
}

// In the page: check, and download with progress.
const UPDATE_SCRIPT = `
  const [apiUrl, done] = arguments;
  const V = window.__VELTO__;
  (async () => {
    const info = await V.invoke("check_update", { apiUrl });
    const events = [];
    await V.invoke("download_update", { onEvent: new V.Channel((m) => events.push(m)) });
    // As text: WebDriver's own transport does not keep the keys' order.
    return { info: JSON.stringify(info), events };
  })().then(done, (e) => done({ error: String(e) }));`;

// Then the install, started after the script's answer is on its way: a successful install never answers
// (the process becomes the new version), and one that wins the race takes WebDriver's answer with it.
const INSTALL_SCRIPT = `
  window.__installOutcome = "pending";
  setTimeout(() => window.__VELTO__.invoke("install_update").then(
    () => (window.__installOutcome = "resolved"),
    (e) => (window.__installOutcome = String(e)),
  ), 0);`;

export function cases(ctx) {
  return {
    async "an installed copy updates through the bridge and comes back as the new version in the same process"() {
      const options = { version: OFFERED, notes: "Fixes", args: ["--note=two words"] };
      await withInstalledCopy(ctx, options, async ({ bundle, launcher, release, backend, session }) => {
        const before = cmdline(session.pid);
        assert(before[0] === launcher, `not the installed copy: ${before[0]}`);

        const got = await session.executeAsync(UPDATE_SCRIPT, [backend.url], 60_000);
        assert(!got.error, `update through the bridge failed: ${got.error}`);
        const info = { version: OFFERED, currentVersion: RUNNING, notes: "Fixes", date: "2025-03-04 0:00:00.0 +00:00:00" };
        assert(got.info === JSON.stringify(info), `check_update: ${got.info}`);
        const progress = got.events.slice(0, -1);
        assert(got.events.at(-1)?.kind === "verifying" && progress.length > 0, `download events: ${JSON.stringify(got.events)}`);
        const size = release.archive.length;
        assert(progress.at(-1).downloaded === size && progress.at(-1).total === size, `last progress: ${JSON.stringify(progress.at(-1))}`);
        await session.execute(INSTALL_SCRIPT);

        await eventually(() => existsSync(release.record), "the new version to start", 20_000).catch(async (e) => {
          const outcome = await session.execute("return window.__installOutcome").catch(() => "(the page is gone)");
          throw new Error(`${e.message}; install_update: ${outcome}`);
        });
        const [head, ...args] = readFileSync(release.record, "utf8").trimEnd().split("\n");
        assert(head === `${OFFERED} ${session.pid}`, `the new version ran as "${head}", the program was pid ${session.pid}`);
        assert(JSON.stringify(args) === JSON.stringify(before.slice(1)), `arguments ${JSON.stringify(args)} ≠ ${JSON.stringify(before.slice(1))}`);
        assert(readFileSync(launcher, "utf8").includes(OFFERED), "the launcher does not lead to the new version");
        assert(readFileSync(join(bundle, ".velto-bundle"), "utf8") === "", "the new bundle lost its marker");
        const left = readdirSync(dirname(bundle)).filter((n) => n.startsWith(".velto-update-"));
        assert(left.length === 0, `the install left ${left.join(", ")} behind`);
        const paths = backend.requests().map((r) => r.path);
        assert(
          paths.includes(`/v1/desktop/update/linux/x86_64/${RUNNING}`) && paths.includes(`/v1/desktop/update/files/velto-${OFFERED}.tar.gz`),
          `requests: ${paths.join(", ")}`,
        );
        assert(backend.requests().every((r) => !r.headers.authorization), "an update request carried the access token");
      });
    },
  };
}

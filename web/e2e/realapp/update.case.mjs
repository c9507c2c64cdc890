// Self-update as a user meets it: an installed copy of the program finds a signed release at the
// stand-in's update endpoint (over TLS), downloads and installs it through the page bridge, and comes
// back as the new version in the same process with the same arguments.
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, buildDir, eventually, repoRoot, Session, startWebDriver } from "./driver.mjs";

const RUNNING = "0.1.66";
const OFFERED = "0.1.67";

const run = (cmd, args) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "pipe"], timeout: 60_000 });
const b64 = (file) => readFileSync(file).toString("base64");

function cmdline(pid) {
  return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").slice(0, -1);
}

// The release: a bundle whose program records its version, process id and arguments, then ends.
function makeRelease(dir, key) {
  const top = join(dir, "src", `velto-${OFFERED}`);
  mkdirSync(top, { recursive: true });
  const record = join(dir, "v2-ran");
  writeFileSync(
    join(top, "velto"),
    `#!/bin/sh\n{ echo "${OFFERED} $$"; for a in "$@"; do echo "$a"; done; } > '${record}.part' && mv '${record}.part' '${record}'\n`,
  );
  chmodSync(join(top, "velto"), 0o755);
  writeFileSync(join(top, ".velto-bundle"), "");
  const archive = join(dir, `velto-${OFFERED}.tar.gz`);
  run("tar", ["-czf", archive, "-C", join(dir, "src"), `velto-${OFFERED}`]);
  run("minisign", ["-S", "-s", key, "-m", archive, "-x", `${archive}.minisig`, "-t", `timestamp:1741046400\tversion:${OFFERED}`]);
  return { archive: readFileSync(archive), signature: b64(`${archive}.minisig`), record };
}

// In the page: check, download with progress, then start the install and answer before it ends (a
// successful install never answers: the process becomes the new version).
const UPDATE_SCRIPT = `
  const [apiUrl, done] = arguments;
  const V = window.__VELTO__;
  (async () => {
    const info = await V.invoke("check_update", { apiUrl });
    const events = [];
    await V.invoke("download_update", { onEvent: new V.Channel((m) => events.push(m)) });
    window.__installOutcome = "pending";
    V.invoke("install_update").then(
      () => (window.__installOutcome = "resolved"),
      (e) => (window.__installOutcome = String(e)),
    );
    // As text: WebDriver's own transport does not keep the keys' order.
    return { info: JSON.stringify(info), events };
  })().then(done, (e) => done({ error: String(e) }));`;

export function cases(ctx) {
  return {
    async "an installed copy updates through the bridge and comes back as the new version in the same process"() {
      const dir = mkdtempSync(join(tmpdir(), "velto-update-"));
      const bundle = join(dir, "Velto");
      let driver;
      let session;
      let backend;
      await ctx.session()?.close();
      try {
        run("cmake", ["--install", buildDir, "--prefix", bundle]);
        assert(existsSync(join(bundle, ".velto-bundle")), "cmake --install wrote no bundle marker");
        run("minisign", ["-G", "-W", "-f", "-p", join(dir, "k.pub"), "-s", join(dir, "k.key")]);
        run("openssl", [
          "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
          "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", join(dir, "tls.key"), "-out", join(dir, "tls.crt"),
        ]);
        const release = makeRelease(dir, join(dir, "k.key"));
        const { startFakeBackend } = await import(join(repoRoot, "test/fake-backend/server.mjs"));
        backend = await startFakeBackend({
          port: 0,
          tls: { key: readFileSync(join(dir, "tls.key")), cert: readFileSync(join(dir, "tls.crt")) },
        });
        backend.publishRelease({ version: OFFERED, notes: "Fixes", pubDate: "2025-03-04T00:00:00Z", ...release });

        driver = await startWebDriver({
          env: { VELTO_TEST_UPDATER_PUBKEY: b64(join(dir, "k.pub")), VELTO_TEST_UPDATE_CA: join(dir, "tls.crt") },
        });
        session = await Session.open(driver, ["--note=two words"], { program: join(bundle, "velto") });
        assert(session.pid, "no program process under WebKitWebDriver");
        const before = cmdline(session.pid);
        assert(before[0] === join(bundle, "velto"), `not the installed copy: ${before[0]}`);
        await eventually(() => session.execute("return !!window.__VELTO__"), "the page bridge");

        const got = await session.executeAsync(UPDATE_SCRIPT, [backend.url], 60_000);
        assert(!got.error, `update through the bridge failed: ${got.error}`);
        assert(
          got.info ===
            JSON.stringify({ version: OFFERED, currentVersion: RUNNING, notes: "Fixes", date: "2025-03-04 0:00:00.0 +00:00:00" }),
          `check_update: ${got.info}`,
        );
        const last = got.events.at(-1);
        const progress = got.events.slice(0, -1);
        assert(last?.kind === "verifying" && progress.length > 0, `download events: ${JSON.stringify(got.events)}`);
        assert(progress.at(-1).downloaded === release.archive.length && progress.at(-1).total === release.archive.length,
          `last progress: ${JSON.stringify(progress.at(-1))}`);

        await eventually(
          () => existsSync(release.record),
          "the new version to start",
          20_000,
        ).catch(async (e) => {
          const outcome = await session.execute("return window.__installOutcome").catch(() => "(the page is gone)");
          throw new Error(`${e.message}; install_update: ${outcome}`);
        });
        const [head, ...args] = readFileSync(release.record, "utf8").trimEnd().split("\n");
        assert(head === `${OFFERED} ${session.pid}`, `the new version ran as "${head}", the program was pid ${session.pid}`);
        assert(JSON.stringify(args) === JSON.stringify(before.slice(1)), `arguments ${JSON.stringify(args)} ≠ ${JSON.stringify(before.slice(1))}`);
        assert(readFileSync(join(bundle, "velto"), "utf8").includes(OFFERED), "the bundle does not hold the new version");
        const left = readdirSync(dir).filter((n) => n.startsWith(".velto-update-"));
        assert(left.length === 0, `the install left ${left.join(", ")} behind`);
        const paths = backend.requests().map((r) => r.path);
        assert(paths.includes(`/v1/desktop/update/linux/x86_64/${RUNNING}`) && paths.includes(`/v1/desktop/update/files/velto-${OFFERED}.tar.gz`),
          `requests: ${paths.join(", ")}`);
        assert(backend.requests().every((r) => !r.headers.authorization), "an update request carried the access token");
      } finally {
        await session?.close(5000);
        await driver?.stop();
        await backend?.stop();
        rmSync(dir, { recursive: true, force: true });
        await ctx.restart();
      }
    },
  };
}

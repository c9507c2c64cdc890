// What a whole-program update needs, made at test time: an installed copy of the build, a minisign key
// pair, a TLS certificate for the stand-in's update endpoint, and a signed release whose program records
// how it was started (version, process id, arguments) and ends.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, buildDir, eventually, repoRoot, Session, startWebDriver } from "./driver.mjs";

const run = (cmd, args) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "pipe"], timeout: 60_000 });
export const b64 = (file) => readFileSync(file).toString("base64");

// `cmake --install` of the build into `prefix`: the bundle (the folder an update replaces) is
// lib/velto, and bin/velto, which the desktop entry runs, links into it.
export function installCopy(prefix) {
  run("cmake", ["--install", buildDir, "--prefix", prefix]);
  const bundle = join(prefix, "lib/velto");
  assert(existsSync(join(bundle, ".velto-bundle")), "cmake --install wrote no bundle marker");
  return { bundle, launcher: join(prefix, "bin/velto") };
}

// A key pair (k.pub, k.key) and a certificate for 127.0.0.1 (tls.crt, tls.key) in `dir`.
export function makeKeys(dir) {
  run("minisign", ["-G", "-W", "-f", "-p", join(dir, "k.pub"), "-s", join(dir, "k.key")]);
  run("openssl", [
    "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", join(dir, "tls.key"), "-out", join(dir, "tls.crt"),
  ]);
  return {
    tls: { key: readFileSync(join(dir, "tls.key")), cert: readFileSync(join(dir, "tls.crt")) },
    // The environment under which a test build trusts them.
    env: { VELTO_TEST_UPDATER_PUBKEY: b64(join(dir, "k.pub")), VELTO_TEST_UPDATE_CA: join(dir, "tls.crt") },
  };
}

// `padding` bytes of noise make a download long enough to report progress more than once.
export function makeRelease(dir, version, { padding = 0 } = {}) {
  const top = join(dir, "src", `velto-${version}`);
  mkdirSync(top, { recursive: true });
  const record = join(dir, "new-version-ran");
  writeFileSync(
    join(top, "velto"),
    `#!/bin/sh\n{ echo "${version} $$"; for a in "$@"; do echo "$a"; done; } > '${record}.part' && mv '${record}.part' '${record}'\n`,
  );
  chmodSync(join(top, "velto"), 0o755);
  writeFileSync(join(top, ".velto-bundle"), "");
  if (padding) writeFileSync(join(top, "padding"), randomBytes(padding));
  const archive = join(dir, `velto-${version}.tar.gz`);
  run("tar", ["-czf", archive, "-C", join(dir, "src"), `velto-${version}`]);
  run("minisign", ["-S", "-s", join(dir, "k.key"), "-m", archive, "-x", `${archive}.minisig`, "-t", `timestamp:1741046400\tversion:${version}`]);
  return { version, archive: readFileSync(archive), signature: b64(`${archive}.minisig`), record };
}

// Runs `body({ dir, bundle, launcher, release, backend, session })` with an installed copy, started by its
// launcher, running under its own
// WebDriver session and a TLS stand-in offering a signed `version` to it. The shared program is closed
// meanwhile (one instance at a time) and started again after; everything else is stopped and removed.
export async function withInstalledCopy(ctx, { version, notes, padding = 0, args = [] }, body) {
  const dir = mkdtempSync(join(tmpdir(), "velto-update-"));
  let driver;
  let session;
  let backend;
  await ctx.session()?.close();
  try {
    const { bundle, launcher } = installCopy(join(dir, "prefix"));
    const keys = makeKeys(dir);
    const release = makeRelease(dir, version, { padding });
    const { startFakeBackend } = await import(join(repoRoot, "test/fake-backend/server.mjs"));
    backend = await startFakeBackend({ port: 0, tls: keys.tls });
    backend.publishRelease({ notes, pubDate: "2025-03-04T00:00:00Z", ...release });
    driver = await startWebDriver({ env: keys.env });
    session = await Session.open(driver, args, { program: launcher });
    assert(session.pid, "no program process under WebKitWebDriver");
    await eventually(() => session.execute("return !!window.__VELTO__"), "the page bridge");
    return await body({ dir, bundle, launcher, release, backend, session });
  } finally {
    await session?.close(5000);
    await driver?.stop();
    await backend?.stop();
    rmSync(dir, { recursive: true, force: true });
    await ctx.restart();
  }
}

// What a whole-program update needs, made at test time: an installed copy of the build, a minisign key
// pair, a TLS certificate for the stand-in's update endpoint, and a signed release whose program records
// how it was started (version, process id, arguments) and ends.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, buildDir } from "./driver.mjs";

const run = (cmd, args) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "pipe"], timeout: 60_000 });
export const b64 = (file) => readFileSync(file).toString("base64");

export function installCopy(dir) {
  const bundle = join(dir, "Velto");
  run("cmake", ["--install", buildDir, "--prefix", bundle]);
  assert(existsSync(join(bundle, ".velto-bundle")), "cmake --install wrote no bundle marker");
  return bundle;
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

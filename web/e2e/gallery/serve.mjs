// Builds the kit gallery and serves it on 127.0.0.1 under the program's own content security policy
// (the configured directives, completed with script and style nonces as the program completes them).
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = resolve(here, "../..");
const out = resolve(here, "../.build");
const repo = resolve(web, "..");

let built = false;
export function buildGallery() {
  if (built) return;
  execFileSync(process.execPath, [join(web, "node_modules/vite/bin/vite.js"), "build", "--config", join(here, "vite.config.mjs")], {
    cwd: web,
    stdio: ["ignore", "ignore", "inherit"],
  });
  built = true;
}

function policy() {
  const config = JSON.parse(readFileSync(join(repo, "context/app-config.json"), "utf8"));
  const directives = config.app?.security?.csp ?? config.security?.csp;
  const all = directives.map(([name, sources]) => [name, [...sources]]);
  const get = (name) => {
    let d = all.find(([n]) => n === name);
    if (!d) all.push((d = [name, []]));
    return d[1];
  };
  get("script-src").push("'self'", `'nonce-${randomBytes(16).toString("hex")}'`);
  get("style-src").push(`'nonce-${randomBytes(16).toString("hex")}'`);
  return all.map(([n, s]) => [n, ...s].join(" ")).join("; ");
}

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".png": "image/png",
};

export async function startGalleryServer() {
  buildGallery();
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    if (path === "/favicon.ico") {
      res.writeHead(204).end();
      return;
    }
    const file = join(out, path === "/" ? "index.html" : path);
    if (!file.startsWith(out)) {
      res.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const type = TYPES[extname(file)] ?? "application/octet-stream";
    const headers = { "content-type": type, "cache-control": "no-store" };
    if (type === "text/html") headers["content-security-policy"] = policy();
    res.writeHead(200, headers).end(body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, stop: () => new Promise((r) => server.close(r)) };
}

// Test-only pages of the web half (web/test/browser/*.html), built with the program's Vite config and
// served on 127.0.0.1 under the program's content security policy.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { policy } from "./gallery/serve.mjs";
import { buildDir } from "./harness.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".svg": "image/svg+xml" };
const built = new Map();

/** Builds web/test/browser/<name>.html once per process; resolves to its output folder. */
export function buildPage(name) {
  if (!built.has(name)) {
    const out = join(buildDir, "e2e", `page-${name}`);
    built.set(
      name,
      build({
        root: web,
        configFile: join(web, "vite.config.ts"),
        logLevel: "error",
        build: { outDir: out, emptyOutDir: true, rollupOptions: { input: { [name]: join(web, `test/browser/${name}.html`) } } },
      }).then(() => out),
    );
  }
  return built.get(name);
}

/** Serves a built page; resolves to { url, stop } where url is the page's address. */
export async function servePage(name) {
  const out = await buildPage(name);
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
    const file = join(out, path);
    if (!file.startsWith(out)) return void res.writeHead(403).end();
    let body;
    try {
      body = readFileSync(file);
    } catch {
      return void res.writeHead(path === "/favicon.ico" ? 204 : 404).end();
    }
    const type = TYPES[extname(file)] ?? "application/octet-stream";
    const headers = { "content-type": type, "cache-control": "no-store" };
    if (type === "text/html") headers["content-security-policy"] = policy();
    res.writeHead(200, headers).end(body);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    url: `http://127.0.0.1:${server.address().port}/test/browser/${name}.html`,
    stop: () => new Promise((r) => server.close(r)),
  };
}

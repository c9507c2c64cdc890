// Screenshots of the shell's visual pieces (a test-only page built here, not shipped), light and dark.
import { createReadStream, existsSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { addFakeShell } from "./fake-shell.mjs";
import { assert, buildDir, launchBrowser, screenshot, watchPage } from "./harness.mjs";

const web = join(dirname(fileURLToPath(import.meta.url)), "..");
const out = join(buildDir, "e2e", "gallery");
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

async function serveGallery() {
  await build({
    root: web,
    configFile: join(web, "vite.config.ts"),
    logLevel: "error",
    build: { outDir: out, emptyOutDir: true, rollupOptions: { input: { gallery: join(web, "test/browser/gallery.html") } } },
  });
  const server = createServer((req, res) => {
    const file = join(out, normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)));
    if (req.url === "/favicon.ico") {
      res.writeHead(204).end();
      return;
    }
    if (!file.startsWith(out) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${server.address().port}/test/browser/gallery.html`, stop: () => server.close() };
}

export const tests = {
  async "glass controls and the transparency popover, light and dark"() {
    const server = await serveGallery();
    const browser = await launchBrowser();
    try {
      for (const theme of ["light", "dark"]) {
        const page = await browser.newPage({ viewport: { width: 760, height: 360 } });
        const problems = watchPage(page);
        await addFakeShell(page);
        await page.addInitScript((t) => {
          localStorage.setItem("velto.theme", t);
          localStorage.setItem("velto.glass", JSON.stringify({ opacity: 0.65, blur: false }));
        }, theme);
        await page.goto(server.url, { waitUntil: "networkidle" });
        await page.click('button[title="Transparency"]');
        const box = await page.locator('[role="dialog"]').boundingBox();
        assert(box && box.x >= 0 && box.x + box.width <= 760, `popover outside the page: ${JSON.stringify(box)}`);
        const readouts = await page.locator(".glass-controls-readout").allTextContents();
        assert(readouts.every((t) => t === "35% see-through"), `read-outs ${readouts}`);
        await screenshot(page, `glass-controls-${theme}`);
        assert(problems.length === 0, `console: ${problems.join(" | ")}`);
        await page.close();
      }
    } finally {
      await browser.close();
      server.stop();
    }
  },
};

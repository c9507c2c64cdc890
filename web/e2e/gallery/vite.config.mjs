// Builds the test pages that are never shipped into web/e2e/.build: the kit gallery (index.html), the
// audio pieces (audio.html), the live screen (live.html), the activity glyphs (glyph.html), the
// answer render benchmark (bench-answer.html) and the side panel views (panels.html).
import { defineConfig } from "vite";
import preact from "@preact/preset-vite";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

export default defineConfig({
  root: here,
  plugins: [preact()],
  base: "/",
  logLevel: "warn",
  define: {
    __VELTO_API_BASE__: JSON.stringify("http://127.0.0.1:8000"),
    __VELTO_WEB_BASE__: JSON.stringify("http://127.0.0.1:5173"),
  },
  build: {
    outDir: resolve(here, "../.build"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    // Each page gets only its own styles (the live screen's frame styles the body).
    cssCodeSplit: true,
    sourcemap: false,
    rollupOptions: {
      input: Object.fromEntries(["index", "audio", "live", "glyph", "panels", "bench-answer"].map((n) => [n, resolve(here, `${n}.html`)])),
    },
  },
});

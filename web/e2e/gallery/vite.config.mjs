// Builds the test pages that are never shipped into web/e2e/.build: the kit gallery (index.html) and
// the audio pieces (audio.html).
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
    cssCodeSplit: false,
    sourcemap: false,
    rollupOptions: { input: { index: resolve(here, "index.html"), audio: resolve(here, "audio.html") } },
  },
});

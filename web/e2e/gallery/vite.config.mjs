// Builds the kit gallery, a test page that is never shipped, into web/e2e/.build.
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
  build: {
    outDir: resolve(here, "../.build"),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    sourcemap: false,
  },
});

import { defineConfig } from "vite";
import preact from "@preact/preset-vite";
import { resolve } from "node:path";

// Both pages are built together so they share chunks; the output is compiled into the program.
export default defineConfig({
  plugins: [preact()],
  base: "/",
  // Built-in server addresses of this build (CMake passes them; the defaults serve a local checkout).
  define: {
    __VELTO_API_BASE__: JSON.stringify(process.env.VELTO_API_BASE || "http://localhost:8000"),
    __VELTO_WEB_BASE__: JSON.stringify(process.env.VELTO_WEB_BASE || "http://localhost:5173"),
  },
  build: {
    outDir: process.env.VELTO_WEB_OUT ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    // Nothing is inlined as data: every asset is its own embedded file.
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    sourcemap: false,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        overlay: resolve(import.meta.dirname, "overlay.html"),
      },
    },
  },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}", "test/**/*.test.{ts,tsx}"],
    setupFiles: ["test/setup.ts"],
  },
});

// The REST client in Chromium, from the program's own page under its policy, calling the stand-in
// backend on another origin: the request id is readable and no cookie is sent.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { assert, launchBrowser, startAssetServer, watchPage } from "./harness.mjs";

const webDir = join(dirname(fileURLToPath(import.meta.url)), "..");

// The client module as one script that defines window.VeltoApi.
async function bundleClient() {
  const out = await build({
    configFile: false,
    logLevel: "silent",
    root: webDir,
    define: {
      __VELTO_API_BASE__: JSON.stringify("http://localhost:8000"),
      __VELTO_WEB_BASE__: JSON.stringify("http://localhost:5173"),
    },
    build: {
      write: false,
      minify: false,
      target: "es2022",
      lib: { entry: join(webDir, "src/api/index.ts"), formats: ["iife"], name: "VeltoApi", fileName: "api" },
    },
  });
  const result = Array.isArray(out) ? out[0] : out;
  return result.output[0].code;
}

export const tests = {
  async "a cross-origin call reads the request id and sends no cookie"() {
    const [code, backend, server] = await Promise.all([bundleClient(), startFakeBackend({ port: 0 }), startAssetServer()]);
    const browser = await launchBrowser();
    try {
      const page = await browser.newPage();
      const problems = watchPage(page);
      await page.goto(server.url + "/index.html", { waitUntil: "load" });
      await page.evaluate(`${code}\nwindow.VeltoApi = VeltoApi;`);

      const token = backend.signIn();
      backend.fault({ path: "/v1/sessions/missing", status: 404, body: { detail: "Session not found." }, headers: { "X-Request-ID": "e2e-request-0001" } });
      const result = await page.evaluate(
        async ({ base, token }) => {
          // The backend sets a cookie; a plain credentialed fetch shows the browser keeps and sends it.
          await fetch(base + "/health", { credentials: "include" });
          await fetch(base + "/health?with-cookie", { credentials: "include" });
          const api = window.VeltoApi;
          api.setAuthToken(token);
          const client = api.createApiClient(api.clientContext(base));
          const me = await client.me();
          let error = null;
          try {
            await client.getSession("missing");
          } catch (e) {
            error = { name: e.name, isApiError: e instanceof api.ApiError, status: e.status, requestId: e.requestId, message: e.message };
          }
          return { me: me.email, error };
        },
        { base: backend.url, token },
      );

      assert(result.me === "demo@velto.test", `me: ${JSON.stringify(result)}`);
      assert(result.error?.isApiError && result.error.status === 404, `error: ${JSON.stringify(result.error)}`);
      assert(result.error.requestId === "e2e-request-0001", `request id not readable: ${result.error.requestId}`);
      assert(result.error.message === "Session not found.", `message: ${result.error.message}`);

      const sent = backend.requests();
      const withCookie = sent.find((r) => r.query === "?with-cookie");
      assert(/velto_fake_session=1/.test(withCookie?.headers.cookie ?? ""), "the browser did not keep the backend's cookie");
      const calls = sent.filter((r) => r.path.startsWith("/v1/"));
      assert(calls.length === 2, `calls: ${calls.map((r) => r.path).join(", ")}`);
      for (const r of calls) {
        assert(r.headers.origin === server.url, `not cross-origin: ${r.headers.origin}`);
        assert(r.headers.cookie === undefined, `a cookie was sent: ${r.headers.cookie}`);
        assert(r.headers.authorization === `Bearer ${token}`, "no bearer token");
      }
      assert(problems.length === 1 && /404/.test(problems[0]), `console: ${problems.join(" | ")}`);
    } finally {
      await browser.close();
      server.stop();
      await backend.stop();
    }
  },
};

// The pages load completely under the program's own completed policy, with no violation.
import { assert, launchBrowser, startAssetServer, watchPage } from "./harness.mjs";

async function loadPage(path) {
  const server = await startAssetServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const problems = watchPage(page);
    const violations = [];
    await page.exposeFunction("__reportViolation", (v) => violations.push(v));
    await page.addInitScript(() => {
      document.addEventListener("securitypolicyviolation", (e) =>
        window.__reportViolation(`${e.violatedDirective} ${e.blockedURI}`),
      );
    });
    const failed = [];
    // The page's own files; the backend it asks at start is not running here.
    page.on("requestfailed", (r) => r.url().startsWith(server.url) && failed.push(r.url()));
    const response = await page.goto(server.url + path, { waitUntil: "networkidle" });
    const csp = response.headers()["content-security-policy"];
    // Fonts load lazily: ask for every face so each font file is fetched under the policy too.
    await page.evaluate(async () => {
      await Promise.all(
        [..."AĀЖ"].flatMap((ch) => [
          document.fonts.load(`16px Geist`, ch),
          document.fonts.load(`16px "Geist Mono"`, ch),
        ]),
      );
    });
    const loaded = await page.evaluate(() => ({
      root: document.getElementById("root")?.childElementCount ?? 0,
      sheets: document.styleSheets.length,
      fonts: [...document.fonts].filter((f) => f.status === "loaded").length,
      favicon: document.querySelector("link[rel=icon]")?.getAttribute("href") ?? null,
    }));
    return { csp, problems, violations, failed, loaded, page, server, browser };
  } catch (e) {
    await browser.close();
    server.stop();
    throw e;
  }
}

export const tests = {
  async "main page loads its scripts, style sheet and fonts under the policy"() {
    const r = await loadPage("/index.html");
    try {
      assert(/script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+ 'nonce-[0-9a-f]{32}'/.test(r.csp), `policy: ${r.csp}`);
      assert(r.loaded.root > 0, "the page rendered nothing into #root");
      assert(r.loaded.sheets > 0, "no style sheet");
      assert(r.loaded.fonts >= 5, `fonts loaded: ${r.loaded.fonts}`);
      assert(r.violations.length === 0, `violations: ${r.violations.join(", ")}`);
      assert(r.problems.length === 0, `console: ${r.problems.join(" | ")}`);
      assert(r.failed.length === 0, `failed requests: ${r.failed.join(", ")}`);
      const img = await r.page.evaluate(async (href) => {
        const i = new Image();
        i.src = href;
        await i.decode();
        return i.naturalWidth;
      }, r.loaded.favicon);
      assert(img > 0, "the page icon did not load");
    } finally {
      await r.browser.close();
      r.server.stop();
    }
  },
  async "selector page loads under the policy"() {
    const r = await loadPage("/overlay.html");
    try {
      assert(r.violations.length === 0, `violations: ${r.violations.join(", ")}`);
      assert(r.problems.length === 0, `console: ${r.problems.join(" | ")}`);
      assert(r.loaded.sheets > 0, "no style sheet");
    } finally {
      await r.browser.close();
      r.server.stop();
    }
  },
  async "two loads of a page carry different nonces"() {
    const server = await startAssetServer();
    try {
      const a = (await fetch(server.url + "/index.html")).headers.get("content-security-policy");
      const b = (await fetch(server.url + "/index.html")).headers.get("content-security-policy");
      assert(a && b && a !== b, "the nonces did not change");
      const nonces = (p) => [...p.matchAll(/'nonce-([^']+)'/g)].map((m) => m[1]);
      assert(nonces(a).length === 2 && nonces(b).every((n) => !nonces(a).includes(n)), "a nonce was reused");
    } finally {
      server.stop();
    }
  },
};

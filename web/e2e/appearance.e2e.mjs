// Appearance in Chromium under the program's real policy, with the fake shell injected: motion levels,
// the palette plumbing, the dark app-shell inks and stored settings across a reload.
import { addFakeShell } from "./fake-shell.mjs";
import { assert, launchBrowser, screenshot, startAssetServer, watchPage } from "./harness.mjs";

// Opens the main page with `stored` in local storage (set before the page's scripts run).
async function withPage(stored, fn, { reducedMotion = "no-preference" } = {}) {
  const server = await startAssetServer();
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ reducedMotion });
    const page = await context.newPage();
    const problems = watchPage(page);
    await addFakeShell(page);
    await page.addInitScript((values) => {
      // Only on the first load: a reload must see what the page itself kept.
      if (sessionStorage.getItem("seeded")) return;
      sessionStorage.setItem("seeded", "1");
      for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
    }, stored);
    await page.goto(server.url + "/index.html", { waitUntil: "networkidle" });
    await fn(page, server);
    assert(problems.length === 0, `console: ${problems.join(" | ")}`);
  } finally {
    await browser.close();
    server.stop();
  }
}

const rootVar = (page, name) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

export const tests = {
  async "motion off gives every animation one 0.01 ms run and no transitions"() {
    await withPage({ "velto.design": JSON.stringify({ motion: "off" }) }, async (page) => {
      const r = await page.evaluate(() => {
        const el = document.createElement("div");
        el.className = "dialog-in";
        el.style.transition = "opacity 300ms";
        document.body.append(el);
        const s = getComputedStyle(el);
        return {
          motion: document.documentElement.dataset.motion,
          name: s.animationName,
          duration: s.animationDuration,
          count: s.animationIterationCount,
          transition: s.transitionDuration,
        };
      });
      assert(r.motion === "off", `data-motion ${r.motion}`);
      assert(r.name === "dialog-in", `animation ${r.name}`);
      assert(parseFloat(r.duration) * 1000 === 0.01, `animation-duration ${r.duration}`);
      assert(r.count === "1", `iterations ${r.count}`);
      assert(r.transition === "0s", `transition ${r.transition}`);
    });
  },

  async "full motion keeps the shell's durations"() {
    await withPage({}, async (page) => {
      const r = await page.evaluate(() => {
        const el = document.createElement("div");
        el.className = "dialog-in";
        document.body.append(el);
        return { motion: document.documentElement.dataset.motion, duration: getComputedStyle(el).animationDuration };
      });
      assert(r.motion === "full", `data-motion ${r.motion}`);
      assert(r.duration === "0.3s", `animation-duration ${r.duration}`);
    });
  },

  async "a system asking for reduced motion turns full into reduced"() {
    await withPage(
      { "velto.design": JSON.stringify({ motion: "full" }) },
      async (page) => {
        const r = await page.evaluate(() => {
          const el = document.createElement("div");
          el.className = "sheet-up";
          document.body.append(el);
          return { motion: document.documentElement.dataset.motion, name: getComputedStyle(el).animationName };
        });
        assert(r.motion === "reduced", `data-motion ${r.motion}`);
        assert(r.name === "fade-in", `entering animation under reduced motion: ${r.name}`);
      },
      { reducedMotion: "reduce" },
    );
  },

  async "the rose palette and the dark app-shell inks reach the root"() {
    await withPage(
      { "velto.design": JSON.stringify({ accent: "rose", textSize: "lg" }), "velto.theme": "dark" },
      async (page) => {
        assert((await rootVar(page, "--accent-600")) === "225 29 72", "rose accent-600");
        assert((await rootVar(page, "--aurora-600")) === "225 29 72", "aurora alias");
        assert((await rootVar(page, "--ink-950")) === "31 31 31", "app-shell dark ink-950");
        const look = await page.evaluate(() => ({
          classes: document.documentElement.className,
          font: getComputedStyle(document.documentElement).fontSize,
          bg: getComputedStyle(document.body).backgroundColor,
        }));
        assert(/\bapp-shell\b/.test(look.classes) && /\bdark\b/.test(look.classes), `classes ${look.classes}`);
        assert(look.font === "18px", `font size ${look.font}`);
        assert(look.bg === "rgb(24, 24, 24)", `canvas ${look.bg}`);
        await screenshot(page, "appearance-dark-rose");
      },
    );
  },

  async "the light app-shell canvas and stored settings survive a reload"() {
    await withPage({ "velto.theme": "light" }, async (page) => {
      assert((await rootVar(page, "--ink-950")) === "24 24 24", "light ink-950");
      const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert(bg === "rgb(247, 247, 247)", `app-shell light canvas ${bg}`);
      await page.evaluate(() => localStorage.setItem("velto.theme", "dark"));
      await page.reload({ waitUntil: "networkidle" });
      const dark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
      assert(dark, "the theme written before the reload was not applied after it");
    });
  },

  async "the fake shell is in place before the page script and records its calls"() {
    await withPage({ "velto.glass": JSON.stringify({ opacity: 0.5, blur: true }) }, async (page) => {
      const r = await page.evaluate(() => ({
        calls: window.__VELTO_FAKE__.calls,
        classes: document.documentElement.className,
        glass: getComputedStyle(document.documentElement).getPropertyValue("--glass").trim(),
      }));
      const effects = r.calls.filter((c) => c.cmd === "plugin:window|set_effects");
      assert(effects.length === 1 && effects[0].args.effects[0] === "acrylic", `calls ${JSON.stringify(r.calls)}`);
      assert(/\bglass\b/.test(r.classes) && /\bglass-low\b/.test(r.classes), `classes ${r.classes}`);
      assert(r.glass === "0.5", `--glass ${r.glass}`);
    });
  },
};

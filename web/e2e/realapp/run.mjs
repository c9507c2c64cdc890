// Whole-program checks: the real program under X (with-services.sh gives Xvfb + openbox, PulseAudio and
// the keyring), the stand-in backend, driven through WebKitWebDriver. Cases run in order and share one
// program state (a sign-in, then a restart, …). Prints "N passed, N failed".
import { existsSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  appId,
  assert,
  binary,
  eventually,
  geometry,
  isViewable,
  keyringItems,
  launchProgram,
  logSince,
  logSize,
  mainWindow,
  pageBundle,
  repoRoot,
  screenshot,
  Session,
  sh,
  sleep,
  startBackend,
  startWebDriver,
  stopAll,
  waitMainWindow,
} from "./driver.mjs";

const DEMO = { email: "demo@velto.test", password: "velto-demo" };
const SIGN_IN_FORM = "#signin-email";
const HOME = "nav.sidebar";

let backend;
let driver;
let session;

const cleanup = async () => {
  await session?.close(5000).catch(() => {});
  await stopAll();
  await backend?.stop().catch(() => {});
};
for (const sig of ["SIGINT", "SIGTERM"]) process.on(sig, () => void cleanup().then(() => process.exit(130)));

async function restart() {
  await session.close();
  session = await Session.open(driver);
  assert(session.pid, "no program process under WebKitWebDriver");
}

// setWindowMode from the page's own module (web/src/prefs/window.ts), bundled for the page and run
// in the real window against the real shell.
const windowModeScript = () => pageBundle(join(repoRoot, "web/src/prefs/window.ts"), "__veltoWindowModule");

async function expectClientSize(wid, width, height) {
  await eventually(() => {
    const g = geometry(wid);
    return g.width === width && g.height === height;
  }, `window ${width}×${height} (now ${JSON.stringify(geometry(wid))})`);
}

const tests = {
  async "fresh start shows the sign-in screen; e-mail sign-in with the demo account reaches home"() {
    assert(keyringItems() === "", "the keyring holds a token before the first sign-in");
    session = await Session.open(driver);
    assert(session.capabilities.browserName === "Velto", `browserName ${session.capabilities.browserName}`);
    await session.waitFor(SIGN_IN_FORM, 20_000);
    assert((await session.title()) === "Velto", "title");
    // The built-in server is not ours: point the program at the stand-in backend through the
    // server settings (Control+Shift+S), which reloads the page.
    await session.keys(["Control", "Shift", "S"]);
    const address = await session.waitFor("#server-address");
    await session.clear(address);
    await session.type(address, backend.url);
    await session.clickButton("Save");
    await eventually(
      () => session.execute("return localStorage.getItem('velto.apiUrl')").then((v) => v === backend.url),
      "velto.apiUrl saved",
    );
    await session.waitFor(SIGN_IN_FORM);
    await session.waitForText(".server-settings", "Using a custom server.");
    await session.settle();
    screenshot("sign-in");

    await session.type(await session.find("#signin-email"), DEMO.email);
    await session.type(await session.find("#signin-password"), DEMO.password);
    await session.click(await session.find("button.signin-submit"));
    await session.waitFor(HOME, 20_000);
    await session.waitForText("body", "Demo", 10_000).catch(() => {});
    await eventually(() => keyringItems() !== "", "the token in the keyring");
    const items = keyringItems();
    assert(items.includes(`attribute.service = ${appId}`) && items.includes("attribute.account = access_token"), items);
    // A first sign-in opens the welcome tour over home.
    await session.waitForText("[role=dialog]", "Welcome to Velto");
    await session.settle();
    screenshot("home");
    await session.clickButton("Skip tour");
    await eventually(
      () => session.execute("return !document.querySelector('[role=dialog]')"),
      "the tour closed",
    );
    await session.settle();
    screenshot("home-after-tour");
  },

  async "the window modes: expanded is 920 × 680, compact 380 × 520"() {
    const wid = await waitMainWindow(session.pid);
    // Home is an expanded route.
    await expectClientSize(wid, 920, 680);
    const code = await windowModeScript();
    for (const [mode, w, h] of [
      ["compact", 380, 520],
      ["expanded", 920, 680],
    ]) {
      const err = await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         ${code}
         __veltoWindowModule.setWindowMode(arguments[0]).then(() => done(null), (e) => done(String(e)));`,
        [mode],
      );
      assert(err === null, `setWindowMode('${mode}') failed: ${err}`);
      await expectClientSize(wid, w, h);
      const g = geometry(wid);
      assert(g.x >= 0 && g.y >= 0 && g.x + w <= 1920 && g.y + h <= 1080, `${mode} window off the screen: ${JSON.stringify(g)}`);
    }
  },

  async "after a restart the keyring's token skips sign-in, and a page setting survives"() {
    await session.execute("localStorage.setItem('velto.theme', 'dark')");
    await restart();
    await session.waitFor(HOME, 20_000);
    assert((await session.findAll(SIGN_IN_FORM)).length === 0, "the sign-in screen showed after a restart");
    const [theme, api] = await session.execute(
      "return [localStorage.getItem('velto.theme'), localStorage.getItem('velto.apiUrl')]",
    );
    assert(theme === "dark", `velto.theme after a restart: ${theme}`);
    assert(api === backend.url, `velto.apiUrl after a restart: ${api}`);
    const dark = await session.execute(
      "return document.documentElement.classList.contains('dark') || document.documentElement.dataset.theme === 'dark'",
    );
    assert(dark, "the stored dark theme is not applied");
    const origin = await session.execute("return location.origin + ' ' + window.isSecureContext");
    assert(/ true$/.test(origin), `not a secure context: ${origin}`);
    await session.execute("localStorage.removeItem('velto.theme')");
  },

  async "sign-out removes the keyring item and shows the sign-in screen"() {
    assert(keyringItems() !== "", "no token before sign-out");
    // The account menu sits in the header.
    await session.click(await session.waitFor("button.account-button"));
    await eventually(
      () =>
        session.execute(
          `const m = [...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent.includes('Sign out'));
           if (!m) return false; m.setAttribute('data-e2e-target', 'signout'); return true;`,
        ),
      "the Sign out item",
    );
    await session.click(await session.find("[data-e2e-target=signout]"));
    await session.waitFor(SIGN_IN_FORM);
    await eventually(() => keyringItems() === "", "the keyring item removed");
    await restart();
    await session.waitFor(SIGN_IN_FORM, 20_000);
  },

  async "closing with the close action 'tray' hides the window; a second launch brings it back"() {
    const wid = await waitMainWindow(session.pid);
    const close = () => {
      sh("xdotool", ["windowactivate", "--sync", wid]);
      sh("xdotool", ["key", "--clearmodifiers", "alt+F4"]);
    };
    // No action stored: the close asks; "Remember" + "Hide to tray" stores "tray".
    close();
    await session.waitForText("[role=dialog]", "Close Velto?");
    await session.click(await session.find(".close-dialog-remember input"));
    await session.clickButton("Hide to tray", { dom: true });
    await eventually(() => !isViewable(wid), "the window hidden");
    assert((await session.execute("return localStorage.getItem('velto.closeAction')")) === "tray", "close action not stored");

    const second = launchProgram();
    const code = await Promise.race([second.exited, sleep(5000).then(() => "timeout")]);
    assert(code === 0, `the second launch ended with ${code}`);
    await eventually(() => isViewable(wid) && mainWindow(session.pid) === wid, "the window shown again");

    // Now stored: the close hides at once, without the dialog; the program keeps running.
    close();
    await eventually(() => !isViewable(wid), "the window hidden by the stored action");
    const dialogs = await session.execute("return [...document.querySelectorAll('[role=dialog]')].map((d) => d.textContent).join(' | ')");
    assert(!dialogs.includes("Close Velto?"), `the close dialog showed with a stored action: ${dialogs}`);
    const again = launchProgram();
    assert((await Promise.race([again.exited, sleep(5000).then(() => "timeout")])) === 0, "second launch");
    await eventually(() => isViewable(wid), "the window shown again");
    screenshot("after-tray");
  },
};

// What a failing case leaves to read (a failure on a CI machine is read from these alone): what the
// page shows, a picture of the screen, what the program printed since the case began, and whether the
// sound server answers.
let running = { name: "", logFrom: 0 };
async function failureReport({ name, logFrom }) {
  const lines = [];
  const shown = "return `${document.querySelector('.app-frame')?.dataset.route ?? '(no frame)'}: ${document.body.innerText.replace(/\\s+/g, ' ').slice(0, 300)}`";
  const page = await session?.execute(shown, [], 5000).catch((e) => `(no answer: ${e.message})`);
  lines.push(`the page shows ${page}`);
  try {
    lines.push(`the screen: ${screenshot(`failed-${name.replace(/[^\w]+/g, "-").slice(0, 60)}`)}`);
  } catch {
    // no picture
  }
  // (Less GStreamer's notices of plugins it lacks, printed at every pipeline.)
  const printed = logSince(driver.log, logFrom).filter((l) => !/WebVTT encoder|fakevideosink not found/.test(l));
  if (printed.length) lines.push(`the program printed:\n${printed.map((l) => `  ${l}`).join("\n")}`);
  const clients = sh("pactl", ["info"], 3000) ? sh("pactl", ["list", "short", "clients"], 3000).split("\n").filter(Boolean).length : -1;
  lines.push(clients < 0 ? "the sound server does not answer" : `the sound server answers; ${clients} clients`);
  return lines;
}

// For a case that restarts the program on its way out: the report is taken from the failing program
// now, and the runner prints it instead of asking the program that runs by then.
async function keepReport(err) {
  if (!err || typeof err !== "object" || err.report) return;
  err.report = await failureReport(running).catch((e) => [`(no report: ${e?.message ?? e})`]);
}

// Signs in with the demo account unless home already shows, and closes the welcome tour if it opens.
async function signedIn() {
  if (!session?.pid) session = await Session.open(driver);
  // One poll for either: two WebDriver polls at once against a page that is still starting can both
  // come back empty until they time out. A case that failed midway may have left another screen (a
  // live session) up: a fresh start then keeps its failure from spreading to the cases after it.
  const either = `${HOME}, ${SIGN_IN_FORM}`;
  if ((await session.findAll(either).catch(() => [])).length === 0) {
    await session.waitFor(either, 10_000).catch(async () => {
      await restart();
      await session.waitFor(either, 20_000);
    });
  }
  if ((await session.findAll(SIGN_IN_FORM)).length > 0) {
    await session.type(await session.find("#signin-email"), DEMO.email);
    await session.type(await session.find("#signin-password"), DEMO.password);
    await session.click(await session.find("button.signin-submit"));
    await session.waitFor(HOME, 20_000);
  }
  await sleep(500);
  const tour = await session.execute("return !!document.querySelector('[role=dialog]')");
  if (tour) await session.clickButton("Skip tour").catch(() => {});
  return session;
}

// Feature cases live in realapp/*.case.mjs, each exporting `cases(ctx)` → { name: async () => … }; they
// run in file-name order after the cases above and share the program with them.
const ctx = {
  get backend() {
    return backend;
  },
  get driver() {
    return driver;
  },
  session: () => session,
  restart,
  signedIn,
  keepReport,
  DEMO,
};
const here = dirname(fileURLToPath(import.meta.url));
// An argument keeps only the case files whose names contain it (the cases above always run).
const only = process.argv[2] ?? "";
for (const f of readdirSync(here).filter((n) => n.endsWith(".case.mjs") && n.includes(only)).sort()) {
  const mod = await import(join(here, f));
  for (const [name, fn] of Object.entries(mod.cases(ctx))) tests[`${f.replace(/\.case\.mjs$/, "")} › ${name}`] = fn;
}

let passed = 0;
let failed = 0;
const t0 = Date.now();
try {
  assert(existsSync(binary), `no program at ${binary}: build the dev preset first`);
  // Private X, keyring and data directories only: never a user's own session.
  assert(process.env.VELTO_TEST_RUNTIME && process.env.DISPLAY, "run under scripts/with-services.sh");
  backend = await startBackend();
  driver = await startWebDriver();
  for (const [name, fn] of Object.entries(tests)) {
    const started = Date.now();
    running = { name, logFrom: logSize(driver.log) };
    try {
      await fn();
      passed++;
      console.log(`  ok   ${name} (${Date.now() - started} ms)`);
    } catch (err) {
      failed++;
      console.log(`  FAIL ${name}\n${String(err?.stack ?? err).replace(/^/gm, "       ")}`);
      const report = err?.report ?? (await failureReport(running));
      console.log(report.join("\n").replace(/^/gm, "       "));
      // Later cases need a running program.
      if (!session || !session.pid) break;
    }
  }
} catch (err) {
  failed++;
  console.log(`  FAIL setup\n${String(err?.stack ?? err).replace(/^/gm, "       ")}`);
} finally {
  await cleanup();
}
console.log(`\n${passed} passed, ${failed} failed (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
process.exit(failed ? 1 : 0);

// The setup screen in Chromium under the program's policy, with the fake shell and the stand-in
// backend, reached from Home through the real router: the start and what it sends, the ready check,
// the start warnings, the audio test, documents, saved setups and the tracker import; pictures at both
// window sizes, light and dark.
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { addFakeShell } from "./fake-shell.mjs";
import { assert, eventually, launchBrowser, screenshot, sleep, startAssetServer, watchPage } from "./harness.mjs";

const COMPACT = { width: 380, height: 520 };
const EXPANDED = { width: 920, height: 680 };
const STARTED = { mic: true, system: true, micError: null, systemError: null };
const MIC = { id: "alsa_input.usb", name: "Laptop Microphone (Built-in Audio)", isDefault: true, isCommunications: false };
const SPEAKERS = { id: "default", name: "Speakers", isDefault: true, isCommunications: false };
const ZOOM = { pid: 5120, exe: "/opt/zoom/zoom", name: "Zoom Meetings", active: true };
const FIREFOX = { pid: 4211, exe: "/usr/lib/firefox/firefox", name: "Firefox", active: false };

const eq = (a, b, what) => assert(JSON.stringify(a) === JSON.stringify(b), `${what}: ${JSON.stringify(a)} ≠ ${JSON.stringify(b)}`);

// A token the stand-in accepts, expiring `ms` from now.
function tokenExpiringIn(backend, ms, email = "demo@velto.test") {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString("base64url");
  const token = `${b64({ alg: "none" })}.${b64({ sub: email, exp: Math.floor((Date.now() + ms) / 1000) })}.fake`;
  backend.state.tokens.set(token, email);
  return token;
}

/**
 * Opens Home with a saved sign-in, then "Start a session"; resolves once the documents and the ready
 * check have loaded. `shell` scripts the fake shell (devices, outputs, apps), `store`
 * seeds the page's settings.
 */
async function openSetup(ctx, { viewport = EXPANDED, theme = "light", shell = {}, store = {}, token, ready = true, from = startFromHome } = {}) {
  const page = await ctx.browser.newPage({ viewport });
  const problems = watchPage(page);
  await addFakeShell(page);
  await page.addInitScript(
    ({ api, token, theme, shell, store, started }) => {
      if (!sessionStorage.getItem("e2e-seeded")) {
        sessionStorage.setItem("e2e-seeded", "1");
        localStorage.setItem("velto.apiUrl", api);
        localStorage.setItem("velto.desktop.onboarded", "finished");
        localStorage.setItem("velto.desktop.callConsentNote", "seen");
        localStorage.setItem("velto.theme", theme);
        for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
      }
      const f = window.__VELTO_FAKE__;
      f.answer("load_token", token);
      f.answer("list_audio_devices", shell.devices);
      f.answer("list_output_devices", shell.outputs);
      f.answer("list_audio_apps", shell.apps);
      f.answer("start_capture", started);
    },
    {
      api: ctx.backend.url,
      token: token ?? ctx.backend.signIn(),
      theme,
      shell: { devices: [MIC], outputs: [SPEAKERS], apps: [], ...shell },
      store,
      started: STARTED,
    },
  );
  await page.goto(`${ctx.server.url}/index.html`);
  await page.waitForSelector('.app-frame[data-route="home"]');
  await from(page);
  await page.waitForSelector(".setup-screen");
  if (ready) await settled(page);
  return { page, problems };
}

const startFromHome = (page) => page.getByRole("button", { name: "Start a session" }).click();

async function settled(page) {
  await page.waitForSelector(".docs-list, .docs-empty:not(:has-text('Loading'))");
  await page.waitForFunction(() => document.querySelector(".preflight-summary")?.textContent !== "Checking…");
}

async function withSetup(fn) {
  const [backend, server] = await Promise.all([startFakeBackend({ port: 0 }), startAssetServer()]);
  const browser = await launchBrowser();
  try {
    await fn({ backend, server, browser });
  } finally {
    await browser.close();
    server.stop();
    await backend.stop();
  }
}

const posts = (backend, path = "/v1/sessions") => backend.requests().filter((r) => r.method === "POST" && r.path === path);
const startLabel = (page) => page.locator(".setup-start-button").textContent();
const route = (page) => page.locator(".app-frame").getAttribute("data-route");
const fake = (page, script, arg) => page.evaluate(script, arg);
const callsOf = (page, cmd) => fake(page, (cmd) => window.__VELTO_FAKE__.callsOf(cmd), cmd);
const clean = (problems, allow = /^$/) => {
  const left = problems.filter((p) => !allow.test(p));
  assert(left.length === 0, `console: ${left.join(" | ")}`);
};

async function noOverflow(page, what) {
  const wide = await page.evaluate(() => {
    const vw = document.documentElement.clientWidth;
    // What a scrolling box inside the window clips is not past the window.
    const clipped = (e) => {
      for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
        if (getComputedStyle(a).overflowX !== "visible" && a.getBoundingClientRect().right <= vw + 0.5) return true;
      }
      return false;
    };
    return [...document.querySelectorAll(".setup-screen *")]
      .filter((e) => {
        const r = e.getBoundingClientRect();
        return r.width > 0 && r.right > vw + 0.5 && !e.closest(".sr-only") && !clipped(e);
      })
      .map((e) => e.className || e.tagName);
  });
  assert(wide.length === 0, `${what}: wider than the window: ${wide.slice(0, 5).join(", ")}`);
}

export const tests = {
  async "Home → setup → start: one POST with the choices, the last launch stored, the live screen opens"() {
    await withSetup(async (ctx) => {
      const { page, problems } = await openSetup(ctx, {
        shell: { apps: [FIREFOX, ZOOM] },
        store: { "velto.liveLanguage": "es", "velto.answerLanguage": "en" },
      });
      // Documents are picked by default.
      await page.click('[data-value="app:5120"]');
      eq(await page.locator(".docs-counter").textContent(), "2 of 20 picked", "counter");
      await page.fill("#setup-role", "  Staff Engineer ");
      await page.click('[role="radio"]:has-text("Detailed")');
      await page.fill("#answer-instructions", "Mention Berlin.");
      assert((await startLabel(page)) === "Start session", `label: ${await startLabel(page)}`);

      // A fast double click: one POST.
      await page.locator(".setup-start-button").dblclick();
      await page.waitForSelector('.app-frame[data-route="live"]');
      await sleep(300);
      const sent = posts(ctx.backend);
      eq(sent.length, 1, "POSTs");
      eq(
        sent[0].json,
        {
          title: "Interview — Staff Engineer",
          type: "interview",
          role: "Staff Engineer",
          language: "es",
          answer_language: "en",
          length: "detailed",
          style: "natural",
          auto_answer: true,
          document_ids: ["d-resume", "d-job"],
          instructions: "Mention Berlin.",
        },
        "session body",
      );
      const created = ctx.backend.state.data.sessions[0].id;
      const last = JSON.parse(await page.evaluate(() => localStorage.getItem("velto.lastLaunch")));
      eq(last, { sessionId: created, systemAudio: true, systemProcessId: 5120, systemProcessExe: "/opt/zoom/zoom" }, "last launch");
      // The app list was read again just before the POST.
      assert((await callsOf(page, "list_audio_apps")).length >= 2, "the apps were not listed again");
      clean(problems);
    });
  },

  async "402 offers Buy minutes and leaves Start usable; a failed start can be tried again"() {
    await withSetup(async (ctx) => {
      const { page, problems } = await openSetup(ctx);
      ctx.backend.fault({ method: "POST", path: "/v1/sessions", status: 402, body: { detail: "You're out of interview minutes." } });
      await page.click(".setup-start-button");
      await page.getByText("You're out of interview minutes.").waitFor();
      await page.getByRole("button", { name: "Buy minutes" }).click();
      const opened = await eventually(async () => (await callsOf(page, "plugin:opener|open_url"))[0], "the billing page");
      assert(/\/billing$/.test(opened.url), `opened ${opened.url}`);
      eq(await startLabel(page), "Start session", "label after 402");
      // Enter in the role field and a click on its heels, while the POST is on its way: one POST.
      ctx.backend.fault({ method: "POST", path: "/v1/sessions", delayMs: 600 });
      await page.press("#setup-role", "Enter");
      await page.click(".setup-start-button", { force: true, noWaitAfter: true, timeout: 1000 }).catch(() => {});
      await page.waitForSelector('.app-frame[data-route="live"]');
      eq(posts(ctx.backend).length, 2, "POSTs");
      clean(problems, /402/);
    });
  },

  async "the ready check: rows from the stand-in, a slow probe warns, blockers and their override, Re-check refreshes"() {
    await withSetup(async (ctx) => {
      ctx.backend.fault({ path: "/health", delayMs: 801 });
      const { page, problems } = await openSetup(ctx);
      await page.click(".preflight-toggle");
      const rows = await page.$$eval(".preflight-row", (els) => els.map((e) => `${e.dataset.id}:${e.dataset.status}`));
      eq(rows, ["mic:ok", "system:ok", "resume:ok", "jd:ok", "network:warn", "minutes:ok", "transcription:ok", "version:ok"], "rows");
      const detail = await page.locator('.preflight-row[data-id="network"] p').first().textContent();
      const ms = Number(/^Network — (\d+) ms to the Velto server \(slow\)\.$/.exec(detail)?.[1]);
      assert(ms >= 801 && ms < 3000, `network row: ${detail}`);
      const asked = ctx.backend.requests().filter((r) => r.path === "/v1/preflight");
      eq(asked.map((r) => r.query), ["?app_version=0.1.66"], "preflight queries");
      const health = ctx.backend.requests().find((r) => r.path === "/health");
      assert(!health.headers.authorization, "the probe sent the token");

      // The network unreachable and no minutes: two problems, overridable; then minutes alone.
      ctx.backend.fault({ path: "/health", status: 503 });
      ctx.backend.fault({
        path: "/v1/preflight",
        body: { checks: [{ id: "minutes", label: "Interview minutes", status: "fail", severity: "blocker", detail: "None left.", fix: "Buy some." }] },
      });
      await page.getByRole("button", { name: "Re-check" }).click();
      await eventually(async () => (await startLabel(page)) === "Fix 2 problems to start", "two problems");
      eq(ctx.backend.requests().filter((r) => r.path === "/v1/preflight").at(-1).query, "?app_version=0.1.66&refresh=true", "re-check query");
      eq(await page.locator(".preflight-summary").textContent(), "2 problems to fix", "summary");
      await screenshot(page, "setup-ready-check-problems-light");
      await page.getByRole("button", { name: "Start without these checks" }).click();
      const dialog = page.getByRole("alertdialog", { name: "Start with problems?" });
      await dialog.waitFor();
      const body = await dialog.textContent();
      assert(body.includes("Network: Can't reach the Velto server. Interview minutes: None left. The session may not hear"), body);
      ctx.backend.fault({ method: "POST", path: "/v1/sessions", status: 500, body: { detail: "Try again." } });
      await dialog.getByRole("button", { name: "Start anyway" }).click();
      await page.getByText("Try again.").waitFor();
      eq(posts(ctx.backend).length, 1, "POST after the override");

      // The override lasts until the checks pass; then the minutes alone block with no override.
      await page.getByRole("button", { name: "Re-check" }).click();
      await page.waitForFunction(() => document.querySelector(".preflight-summary")?.textContent === "All set");
      ctx.backend.fault({
        path: "/v1/preflight",
        body: { checks: [{ id: "minutes", label: "Interview minutes", status: "fail", severity: "blocker", detail: "None left." }] },
      });
      await page.getByRole("button", { name: "Re-check" }).click();
      await eventually(async () => (await startLabel(page)) === "Out of interview minutes", "minutes alone");
      assert(await page.locator(".setup-start-button").isDisabled(), "Start enabled without minutes");
      assert((await page.getByRole("button", { name: "Buy interview minutes" }).count()) === 1, "no Buy interview minutes");
      assert((await page.getByRole("button", { name: "Start without these checks" }).count()) === 0, "override offered for minutes");

      // The backend's checks failing give one row that blocks nothing.
      ctx.backend.fault({ path: "/v1/preflight", status: 500, body: { detail: "Checks are down." } });
      await page.getByRole("button", { name: "Re-check" }).click();
      await page.waitForSelector('.preflight-row[data-id="server"]:has-text("Velto server — Checks are down.")');
      eq(await startLabel(page), "Start session", "label with the server row");
      clean(problems, /50[03]/);
    });
  },

  async "the ready check: the screen's own blocker first, then the backend's"() {
    await withSetup(async (ctx) => {
      ctx.backend.fault({
        path: "/v1/preflight",
        delayMs: 1500,
        body: { checks: [{ id: "minutes", label: "Interview minutes", status: "fail", severity: "blocker", detail: "None left." }] },
      });
      const { page, problems } = await openSetup(ctx, { shell: { devices: [] }, ready: false });
      await eventually(async () => (await startLabel(page)) === "Fix 1 problem to start", "the microphone blocker");
      eq(await page.locator(".preflight-summary").textContent(), "Checking…", "summary while checking");
      await eventually(async () => (await startLabel(page)) === "Fix 2 problems to start", "then the minutes", 5000);
      clean(problems);
    });
  },

  async "a server that never answers the probe is reported unreachable after the time-out; Start is not held meanwhile"() {
    await withSetup(async (ctx) => {
      ctx.backend.fault({ path: "/health", hang: true });
      const { page, problems } = await openSetup(ctx, { ready: false });
      await page.waitForSelector(".docs-list");
      await sleep(1000);
      eq(await page.locator(".preflight-summary").textContent(), "Checking…", "summary");
      assert(await page.getByRole("button", { name: "Checking…" }).isDisabled(), "Re-check usable while checking");
      eq(await startLabel(page), "Start session", "Start while the probe waits");
      await page.waitForSelector('.preflight-row[data-id="network"]:has-text("Network — Can\'t reach the Velto server.")', { timeout: 17_000 });
      eq(await startLabel(page), "Fix 1 problem to start", "after the time-out");
      clean(problems);
    });
  },

  async "sign-in ending within the longest session asks to sign in again; expired says so; signing in clears it"() {
    await withSetup(async (ctx) => {
      const { page } = await openSetup(ctx, { token: tokenExpiringIn(ctx.backend, 2 * 3600_000 + 60_000) });
      await page.getByText("Your sign-in expires in about 2 hours, maybe during this session. Sign in again now so nothing interrupts it.").waitFor();
      await page.close();

      const expired = await openSetup(ctx, { token: tokenExpiringIn(ctx.backend, -60_000) });
      const p = expired.page;
      await p.getByText("Your sign-in has expired. Sign in again to start a session.").waitFor();
      await p.getByRole("button", { name: "Sign in again" }).click();
      await p.fill('.signin-again-form input[type="password"]', "velto-demo");
      await p.click('.signin-again-form button[type="submit"]');
      await p.waitForSelector(".signin-again", { state: "detached" });
      assert((await callsOf(p, "save_token")).length === 1, "the new token was not saved");
    });
  },

  async "the chosen app gone at Start: the source falls back to the output, no POST; an idle app warns, 'Start with' starts"() {
    await withSetup(async (ctx) => {
      // Gone: the second list no longer holds Zoom.
      const gone = await openSetup(ctx, { shell: { apps: [ZOOM, { ...FIREFOX, active: true }] } });
      let page = gone.page;
      await page.click('[data-value="app:5120"]');
      await fake(page, (apps) => window.__VELTO_FAKE__.answer("list_audio_apps", apps), [{ ...FIREFOX, active: true }]);
      await page.click(".setup-start-button");
      await page.getByText("Zoom Meetings isn't open any more, so Velto will listen to Speakers instead. Pick another app under Listen to, or press Start again.").waitFor();
      await page.waitForSelector('[data-value="out:default"][aria-checked="true"]');
      eq(posts(ctx.backend).length, 0, "POSTs after gone");
      await page.close();

      // Idle: Zoom quiet while Firefox plays. "Start with" starts; once refused by the backend, a second
      // Start asks nothing.
      const quietZoom = { ...ZOOM, active: false };
      const idle = await openSetup(ctx, { shell: { apps: [quietZoom, { ...FIREFOX, active: true }] } });
      page = idle.page;
      await page.click('[data-value="app:5120"]');
      await page.click(".setup-start-button");
      await page.getByText("Zoom Meetings isn't playing any sound, but Firefox is. If your interview is in Firefox, Velto won't hear the interviewer.").waitFor();
      eq(posts(ctx.backend).length, 0, "POSTs after the idle warning");
      await screenshot(page, "setup-idle-warning-light");
      ctx.backend.fault({ method: "POST", path: "/v1/sessions", status: 503, body: { detail: "Busy." } });
      await page.getByRole("button", { name: "Start with Zoom Meetings" }).click();
      await page.getByText("Busy.").waitFor();
      eq(posts(ctx.backend).length, 1, "POSTs after Start with");
      await page.click(".setup-start-button");
      await page.waitForSelector('.app-frame[data-route="live"]');
      eq(posts(ctx.backend).length, 2, "POSTs after the second Start");
      const last = JSON.parse(await page.evaluate(() => localStorage.getItem("velto.lastLaunch")));
      eq([last.systemProcessId, last.systemProcessExe], [5120, "/opt/zoom/zoom"], "launch app");
      clean(idle.problems, /503/);
    });
  },

  async "an idle app warns; 'Listen to' the playing app picks it and starts once, with no second check"() {
    await withSetup(async (ctx) => {
      const quietZoom = { ...ZOOM, active: false };
      const { page, problems } = await openSetup(ctx, { shell: { apps: [quietZoom, { ...FIREFOX, active: true }] } });
      await page.click('[data-value="app:5120"]');
      await page.click(".setup-start-button");
      await page.getByText("Zoom Meetings isn't playing any sound, but Firefox is. If your interview is in Firefox, Velto won't hear the interviewer.").waitFor();
      // By now Firefox has gone quiet and Zoom plays: the user's pick is started all the same.
      await fake(page, (apps) => window.__VELTO_FAKE__.answer("list_audio_apps", apps), [{ ...ZOOM, active: true }, FIREFOX]);
      const listed = (await callsOf(page, "list_audio_apps")).length;
      await page.getByRole("button", { name: "Listen to Firefox" }).click();
      await page.waitForSelector('.app-frame[data-route="live"]');
      await sleep(300);
      eq(posts(ctx.backend).length, 1, "POSTs");
      assert((await callsOf(page, "list_audio_apps")).length > listed, "the apps were not listed again");
      const last = JSON.parse(await page.evaluate(() => localStorage.getItem("velto.lastLaunch")));
      eq([last.systemAudio, last.systemProcessId, last.systemProcessExe], [true, 4211, "/usr/lib/firefox/firefox"], "launch app");
      clean(problems);
    });
  },

  async "a mock negotiation needs the offer: Start says why, then sends the practice options"() {
    await withSetup(async (ctx) => {
      const { page, problems } = await openSetup(ctx, { store: { "velto.liveLanguage": "es", "velto.answerLanguage": "en" } });
      await page.click('[role="radio"][data-value="mock"]');
      await page.selectOption("#practice-focus", "negotiation");
      await page.fill("#practice-offer", "$");
      assert((await page.locator(".setup-start-button").getAttribute("aria-disabled")) === "true", "Start usable without the offer");
      await page.locator(".setup-start-button").hover();
      await page.getByText("Add the offer you were given first").first().waitFor();
      await page.press("#practice-offer", "Enter");
      await sleep(200);
      eq(posts(ctx.backend).length, 0, "POSTs without the offer");
      await page.fill("#practice-offer", " $120,000 base ");
      await page.fill("#practice-target", "$135,000");
      await page.press("#practice-offer", "Enter");
      await page.waitForSelector('.app-frame[data-route="live"]');
      const body = posts(ctx.backend)[0].json;
      assert(!("answer_language" in body), "a mock sent an answer language");
      eq(
        [body.language, body.auto_answer, body.mock],
        ["en", false, { interview_type: "negotiation", difficulty: "medium", duration_minutes: 20, persona: "recruiter", negotiation: { offer: "$120,000 base", target: "$135,000" } }],
        "mock body",
      );
      const last = JSON.parse(await page.evaluate(() => localStorage.getItem("velto.lastLaunch")));
      eq(last.systemAudio, false, "a mock hears the microphone only");
      clean(problems);
    });
  },

  async "the audio test: frames move the meters; a start mid-test stops the test's capture only"() {
    await withSetup(async (ctx) => {
      const { page, problems } = await openSetup(ctx);
      await page.getByRole("button", { name: "Test audio" }).click();
      await page.getByRole("button", { name: "Stop test" }).waitFor();
      const testId = (await callsOf(page, "start_capture"))[0].captureId;
      await fake(page, () => {
        const pcm = btoa(String.fromCharCode(...new Uint8Array(1600)));
        window.__VELTO_FAKE__.push("start_capture", { kind: "frame", channel: 0, pcm, rms: 0.1 }, { kind: "frame", channel: 1, pcm, rms: 0.01 });
      });
      await eventually(
        () => page.evaluate(() => document.querySelector('[role="meter"][aria-label="You level"]').getAttribute("aria-valuenow") === "67"),
        "the microphone meter",
      );
      eq(await page.getAttribute('[role="meter"][aria-label="Interviewer level"]', "aria-valuenow"), "33", "interviewer meter");
      await page.click(".setup-start-button");
      await page.waitForSelector('.app-frame[data-route="live"]');
      const stops = await callsOf(page, "stop_capture");
      eq(stops, [{ captureId: testId }], "stops");
      clean(problems);
    });
  },

  async "documents: the limit of 20, uploads by chooser and drop, the size limit, paste and delete"() {
    await withSetup(async (ctx) => {
      const docs = ctx.backend.state.data.documents;
      const base = docs[1];
      for (let i = 0; i < 19; i++) docs.push({ ...base, id: `d-note-${i}`, title: `Note ${i}`, kind: "notes", created_at: new Date(Date.now() - i * 1000).toISOString() });
      const { page, problems } = await openSetup(ctx);
      for (let i = 0; i < 18; i++) await page.check(`[aria-label="Use Note ${i}"]`);
      eq(await page.locator(".docs-counter").textContent(), "20 of 20 picked", "counter");
      await page.getByText("That's 20: untick one to use another.").waitFor();
      assert(await page.locator('[aria-label="Use Note 18"]').isDisabled(), "an unpicked tile is usable at 20");

      // A 21st document by the chooser: added, not picked.
      await page.selectOption("#docs-add-kind", "notes");
      await page.setInputFiles(".velto-dropzone-input", { name: "extra.md", mimeType: "text/markdown", buffer: Buffer.from("# Extra notes") });
      await page.waitForSelector('[aria-label="Use extra"]');
      assert(!(await page.locator('[aria-label="Use extra"]').isChecked()), "the 21st document was picked");
      const upload = ctx.backend.requests().filter((r) => r.method === "POST" && r.path === "/v1/documents").at(-1);
      eq(upload.form.map((f) => f.name + ":" + (f.filename ?? f.value)), ["file:extra.md", "kind:notes"], "upload form");

      // Sizes: one byte over is refused without a request; exactly 10 MiB goes out.
      const before = ctx.backend.requests().length;
      await page.setInputFiles(".velto-dropzone-input", { name: "big.pdf", mimeType: "application/pdf", buffer: Buffer.alloc(10_485_761) });
      await page.getByText("That file is over 10 MB.").waitFor();
      eq(ctx.backend.requests().length, before, "requests after a refused file");
      await page.uncheck('[aria-label="Use Note 0"]');
      // Dropped, at exactly the limit: uploaded and picked (a slot is free).
      await page.evaluate(() => {
        const dt = new DataTransfer();
        dt.items.add(new File([new Uint8Array(10_485_760)], "limit.pdf", { type: "application/pdf" }));
        const zone = document.querySelector(".velto-dropzone");
        for (const type of ["dragenter", "dragover", "drop"]) zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
      });
      await page.waitForSelector('[aria-label="Use limit"]:checked', { timeout: 15_000 });

      // Paste: 19 characters keep Save disabled.
      await page.getByRole("button", { name: "Paste text instead" }).click();
      await page.fill("#docs-paste-text", "  nineteen characters  ");
      assert(await page.getByRole("button", { name: "Save", exact: true }).isDisabled(), "Save usable at 19 characters");

      // Delete asks, then the document is gone and unpicked.
      await page.getByRole("button", { name: "Delete Resume" }).click();
      const dialog = page.getByRole("alertdialog", { name: "Delete “Resume”?" });
      await dialog.getByRole("button", { name: "Delete" }).click();
      await page.waitForSelector('[aria-label="Use Resume"]', { state: "detached" });
      assert(ctx.backend.requests().some((r) => r.method === "DELETE" && r.path === "/v1/documents/d-resume"), "no DELETE");
      eq(await page.locator(".docs-counter").textContent(), "19 of 20 picked", "counter after the delete");
      clean(problems);
    });
  },

  async "saved setups: an unknown stored id is forgotten; save, apply, update and delete with their bodies"() {
    await withSetup(async (ctx) => {
      const ws = ctx.backend.state.data.workspaces;
      ws.push({ ...ws[0], id: "w-mock", name: "Mock practice", session_type: "mock", language: "en", answer_language: null, document_ids: ["d-job", "d-deleted"] });
      const gone = await openSetup(ctx, { store: { "velto.workspaceId": "w-missing" } });
      await eventually(() => gone.page.evaluate(() => localStorage.getItem("velto.workspaceId") === null), "the unknown id removed");
      await gone.page.close();

      const { page, problems } = await openSetup(ctx, { store: { "velto.liveLanguage": "es" } });
      // A mock setup leaves the languages alone; its deleted document holds no slot.
      await page.selectOption("#answer-answer-language", "en");
      await page.selectOption("#workspace-select", "w-mock");
      await page.waitForSelector('[role="radio"][data-value="mock"][aria-checked="true"]');
      eq(await page.locator(".docs-counter").textContent(), "1 of 20 picked", "counter with a deleted document");
      eq(await page.evaluate(() => localStorage.getItem("velto.workspaceId")), "w-mock", "stored id");
      await page.click('[role="radio"][data-value="interview"]');
      eq([await page.inputValue("#answer-interview-language"), await page.inputValue("#answer-answer-language")], ["es", "en"], "languages after a mock setup");
      await page.selectOption("#workspace-select", "w-acme");
      await page.waitForSelector('[role="radio"][data-value="interview"][aria-checked="true"]');
      eq(await page.inputValue("#setup-role"), "Senior Security Engineer", "applied role");
      eq(await page.inputValue("#answer-interview-language"), "en", "applied language");
      eq(await page.evaluate(() => localStorage.getItem("velto.liveLanguage")), "es", "stored default language");
      const update = page.getByRole("button", { name: "Update “Acme — Senior Security Engineer”" });
      eq(await update.getAttribute("aria-disabled"), "true", "Update while unchanged");

      // Picking the same documents in another order is no change; a new role is.
      await page.uncheck('[aria-label="Use Resume"]');
      await page.check('[aria-label="Use Resume"]');
      eq(await update.getAttribute("aria-disabled"), "true", "Update after reordering");
      await page.fill("#setup-role", "Security Lead");
      await update.click();
      await page.getByText("Setup updated.").waitFor();
      const put = ctx.backend.requests().find((r) => r.method === "PUT");
      eq(put.json, {
        role: "Security Lead",
        session_type: "interview",
        language: "en",
        answer_language: null,
        length: "auto",
        style: "natural",
        auto_answer: true,
        notes: null,
        document_ids: ["d-job", "d-resume"],
        name: "Acme — Senior Security Engineer",
        company: "Acme",
      }, "update body");

      await page.getByRole("button", { name: "Save as new setup" }).click();
      await page.fill('[aria-label="Name of the new setup"]', "  Lead prep ");
      const gets = ctx.backend.requests().filter((r) => r.path === "/v1/workspaces" && r.method === "GET").length;
      await page.press('[aria-label="Name of the new setup"]', "Enter");
      await page.getByText("Saved.").waitFor();
      const created = posts(ctx.backend, "/v1/workspaces")[0].json;
      eq([created.name, created.role, created.language], ["Lead prep", "Security Lead", "en"], "create body");
      assert(ctx.backend.requests().filter((r) => r.path === "/v1/workspaces" && r.method === "GET").length > gets, "no reload after saving");
      const newId = await page.inputValue("#workspace-select");
      assert(newId && newId !== "w-acme", `selected ${newId}`);

      await page.getByRole("button", { name: "Delete", exact: true }).click();
      await page.getByText("Delete “Lead prep”? Documents and past sessions stay.").waitFor();
      await page.getByRole("button", { name: "Delete", exact: true }).click();
      await page.getByText("Setup deleted. Past sessions are kept.").waitFor();
      assert(ctx.backend.requests().some((r) => r.method === "DELETE" && r.path === `/v1/workspaces/${newId}`), "no DELETE");
      eq(await page.inputValue("#workspace-select"), "", "choice after the delete");
      eq(await page.evaluate(() => localStorage.getItem("velto.workspaceId")), null, "stored id after the delete");
      clean(problems);
    });
  },

  async "saved setups on entry: a failed list keeps the stored setup for the next visit; a setup chosen while the documents load holds"() {
    await withSetup(async (ctx) => {
      // The list fails: the stored id stays and nothing is applied; the next visit applies it.
      ctx.backend.fault({ method: "GET", path: "/v1/workspaces", status: 500, body: { detail: "Setups are resting." }, times: null });
      const failed = await openSetup(ctx, { store: { "velto.workspaceId": "w-acme" } });
      let page = failed.page;
      await eventually(() => ctx.backend.requests().some((r) => r.path === "/v1/workspaces"), "the list was asked for");
      await sleep(300);
      eq(await page.evaluate(() => localStorage.getItem("velto.workspaceId")), "w-acme", "stored id after a failed list");
      eq(await page.inputValue("#setup-role"), "", "role with no list");
      ctx.backend.clearFaults();
      await page.locator(".sidebar-item", { hasText: "Home" }).click();
      await page.waitForSelector('.app-frame[data-route="home"]');
      await startFromHome(page);
      await settled(page);
      await eventually(async () => (await page.inputValue("#setup-role")) === "Senior Security Engineer", "the stored setup applied on the next visit");
      eq(await page.inputValue("#workspace-select"), "w-acme", "picker on the next visit");
      clean(failed.problems, /500/);
      await page.close();

      // Documents slow to arrive: the setup the user picks meanwhile keeps its type, role and documents.
      ctx.backend.state.data.workspaces.push({
        ...ctx.backend.state.data.workspaces[0],
        id: "w-platform",
        name: "Platform lead",
        company: "Globex",
        role: "Platform lead",
        session_type: "meeting",
        document_ids: ["d-job"],
      });
      ctx.backend.fault({ method: "GET", path: "/v1/documents", delayMs: 1500 });
      const slow = await openSetup(ctx, { store: { "velto.workspaceId": "w-acme" }, ready: false });
      page = slow.page;
      await page.waitForSelector('#workspace-select option[value="w-platform"]', { state: "attached" });
      assert((await page.locator(".docs-list").count()) === 0, "the documents arrived before the choice");
      await page.selectOption("#workspace-select", "w-platform");
      await settled(page);
      await sleep(500);
      eq(await page.inputValue("#workspace-select"), "w-platform", "picker");
      eq(await page.inputValue("#setup-role"), "Platform lead", "role");
      await page.waitForSelector('[role="radio"][data-value="meeting"][aria-checked="true"]');
      eq(await page.locator(".docs-counter").textContent(), "1 of 20 picked", "picks");
      assert(await page.locator('[aria-label="Use Job description"]').isChecked(), "the setup's document is not picked");
      eq(await page.getByRole("button", { name: "Update “Platform lead”" }).getAttribute("aria-disabled"), "true", "Update with the setup's own choices");
      eq(await page.evaluate(() => localStorage.getItem("velto.workspaceId")), "w-platform", "stored id");
      clean(slow.problems);
    });
  },

  async "a session is filed under a saved setup only when the picker shows it chosen"() {
    await withSetup(async (ctx) => {
      const fromPrepare = (p) => p.locator(".home-upcoming-item", { hasText: "Acme" }).click();
      for (const [what, storedId, opts, sent] of [
        ["the stored setup, listed", "w-acme", {}, "w-acme"],
        ["after a failed list", "w-acme", { failList: true }, undefined],
        ["from Prepare, with a stored setup that no longer exists", "w-missing", { from: fromPrepare }, undefined],
      ]) {
        ctx.backend.reset();
        if (opts.failList) ctx.backend.fault({ method: "GET", path: "/v1/workspaces", status: 500, body: { detail: "Setups are resting." }, times: null });
        const { page, problems } = await openSetup(ctx, { store: { "velto.workspaceId": storedId }, ...(opts.from ? { from: opts.from } : {}) });
        await eventually(() => ctx.backend.requests().some((r) => r.path === "/v1/workspaces"), `${what}: the list was asked for`);
        if (opts.from) await page.getByText(/^Loaded:/).waitFor();
        await sleep(300);
        eq(await page.inputValue("#workspace-select"), sent ?? "", `${what}: the picker`);
        await page.click(".setup-start-button");
        await page.waitForSelector('.app-frame[data-route="live"]');
        const body = posts(ctx.backend)[0].json;
        eq(body.workspace_id, sent, `${what}: workspace_id`);
        clean(problems, /500/);
        await page.close();
      }
    });
  },

  async "tracker import: Use fills the role and picks; the session carries the tracker fields"() {
    await withSetup(async (ctx) => {
      const { page, problems } = await openSetup(ctx);
      const entries = await page.$$eval(".tracker-entry-title", (els) => els.map((e) => e.textContent));
      eq(entries, ["Acme · Senior Security Engineer", "Globex · Application Security Lead"], "entries");
      await page.getByRole("button", { name: /Acme · Senior Security Engineer/ }).click();
      await page.getByText("Loaded: The job post and your resume “Resume for Acme”.").waitFor();
      eq(await page.inputValue("#setup-role"), "Senior Security Engineer", "role from the context");
      await page.getByRole("button", { name: "Don't use this interview" }).click();
      eq(await page.inputValue("#setup-role"), "Senior Security Engineer", "role kept");
      await page.getByRole("button", { name: /Acme · Senior Security Engineer/ }).click();
      await page.getByText(/^Loaded:/).waitFor();
      await page.click(".setup-start-button");
      await page.waitForSelector('.app-frame[data-route="live"]');
      const body = posts(ctx.backend)[0].json;
      eq(
        [body.title, body.application_id, body.interview_round_id, body.interview_round_revision, body.company, body.tech_stack, body.document_ids],
        ["Interview · Senior Security Engineer", "t-acme", "round-2", 1, "Acme", ["Go", "Kubernetes"], ["d-resume", "d-job"]],
        "tracker fields",
      );
      const contexts = ctx.backend.requests().filter((r) => r.path.endsWith("/session-context"));
      assert(contexts.length === 2 && /^\?tz_offset=-?\d+$/.test(contexts[0].query), JSON.stringify(contexts.map((c) => c.query)));
      clean(problems);
    });
  },

  async "an interview prepared from Home is loaded once; its documents replace the default picks"() {
    await withSetup(async (ctx) => {
      ctx.backend.state.data.documents.push({ ...ctx.backend.state.data.documents[0], id: "d-resume-2", title: "Old resume" });
      const { page, problems } = await openSetup(ctx, {
        store: { "velto.workspaceId": "w-acme" },
        from: (p) => p.locator(".home-upcoming-item", { hasText: "Acme" }).click(),
      });
      await page.getByText(/^Loaded:/).waitFor();
      await sleep(500);
      eq(ctx.backend.requests().filter((r) => r.path.endsWith("/session-context")).length, 1, "context requests");
      eq(await page.inputValue("#setup-role"), "Senior Security Engineer", "role");
      eq(await page.locator(".docs-counter").textContent(), "2 of 20 picked", "picks");
      assert(!(await page.locator('[aria-label="Use Old resume"]').isChecked()), "a default pick survived the import");
      // With an interview given, the stored saved setup stays chosen but is not applied over it.
      eq(await page.inputValue("#workspace-select"), "w-acme", "the stored setup");
      await page.getByRole("button", { name: "Don't use this interview" }).click();
      eq(await page.inputValue("#setup-role"), "Senior Security Engineer", "role kept");
      eq(await page.locator(".docs-counter").textContent(), "2 of 20 picked", "picks kept");
      clean(problems);
    });
  },

  async "the footer keeps its height while the minutes line loads: Start stays where it was aimed"() {
    await withSetup(async (ctx) => {
      for (const [size, viewport] of [
        ["compact", COMPACT],
        ["expanded", EXPANDED],
      ]) {
        for (const theme of ["light", "dark"]) {
          // Home asks too: every entitlements reply waits until the footer has been measured.
          ctx.backend.fault({ method: "GET", path: "/v1/entitlements", untilCleared: true, times: null });
          const { page, problems } = await openSetup(ctx, { viewport, theme });
          const start = page.locator(".setup-start-button");
          const before = await start.boundingBox();
          assert((await page.locator(".setup-minutes:not(.is-holding)").count()) === 0, `${size} ${theme}: the minutes line came before the footer was measured`);
          await screenshot(page, `setup-footer-${size}-${theme}-loading`);
          ctx.backend.clearFaults();
          await page.waitForSelector(".setup-minutes:not(.is-holding)", { timeout: 10_000 });
          const after = await start.boundingBox();
          // Within a pixel: the screen's entry motion may still move it by a fraction.
          const moved = Math.max(Math.abs(after.x - before.x), Math.abs(after.y - before.y), Math.abs(after.height - before.height));
          assert(moved < 1, `${size} ${theme}: Start moved when the minutes line came: ${JSON.stringify([before, after])}`);
          await screenshot(page, `setup-footer-${size}-${theme}-minutes`);
          clean(problems);
          await page.close();
        }
      }
    });
  },

  async "pictures at both sizes, light and dark, within the window"() {
    await withSetup(async (ctx) => {
      for (const [size, viewport] of [
        ["compact", COMPACT],
        ["expanded", EXPANDED],
      ]) {
        for (const theme of ["light", "dark"]) {
          const { page, problems } = await openSetup(ctx, { viewport, theme, shell: { apps: [ZOOM, FIREFOX] } });
          await screenshot(page, `setup-${size}-${theme}`);
          if (size === "expanded") {
            // A step chosen in the side navigation scrolls into view, takes the focus and is marked.
            await page.click('.setup-nav-step:has-text("Documents")');
            await page.waitForSelector('.setup-nav-step[aria-current="step"]:has-text("Documents")');
            assert(await page.evaluate(() => !!document.activeElement?.closest("#step-context")), "the focus is not in the documents step");
          }
          for (const step of ["listen", "context", "answers"]) {
            await page.evaluate((id) => document.getElementById(`step-${id}`).scrollIntoView({ block: "start" }), step);
            await noOverflow(page, `${size} ${theme} ${step}`);
            await screenshot(page, `setup-${size}-${theme}-${step}`);
          }
          clean(problems);
          await page.close();
        }
      }
    });
  },
};

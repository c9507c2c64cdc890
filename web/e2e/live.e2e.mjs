// The live screen in Chromium under the program's policy, with the fake shell and the stand-in backend's
// live socket scripted per test: connection states, streaming, pinning, key points, re-asking, copy,
// the refused-connection banner, leaving the screen, the activity glyph, and screenshots.
import { CODE_ANSWER, DESIGN_ANSWER } from "../../test/fake-backend/live-demo.mjs";
import { liveState, scriptLive } from "../../test/fake-backend/live.mjs";
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { addFakeShell } from "./fake-shell.mjs";
import { assert, eventually, launchBrowser, screenshot, watchPage } from "./harness.mjs";
import { startGalleryServer } from "./gallery/serve.mjs";

export const COMPACT = { width: 380, height: 520 };
export const EXPANDED = { width: 920, height: 680 };
export const started = [{ waitFor: "session.start" }, { send: "session.started", data: { state: "listening" } }];
const TICKET = "^/v1/sessions/[^/]+/live-ticket$";

// One answer streamed in `steps` growing chunks, then completed.
export function answerSteps(id, questionId, payload, { steps = 5, stepMs = 200, size = "medium" } = {}) {
  const words = payload.direct_answer.split(" ");
  const out = [{ send: "answer.started", data: { answer_id: id, question_id: questionId, source: "auto", size } }];
  for (let i = 1; i <= steps; i++) {
    const partial = { ...payload, direct_answer: words.slice(0, Math.ceil((words.length * i) / steps)).join(" ") };
    out.push({ wait: stepMs }, { send: "answer.chunk", data: { answer_id: id, partial } });
  }
  out.push({ wait: stepMs }, { send: "answer.completed", data: { answer_id: id, answer: payload } });
  return out;
}
export const question = (id, text, type = "technical") => ({
  send: "question.detected",
  data: { question_id: id, turn_id: null, text, type, confidence: 0.9, is_follow_up: false, source: "transcript" },
});

async function createSession(backend, token, title = "Interview · Staff Engineer", extra = {}) {
  const r = await fetch(`${backend.url}/v1/sessions`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ title, type: "interview", language: "en", length: "auto", style: "natural", auto_answer: true, document_ids: [], ...extra }),
  });
  return (await r.json()).id;
}

// `session` adds fields to the created session (e.g. a mock type); `query` to the page's address.
export async function withLive(scripts, fn, { view = COMPACT, theme = "light", mode, settings = {}, permissions = [], faults = [], console: expected, init, scenario = "demo", session, query = "", browserArgs } = {}) {
  const [backend, page0] = await Promise.all([startFakeBackend({ port: 0, scenario }), startGalleryServer()]);
  const browser = await launchBrowser(browserArgs);
  try {
    const token = backend.signIn();
    const id = await createSession(backend, token, session?.title, session);
    scriptLive(backend.state, id, ...scripts);
    for (const f of faults) backend.fault(f);
    const context = await browser.newContext({ viewport: view });
    if (permissions.length) await context.grantPermissions(permissions, { origin: page0.url });
    const page = await context.newPage();
    const problems = watchPage(page);
    await addFakeShell(page);
    // `init`: a function run before the page, or [function, its argument].
    if (init) await page.addInitScript(...[init].flat());
    const stored = { "velto.apiUrl": backend.url, "velto.theme": theme, ...(mode ? { "velto.desktop.panelMode": mode } : {}), ...settings };
    await page.addInitScript((v) => {
      for (const [k, val] of Object.entries(v)) localStorage.setItem(k, val);
    }, stored);
    await page.goto(`${page0.url}/live.html?session=${id}&token=${encodeURIComponent(token)}${query}`, { waitUntil: "load" });
    const live = liveState(backend.state);
    await fn({ page, backend, id, live, problems, conn: (i) => live.connections.filter((c) => c.sessionId === id)[i] });
    const unexpected = problems.filter((p) => !expected?.test(p));
    assert(unexpected.length === 0, `console: ${unexpected.join(" | ")}`);
  } finally {
    await browser.close();
    await page0.stop();
    await backend.stop();
  }
}

const pill = (page) => page.locator(".live-pill-label").textContent();
async function waitPill(page, label, timeout = 5000) {
  await page.waitForFunction((l) => document.querySelector(".live-pill-label")?.textContent === l, label, { timeout });
}
const lead = (page) => page.locator(".answer-lead").textContent();
const sentTypes = (conn) => conn.texts.map((m) => m.type);

export const tests = {
  async "connecting → listening; a dropped connection reconnects with the answer kept; 4009 shows the ended view"() {
    const first = [...started, question("q1", DESIGN_ANSWER.question), ...answerSteps("a1", "q1", DESIGN_ANSWER, { steps: 2 }), { wait: 600 }, { drop: true }];
    const second = [...started, { wait: 1200 }, { close: 4009, reason: "ended elsewhere" }];
    await withLive([first, second], async ({ page, backend, conn }) => {
      // A slow ticket holds "Connecting…" on screen until the socket opens.
      await waitPill(page, "Connecting…");
      await waitPill(page, "Listening");
      await page.waitForFunction(() => !document.querySelector(".answer-card.is-streaming") && document.querySelector(".answer-lead"));
      const before = await page.locator(".answer-body").textContent();
      backend.fault({ method: "POST", path: TICKET, delayMs: 600 });
      await waitPill(page, "Reconnecting…");
      assert((await page.locator(".answer-body").textContent()) === before, "the answer changed while reconnecting");
      await waitPill(page, "Listening");
      assert((await page.locator(".answer-body").textContent()) === before, "the answer was lost after reconnecting");
      assert(conn(1) && sentTypes(conn(1))[0] === "session.start", "the second connection did not start the session");
      await page.getByRole("heading", { name: "This session was ended elsewhere" }).waitFor({ timeout: 5000 });
      await page.getByRole("button", { name: "View review" }).click();
      assert((await page.evaluate(() => window.__liveExits)).join() === "review", "View review did not open the review");
    }, { faults: [{ method: "POST", path: TICKET, delayMs: 600 }] });
  },

  async "a streamed answer grows chunk by chunk, only new text fades in, and a pinned answer stays"() {
    const script = [
      ...started,
      question("q1", DESIGN_ANSWER.question, "system_design"),
      ...answerSteps("a1", "q1", DESIGN_ANSWER, { steps: 6, stepMs: 300 }),
      { waitFor: "answer.pin" },
      question("q2", "What about caching?"),
      ...answerSteps("a2", "q2", { ...DESIGN_ANSWER, direct_answer: "Cache the hot keys close to the gateway." }, { steps: 2, stepMs: 100 }),
      { wait: 60_000 },
    ];
    await withLive([script], async ({ page, conn }) => {
      const seen = new Set();
      let chunkSpans = 0;
      const deadline = Date.now() + 8000;
      while (Date.now() < deadline) {
        const state = await page.evaluate(() => ({
          text: document.querySelector(".answer-direct")?.textContent ?? "",
          // The most fading spans in one paragraph: each text piece keeps at most five besides its settled text.
          spans: Math.max(0, ...[...document.querySelectorAll(".answer-direct p")].map((p) => p.querySelectorAll(".stream-chunk").length)),
          streaming: !!document.querySelector(".answer-card.is-streaming"),
          done: !!document.querySelector(".answer-card:not(.is-streaming) .answer-direct"),
        }));
        if (state.text) seen.add(state.text);
        if (state.streaming) chunkSpans = Math.max(chunkSpans, state.spans);
        if (state.done) break;
        await page.waitForTimeout(40);
      }
      const lengths = [...seen].map((t) => t.length).sort((a, b) => a - b);
      assert(lengths.length >= 4, `the answer did not arrive in chunks: ${lengths}`);
      assert(chunkSpans >= 1 && chunkSpans <= 5, `stream chunks in a paragraph while streaming: ${chunkSpans}`);
      assert((await page.locator(".answer-direct .stream-chunk").count()) === 0, "chunk spans after completion");
      const pinnedText = await lead(page);
      await page.getByRole("button", { name: "Pin" }).click();
      await page.getByRole("button", { name: "Pinned" }).waitFor();
      await page.waitForFunction(() => document.querySelector(".question-text")?.textContent?.includes("caching") === false);
      await page.waitForTimeout(800);
      assert((await lead(page)) === pinnedText, "the pinned answer was replaced");
      const pin = conn(0).texts.find((m) => m.type === "answer.pin");
      assert(pin && pin.data.answer_id === "a1" && pin.data.pinned === true, `answer.pin: ${JSON.stringify(pin)}`);
      await page.getByRole("button", { name: "Pinned" }).click();
      await page.waitForFunction(() => document.querySelector(".answer-lead")?.textContent?.startsWith("Cache the hot keys"));
      await page.getByRole("navigation", { name: "Answer history" }).getByText("2 of 2").waitFor();
    });
  },

  async "key points tick as the candidate says them, and by hand"() {
    const say = (id, text) => ({ send: "transcript.final", data: { turn_id: id, speaker: "candidate", text, start_ms: 1000, end_ms: 3000 } });
    const script = [
      ...started,
      question("q1", DESIGN_ANSWER.question),
      ...answerSteps("a1", "q1", DESIGN_ANSWER, { steps: 1, stepMs: 50 }),
      { wait: 500 },
      say("c1", "I'd keep a token bucket for every API key."),
      { wait: 500 },
      say("c2", "The shared counter sits in Redis."),
      { wait: 60_000 },
    ];
    await withLive([script], async ({ page }) => {
      const state = () =>
        page.evaluate(() => [...document.querySelectorAll(".key-point")].map((b) => b.getAttribute("aria-pressed") === "true"));
      await page.waitForFunction(() => document.querySelectorAll(".key-point").length === 4);
      assert(JSON.stringify(await state()) === "[false,false,false,false]", `before: ${await state()}`);
      await page.waitForFunction(() => document.querySelectorAll('.key-point[aria-pressed="true"]').length === 2, null, { timeout: 5000 });
      assert(JSON.stringify(await state()) === "[true,true,false,false]", `after: ${await state()}`);
      assert((await page.locator(".key-point.is-next").textContent()).includes("Atomic check"), "the next point");
      await page.getByRole("button", { name: "Answer 429 with Retry-After" }).click();
      assert(JSON.stringify(await state()) === "[true,true,false,true]", `by hand: ${await state()}`);
    });
  },

  async "Shorter changes the length then asks again; Copy writes the answer to the clipboard"() {
    const script = [
      { waitFor: "session.start" },
      { send: "session.started", data: { state: "listening", settings: { length: "detailed" } } },
      question("q1", DESIGN_ANSWER.question),
      ...answerSteps("a1", "q1", DESIGN_ANSWER, { steps: 1, stepMs: 50 }),
      { waitFor: "answer.request" },
      question("q2", DESIGN_ANSWER.question),
      ...answerSteps("a2", "q2", { ...DESIGN_ANSWER, direct_answer: "A token bucket per key, in Redis." }, { steps: 1, stepMs: 50 }),
      { wait: 60_000 },
    ];
    await withLive(
      [script],
      async ({ page, conn }) => {
        await page.getByRole("button", { name: "Copy" }).click();
        await page.getByRole("button", { name: "Copied" }).waitFor();
        const copied = await page.evaluate(() => navigator.clipboard.readText());
        assert(copied.startsWith("I'd put a token bucket") && copied.includes("\n- Token bucket per API key"), `clipboard: ${copied}`);
        await page.getByRole("button", { name: "Shorter" }).click();
        await page.waitForFunction(() => document.querySelectorAll(".answer-history").length === 1, null, { timeout: 5000 });
        const sent = conn(0).texts.filter((m) => m.type === "settings.update" || m.type === "answer.request");
        assert(
          JSON.stringify(sent.map((m) => [m.type, m.data])) ===
            JSON.stringify([
              ["settings.update", { length: "standard" }],
              ["answer.request", { question_text: DESIGN_ANSWER.question }],
            ]),
          `sent: ${JSON.stringify(sent)}`,
        );
      },
      { view: EXPANDED, mode: "expanded", permissions: ["clipboard-read", "clipboard-write"] },
    );
  },

  async "a refused connection: End it and use this one ends the other session, then reconnects"() {
    await withLive([[...started, { wait: 60_000 }]], async ({ page, backend, conn }) => {
      await page.getByRole("button", { name: "End it and use this one" }).waitFor({ timeout: 5000 });
      assert((await pill(page)) === "Disconnected", `pill: ${await pill(page)}`);
      await page.getByRole("button", { name: "End it and use this one" }).click();
      await waitPill(page, "Listening");
      const posts = backend.requests().filter((r) => r.method === "POST").map((r) => r.path);
      const end = posts.indexOf("/v1/sessions/s-demo-1/end");
      assert(end !== -1 && posts.slice(end + 1).some((p) => p.endsWith("/live-ticket")), `requests: ${posts}`);
      assert(conn(0) && sentTypes(conn(0))[0] === "session.start", "no connection after the reconnect");
      // Audio reached the server while the session ran.
      await eventually(() => conn(0).binaries.some((b) => b.length === 1601 && b[0] === 0), "microphone frames at the server");
      // Leaving the screen closes the socket as the client and stops the capture it started.
      await page.evaluate(() => window.__liveUnmount());
      await new Promise((r) => setTimeout(r, 300));
      assert(JSON.stringify(conn(0).closed) === JSON.stringify({ code: 1000, reason: "client closed", by: "client" }), `closed: ${JSON.stringify(conn(0).closed)}`);
      const [started, stopped] = await page.evaluate(() => [
        window.__VELTO_FAKE__.callsOf("start_capture").at(-1)?.captureId,
        window.__VELTO_FAKE__.callsOf("stop_capture").at(-1)?.captureId,
      ]);
      assert(typeof started === "number" && stopped === started, `start_capture ${started}, stop_capture ${stopped}`);
    }, {
      // The refusal itself is logged by the browser as a failed load.
      console: /status of 409/,
      faults: [
        {
          method: "POST",
          path: TICKET,
          status: 409,
          body: { detail: { code: "live_session_active", message: "Another live session is running.", session_id: "s-demo-1" } },
        },
      ],
    });
  },

  async "screenshots: a long answer and a code answer, compact and expanded, light and dark"() {
    const candidate = { send: "transcript.final", data: { turn_id: "c1", speaker: "candidate", text: "A token bucket per API key, kept in Redis.", start_ms: 1, end_ms: 2 } };
    const script = [
      ...started,
      { send: "usage.status", data: { minutes_remaining: 42, limit_reached: false } },
      question("q1", DESIGN_ANSWER.question, "system_design"),
      { send: "answer.started", data: { answer_id: "a1", question_id: "q1", source: "auto", size: "long" } },
      { send: "answer.completed", data: { answer_id: "a1", answer: DESIGN_ANSWER } },
      candidate,
      { waitFor: "answer.request" },
      question("q2", "Can you write a function that merges overlapping intervals?", "coding"),
      { send: "answer.started", data: { answer_id: "a2", question_id: "q2", source: "auto", size: "medium" } },
      { send: "answer.completed", data: { answer_id: "a2", answer: CODE_ANSWER } },
      { wait: 60_000 },
    ];
    for (const [name, view, mode] of [
      ["compact", COMPACT, "compact"],
      ["expanded", EXPANDED, "expanded"],
    ]) {
      for (const theme of ["light", "dark"]) {
        await withLive(
          [script],
          async ({ page }) => {
            await page.waitForFunction(() => document.querySelectorAll('.key-point[aria-pressed="true"]').length === 2);
            await page.waitForTimeout(300);
            await checkLayout(page, view);
            await screenshot(page, `live-${name}-long-${theme}`);
            await page.evaluate(() => window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: "answer" })));
            await page.locator(".code-block").waitFor();
            await page.evaluate(() => document.querySelector(".code-block")?.scrollIntoView({ block: "center" }));
            await page.waitForTimeout(300);
            await checkLayout(page, view);
            await screenshot(page, `live-${name}-code-${theme}`);
          },
          { view, mode, theme },
        );
      }
    }
  },

  async "activity glyph: one frame per state under reduced motion; full motion stops off screen; a theme flip repaints inverted"() {
    const page0 = await startGalleryServer();
    const browser = await launchBrowser();
    try {
      const count = async (page) => page.evaluate(() => window.__paints.slice());
      const open = async (motion, reduced) => {
        const page = await browser.newPage({ viewport: { width: 500, height: 300 }, reducedMotion: reduced ? "reduce" : "no-preference" });
        await page.addInitScript(() => {
          // Per canvas: the number of paints (each paint clears first) and the greys of its last paint.
          const canvases = [];
          window.__paints = [];
          window.__greys = [];
          const proto = CanvasRenderingContext2D.prototype;
          const clear = proto.clearRect;
          proto.clearRect = function (...a) {
            let i = canvases.indexOf(this.canvas);
            if (i === -1) i = canvases.push(this.canvas) - 1;
            window.__paints[i] = (window.__paints[i] ?? 0) + 1;
            window.__greys[i] = [];
            return clear.apply(this, a);
          };
          const fill = proto.fill;
          proto.fill = function (...a) {
            const i = canvases.indexOf(this.canvas);
            const m = /rgba?\((\d+)/.exec(String(this.fillStyle)) ?? /^#([0-9a-f]{2})/i.exec(String(this.fillStyle));
            if (m) window.__greys[i].push(m[0].startsWith("#") ? parseInt(m[1], 16) : Number(m[1]));
            return fill.apply(this, a);
          };
        });
        await page.goto(`${page0.url}/glyph.html?motion=${motion}`, { waitUntil: "load" });
        await page.waitForTimeout(400);
        return page;
      };

      const still = await open("full", true);
      const paints = await count(still);
      assert(paints.length === 10 && paints.every((n) => n === 1), `reduced motion paints: ${paints}`);
      // A theme flip on an ancestor repaints with the shade inverted.
      const mean = (a) => a.reduce((x, y) => x + y, 0) / a.length;
      const light = await still.evaluate(() => window.__greys[0].slice());
      await still.evaluate(() => document.getElementById("themed").classList.replace("light", "dark"));
      await still.waitForTimeout(200);
      const dark = await still.evaluate(() => window.__greys[0].slice());
      assert((await count(still))[0] === 2, "the theme flip did not repaint");
      assert(Math.abs(mean(dark) - (255 - mean(light))) < 2, `shades ${mean(light)} → ${mean(dark)}`);
      await still.close();

      const moving = await open("full", false);
      const a = await count(moving);
      await moving.waitForTimeout(600);
      const b = await count(moving);
      assert(b[0] > a[0] + 1, `the glyph is not animating: ${a[0]} → ${b[0]}`);
      await moving.evaluate(() => (document.getElementById("scroller").scrollTop = 1000));
      await moving.waitForTimeout(200);
      const c = await count(moving);
      await moving.waitForTimeout(600);
      const d = await count(moving);
      assert(d[0] === c[0], `still painting off screen: ${c[0]} → ${d[0]}`);
      assert(d[5] > c[5], "the glyphs on screen stopped too");
      await moving.close();

      const gentle = await open("reduced", false);
      assert((await count(gentle)).every((n) => n === 1), "motion 'reduced' kept painting");
      await gentle.close();
    } finally {
      await browser.close();
      await page0.stop();
    }
  },
};

// Nothing sticks out of the window and no text runs out of its box sideways.
export async function checkLayout(page, view) {
  const bad = await page.evaluate(({ width }) => {
    const out = [];
    for (const el of document.querySelectorAll(".live-screen *")) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || getComputedStyle(el).position === "fixed") continue;
      if (el.closest(".code-block-body, .answer-diff-body, .sr-only")) continue;
      if (r.right > width + 1) out.push(`${el.className || el.tagName} right ${Math.round(r.right)}`);
    }
    return out.slice(0, 5);
  }, view);
  assert(bad.length === 0, `overflowing: ${bad.join(", ")}`);
}

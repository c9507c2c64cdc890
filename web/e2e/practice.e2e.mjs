// Practice sessions in Chromium under the program's policy, against the stand-in's scripted socket:
// the practice panel through a whole round (voice muted, so every line reports at once), the video
// room with Chromium's fake camera, the natural voice playing MP3 clips made here with lame from the
// stand-in's voice endpoint (and falling back to a fake system voice on a 401), and the turn chime's
// two notes in an offline render.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { wav } from "../../test/fake-backend/live-mock.mjs";
import { assert, eventually, screenshot } from "./harness.mjs";
import { COMPACT, EXPANDED, started, withLive } from "./live.e2e.mjs";

const MOCK = { type: "mock", title: "Mock interview · Product Manager" };
const MUTED = { "velto.interviewerMuted": "1" };
const FAKE_CAMERA = ["--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream", "--autoplay-policy=no-user-gesture-required"];
const SPEAK = "/v1/voice/speak";

const mockQuestion = (id, index, total, text, extra = {}) => ({
  send: "mock.question",
  data: { question_id: id, text, index, total, question_type: "behavioral", is_follow_up: false, ...extra },
});
const sent = (conn, type) => (conn?.texts ?? []).filter((m) => m.type === type);
const button = (page, name) => page.getByRole("button", { name, exact: true });

// A tone after 300 ms of silence, as MP3, made with lame.
function mp3Fixture(seconds = 1.2) {
  const dir = mkdtempSync(join(tmpdir(), "velto-mp3-"));
  try {
    const rate = 24000;
    const silent = Math.round(rate * 0.3);
    const tone = wav(rate, Math.round(rate * seconds), (i) => (i < silent ? 0 : 0.4 * Math.sin((2 * Math.PI * 330 * i) / rate)));
    writeFileSync(join(dir, "in.wav"), tone);
    execFileSync("lame", ["--quiet", "-b", "64", join(dir, "in.wav"), join(dir, "out.mp3")]);
    return readFileSync(join(dir, "out.mp3"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A system voice for headless Chromium (it has none): records what it is asked to say and counts the
// cancels. It says each line at once, or (`endless`) speaks until it is cancelled.
function fakeSpeech(endless = false) {
  const voice = { name: "Test Voice", lang: "en-US", default: true, localService: true, voiceURI: "test" };
  window.__spoken = [];
  window.__cancels = 0;
  let current = null;
  const synth = {
    speaking: false,
    pending: false,
    paused: false,
    getVoices: () => [voice],
    speak(u) {
      window.__spoken.push(u.text);
      current = u;
      setTimeout(() => {
        if (endless && current !== u) return;
        u.onstart?.({});
        if (!endless) setTimeout(() => u.onend?.({}), 50);
      }, 10);
    },
    cancel() {
      window.__cancels += 1;
      if (!endless) return;
      const u = current;
      current = null;
      if (u) setTimeout(() => u.onerror?.({ error: "canceled" }), 0);
    },
    pause() {},
    resume() {},
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(window, "speechSynthesis", { configurable: true, value: synth });
  // The page's own utterance takes only the page's own voices.
  window.SpeechSynthesisUtterance = class {
    constructor(text) {
      this.text = text;
    }
  };
}

export const tests = {
  async "a mock round: lines report spoken, one mock.next per question, the typed answer, the summary (compact light, expanded dark)"() {
    for (const [view, theme, mode] of [
      [COMPACT, "light", undefined],
      [EXPANDED, "dark", "expanded"],
    ]) {
      const script = [
        ...started,
        { send: "mock.say", data: { say_id: "hello", text: "Hi, thanks for joining today.", kind: "smalltalk" } },
        { wait: 300 },
        mockQuestion("q1", 1, 2, "Tell me about a time you disagreed with a teammate and how you resolved it."),
        { waitFor: "mock.next", timeoutMs: 20_000 },
        { send: "mock.thinking" },
        { wait: 400 },
        { send: "audio.mic_status", data: { state: "error", detail: "device lost" } },
        mockQuestion("q2", 2, 2, "What did you learn from it?", { is_follow_up: true, question_type: "follow_up" }),
        { waitFor: "mock.answer", timeoutMs: 20_000 },
        { wait: 1500 },
        { send: "mock.completed", data: { answered: 2, questions: 2, follow_ups: 1 } },
        { wait: 60_000 },
      ];
      await withLive(
        [script],
        async ({ page, conn }) => {
          await page.getByText("Question 1 of 2").waitFor({ timeout: 10_000 });
          // Muted: each line still reports started and finished, in order.
          await eventually(() => sent(conn(0), "mock.voice").length >= 4, "four voice events");
          const events = sent(conn(0), "mock.voice").map((m) => `${m.data.event}:${m.data.line_id}`);
          assert(events.slice(0, 4).join() === "started:hello,finished:hello,started:q1,finished:q1", `voice events ${events}`);
          await page.getByText("Stuck? Show a structure").click();
          await page.getByText("STAR", { exact: true }).waitFor();
          await screenshot(page, `practice-panel-${mode ?? "compact"}-${theme}`);

          // "I'm done" pressed twice and the answer key: one mock.next.
          const done = button(page, "I'm done — next question");
          await done.click();
          await done.click({ force: true }).catch(() => {});
          await page.keyboard.press("Control+Enter");
          await page.getByText("Question 2 of 2").waitFor({ timeout: 10_000 });
          assert(sent(conn(0), "mock.next").length === 1, `mock.next sent ${sent(conn(0), "mock.next").length} times for one question`);

          // The microphone failed: the typed answer opened by itself, with its alert.
          await page.getByRole("alert").filter({ hasText: "can't hear your microphone" }).waitFor();
          await page.getByText("Follow-up", { exact: true }).waitFor();
          await page.locator("#typed-answer").fill("  I learnt to write the risks down first.  ");
          await page.locator("#typed-answer").press("Control+Enter");
          await eventually(() => sent(conn(0), "mock.answer").length === 1, "mock.answer");
          assert(sent(conn(0), "mock.answer")[0].data.text === "I learnt to write the risks down first.", "the typed answer was not trimmed");
          assert(sent(conn(0), "mock.next").length === 1, "the typed answer's Ctrl+Enter also sent mock.next");
          await button(page, "Sent").waitFor();
          if (theme === "dark") await screenshot(page, `practice-typed-${mode}-${theme}`);
          await button(page, "I'm done — next question").click();

          await page.getByText("That's the end of the interview.").waitFor({ timeout: 10_000 });
          await page.getByText("2 of 2 answered · 1 follow-up").waitFor();
          assert(sent(conn(0), "mock.next").length === 2, `mock.next sent ${sent(conn(0), "mock.next").length} times for two questions`);
          await screenshot(page, `practice-summary-${mode ?? "compact"}-${theme}`);
        },
        { view, theme, mode, settings: MUTED, session: MOCK, query: "&type=mock" },
      );
    }
  },

  async "video room: the fake camera previews, turning it off ends every track, one mock.next per I'm done (four sizes)"() {
    const script = [
      ...started,
      mockQuestion("q1", 1, 4, "Walk me through a project you are proud of."),
      { waitFor: "mock.next", timeoutMs: 30_000 },
      { send: "mock.thinking" },
      { wait: 1500 },
      mockQuestion("q2", 2, 4, "What would you do differently?"),
      { wait: 60_000 },
    ];
    // Every stream the page gets, to see its tracks end.
    const recordStreams = () => {
      window.__streams = [];
      const get = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      navigator.mediaDevices.getUserMedia = async (c) => {
        const s = await get(c);
        window.__streams.push(s);
        return s;
      };
    };
    for (const [view, theme, first] of [
      [EXPANDED, "light", true],
      [COMPACT, "dark", false],
      [{ width: 1100, height: 720 }, "dark", false],
      [EXPANDED, "dark", false],
    ]) {
      await withLive(
        [script],
        async ({ page, conn }) => {
          await page.locator(".video-room").waitFor({ timeout: 10_000 });
          await page.getByRole("img", { name: "Question 1 of 4" }).waitFor({ timeout: 10_000 });
          assert((await page.locator(".room-dots > span").count()) === 4, "four progress dots");
          await page.getByRole("button", { name: "Turn camera on" }).click();
          await page.waitForFunction(() => {
            const v = document.querySelector(".room-self video");
            return v && v.videoWidth > 0 && !v.classList.contains("is-waiting");
          }, null, { timeout: 15_000 });
          await page.waitForTimeout(400);
          await screenshot(page, `video-room-${view.width}x${view.height}-${theme}`);
          if (!first) return;

          const done = page.locator(".room-done");
          await done.click();
          await page.waitForFunction(() => document.querySelector(".room-done")?.disabled === true);
          await done.click({ force: true, timeout: 1000 }).catch(() => {});
          await page.keyboard.press("Control+Enter");
          await page.getByRole("img", { name: "Question 2 of 4" }).waitFor({ timeout: 10_000 });
          assert(sent(conn(0), "mock.next").length === 1, `mock.next sent ${sent(conn(0), "mock.next").length} times`);
          await page.waitForFunction(() => document.querySelector(".room-done")?.disabled === false);

          // Muted from the start: the whole caption shows at once.
          await page.getByRole("button", { name: "Unmute Nora", exact: true }).waitFor();
          await page.waitForFunction(() => document.querySelector(".room-caption-text")?.textContent?.trim() === "What would you do differently?");

          await page.getByRole("button", { name: "Turn camera off" }).click();
          await page.waitForFunction(() => window.__streams.length > 0 && window.__streams.every((s) => s.getTracks().every((t) => t.readyState === "ended")));
        },
        { view, theme, settings: MUTED, session: { ...MOCK, video: true }, query: "&type=mock&video=1", browserArgs: FAKE_CAMERA, permissions: ["camera"], init: recordStreams },
      );
    }
  },

  async "video room: I'm done while Nora speaks stops her and waits for the next question; muting her mid-line shows the whole caption and stops her"() {
    const first = "Walk me through a project you are proud of, the decisions you owned, and what you would change today.";
    const second = "What would you do differently if you had to build the same system again next year with half the team?";
    const script = [
      ...started,
      mockQuestion("q1", 1, 2, first),
      { waitFor: "mock.next", timeoutMs: 30_000 },
      { send: "mock.thinking" },
      { wait: 3000 },
      mockQuestion("q2", 2, 2, second),
      { wait: 60_000 },
    ];
    await withLive(
      [script],
      async ({ page, conn }) => {
        const label = () => page.locator(".room-tile-label").textContent();
        const caption = () => page.locator(".room-caption-text").textContent().then((t) => t.trim());
        const cancels = () => page.evaluate(() => window.__cancels);
        await page.waitForFunction(() => document.querySelector(".room-tile-label")?.textContent === "Nora · speaking", null, { timeout: 10_000 });

        // I'm done while she speaks: the voice stops, she thinks, and the button waits for the next question.
        const done = page.locator(".room-done");
        const before = await cancels();
        await done.click();
        await eventually(async () => (await cancels()) > before, "the voice cancelled");
        await page.getByText("Nora · thinking…").waitFor();
        assert((await done.textContent()) === "Nora is thinking…" && (await done.isDisabled()), `after I'm done: ${await done.textContent()}`);
        await screenshot(page, "video-room-thinking");
        // Until the next question: the server thinks for 3 s after the first mock.next.
        await eventually(() => sent(conn(0), "mock.next").length === 1, "mock.next");
        const sentAt = Date.now();
        while (Date.now() - sentAt < 1500) {
          const now = await page.evaluate(() => ({
            first: !!document.querySelector('[aria-label="Question 1 of 2"]'),
            disabled: document.querySelector(".room-done")?.disabled,
            text: document.querySelector(".room-done")?.textContent,
          }));
          assert(!now.first || now.disabled, `I'm done came back before the next question: ${JSON.stringify(now)}`);
          await page.waitForTimeout(100);
        }
        assert(sent(conn(0), "mock.next").length === 1, `mock.next sent ${sent(conn(0), "mock.next").length} times`);

        // The next question: the button is back while she asks it; muting her mid-line shows it whole.
        await page.getByRole("img", { name: "Question 2 of 2" }).waitFor({ timeout: 10_000 });
        await page.waitForFunction(() => document.querySelector(".room-tile-label")?.textContent === "Nora · speaking", null, { timeout: 10_000 });
        assert(!(await done.isDisabled()), "I'm done stayed disabled on the next question");
        assert((await caption()) !== second, "the caption was whole before Nora had said it");
        const speaking = await cancels();
        await page.getByRole("button", { name: "Mute Nora", exact: true }).click();
        await page.getByRole("button", { name: "Unmute Nora", exact: true }).waitFor();
        assert((await caption()) === second, `caption after muting: ${await caption()}`);
        assert((await cancels()) > speaking, "muting did not stop the voice");
        assert((await label()) !== "Nora · speaking", `tile after muting: ${await label()}`);
        assert((await page.evaluate(() => localStorage.getItem("velto.interviewerMuted"))) === "1", "the mute was not stored");
      },
      {
        view: EXPANDED,
        // The system voice, which speaks until it is cancelled.
        settings: { "velto.interviewerVoice": "device" },
        session: { ...MOCK, video: true },
        query: "&type=mock&video=1",
        init: [fakeSpeech, true],
      },
    );
  },

  async "video room: a refused camera says so"() {
    const script = [...started, mockQuestion("q1", 1, 2, "Why this role?"), { wait: 60_000 }];
    // Chromium's fake camera, with no permission given and no fake prompt to accept it.
    await withLive(
      [script],
      async ({ page }) => {
        await page.locator(".video-room").waitFor({ timeout: 10_000 });
        await page.getByRole("button", { name: "Turn camera on" }).click();
        await page.getByText("Camera permission denied. Allow access and retry, or continue without it.").waitFor({ timeout: 15_000 });
      },
      { view: EXPANDED, settings: MUTED, session: { ...MOCK, video: true }, query: "&type=mock&video=1", browserArgs: ["--use-fake-device-for-media-stream", "--deny-permission-prompts"] },
    );
  },

  async "natural voice: MP3 clips from the voice endpoint play to the end; a 401 falls back once to the system voice"() {
    const mp3 = mp3Fixture();
    const script = [
      ...started,
      { send: "mock.say", data: { say_id: "hello", text: "Hi there, welcome.", kind: "smalltalk" } },
      { waitFor: "mock.voice" },
      { wait: 4000 },
      mockQuestion("q1", 1, 2, "Tell me about yourself."),
      { wait: 4000 },
      mockQuestion("q2", 2, 2, "Why do you want this job?"),
      { wait: 60_000 },
    ];
    await withLive(
      [script],
      async ({ page, backend, conn }) => {
        const events = () => sent(conn(0), "mock.voice").map((m) => `${m.data.event}:${m.data.line_id}`);
        await eventually(() => events().includes("finished:hello"), `the greeting played to its end (${events()})`, 15_000);
        assert(events().indexOf("started:hello") < events().indexOf("finished:hello"), `events ${events()}`);
        // Besides the line, acknowledgements are fetched ahead while the voice is idle.
        const speak = () => backend.requests().filter((r) => r.path === SPEAK);
        const line = speak().filter((r) => r.json.text === "Hi there, welcome.");
        assert(line.length === 1 && line[0].json.voice === "aria" && !("speed" in line[0].json), `speak requests ${JSON.stringify(speak().map((r) => r.json))}`);

        // The next clip is refused: one fallback, then the system voice, and no more speak requests.
        // (Each line's end fetches one acknowledgement ahead; after the greeting's, nothing until q1.)
        await eventually(() => speak().length >= 2, "an acknowledgement fetched ahead");
        backend.clearFaults();
        backend.fault({ method: "POST", path: SPEAK, status: 401, body: { detail: "Not signed in." }, times: null });
        const before = speak().length;
        await eventually(() => events().includes("finished:q1"), `q1 spoken (${events()})`, 15_000);
        await eventually(() => events().includes("finished:q2"), `q2 spoken (${events()})`, 15_000);
        const fallbacks = events().filter((e) => e.startsWith("fallback"));
        assert(fallbacks.join() === "fallback:q1", `fallbacks ${fallbacks}: ${JSON.stringify(sent(conn(0), "mock.voice").map((m) => m.data))} ${JSON.stringify(speak().map((r) => r.json.text))}`);
        assert(speak().length <= before + 1, `the natural voice was asked again after a 401: ${JSON.stringify(speak().slice(before).map((r) => r.json.text))}`);
        const spoken = await page.evaluate(() => window.__spoken);
        assert(spoken.some((t) => t.includes("Tell me about yourself")) && spoken.some((t) => t.includes("Why do you want this job")), `system voice said ${spoken}`);
      },
      {
        view: EXPANDED,
        session: MOCK,
        query: "&type=mock",
        browserArgs: ["--autoplay-policy=no-user-gesture-required"],
        faults: [{ method: "POST", path: SPEAK, body: mp3, headers: { "Content-Type": "audio/mpeg", "X-Velto-Speed": "1" }, times: null }],
        init: fakeSpeech,
        // The app-wide handler hears the refused request too.
        console: /401|Unauthorized/,
      },
    );
  },

  async "the turn chime's energy sits at 660 Hz, then at 880 Hz"() {
    await withLive(
      [[...started, { wait: 60_000 }]],
      async ({ page }) => {
        const bands = await page.evaluate(async () => {
          const rate = 48000;
          const ctx = new OfflineAudioContext(1, rate * 0.4, rate);
          window.__scheduleTurnCue(ctx);
          const data = (await ctx.startRendering()).getChannelData(0);
          // Energy at a frequency in a window (a single DFT bin).
          const energy = (f, from, to) => {
            let re = 0;
            let im = 0;
            for (let i = Math.round(from * rate); i < Math.round(to * rate); i++) {
              re += data[i] * Math.cos((2 * Math.PI * f * i) / rate);
              im += data[i] * Math.sin((2 * Math.PI * f * i) / rate);
            }
            return Math.hypot(re, im);
          };
          return { early660: energy(660, 0.02, 0.13), early880: energy(880, 0.02, 0.13), late660: energy(660, 0.14, 0.26), late880: energy(880, 0.14, 0.26), tail: energy(880, 0.3, 0.4) };
        });
        assert(bands.early660 > 10 * bands.early880, `first note: ${JSON.stringify(bands)}`);
        assert(bands.late880 > 10 * bands.late660, `second note: ${JSON.stringify(bands)}`);
        assert(bands.tail < bands.late880 / 100, `sound after the chime: ${JSON.stringify(bands)}`);
      },
      { session: MOCK, query: "&type=mock", settings: MUTED },
    );
  },
};

// The capture bridge and the source choice in Chromium, under the program's policy, with the fake
// shell: frames pushed on the capture channel reach the stand-in's live socket byte for byte; the
// source choice and the answer options at both window sizes, light and dark.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { liveState } from "../../test/fake-backend/live.mjs";
import { startFakeBackend } from "../../test/fake-backend/server.mjs";
import { addFakeShell } from "./fake-shell.mjs";
import { startGalleryServer } from "./gallery/serve.mjs";
import { assert, eventually, launchBrowser, screenshot, sleep, watchPage } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));

const COMPACT = { width: 380, height: 520 };
const EXPANDED = { width: 920, height: 680 };
const STARTED = { mic: true, system: true, micError: null, systemError: null };


export async function createSession(backend, token, type = "interview") {
  const res = await fetch(`${backend.url}/v1/sessions`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: JSON.stringify({ title: "Capture", type, language: "en", length: "auto", style: "natural", auto_answer: true, document_ids: [] }),
  });
  assert(res.status === 201, `create session: ${res.status}`);
  return (await res.json()).id;
}

// Opens the live view for a new session; resolves when the socket is open and capture has started.
export async function openLiveLab(browser, server, backend, { viewport = EXPANDED, theme = "light", query = "" } = {}) {
  const token = backend.signIn();
  const session = await createSession(backend, token);
  const page = await browser.newPage({ viewport });
  const problems = watchPage(page);
  await addFakeShell(page);
  await page.addInitScript((result) => window.__VELTO_FAKE__.answer("start_capture", result), STARTED);
  const q = new URLSearchParams({ view: "live", api: backend.url, session, token, theme });
  await page.goto(`${server.url}/audio.html?${q}${query}`);
  await page.waitForSelector('main[data-connection="open"]');
  await page.waitForFunction(() => window.__lab()?.bridge.mic === "active");
  return { page, problems, session };
}

// Pushes frames of pseudo-random samples on the capture channel; returns their channels and pcm.
export function pushFrames(page, count, seed = 1) {
  return page.evaluate(
    ({ count, seed }) => {
      let x = seed;
      const frames = [];
      for (let i = 0; i < count; i++) {
        const bytes = new Uint8Array(1600);
        for (let j = 0; j < bytes.length; j++) {
          x = (x * 1103515245 + 12345) & 0x7fffffff;
          bytes[j] = x >> 16;
        }
        let binary = "";
        for (const b of bytes) binary += String.fromCharCode(b);
        const frame = { kind: "frame", channel: i % 2, pcm: btoa(binary), rms: 0.2 };
        window.__VELTO_FAKE__.push("start_capture", frame);
        frames.push({ channel: frame.channel, pcm: frame.pcm });
      }
      return frames;
    },
    { count, seed },
  );
}

function sameFrames(received, sent) {
  assert(received.length === sent.length, `received ${received.length} binary messages, sent ${sent.length} frames`);
  sent.forEach((f, i) => {
    const got = received[i];
    const pcm = Buffer.from(f.pcm, "base64");
    assert(got.length === 1601, `message ${i} is ${got.length} bytes`);
    assert(got[0] === f.channel, `message ${i} has channel ${got[0]}, not ${f.channel}`);
    assert(Buffer.compare(got.subarray(1), pcm) === 0, `message ${i} differs from its frame's samples`);
  });
}

async function withAudioPage(fn) {
  const server = await startGalleryServer();
  const browser = await launchBrowser();
  try {
    await fn(server, browser);
  } finally {
    await browser.close();
    await server.stop();
  }
}

const iconUrl = `data:image/svg+xml;base64,${readFileSync(join(here, "../public/favicon.svg")).toString("base64")}`;

async function openListen(browser, server, { viewport, theme = "light", type = "interview", script = {} }) {
  const page = await browser.newPage({ viewport });
  const problems = watchPage(page);
  await addFakeShell(page);
  await page.addInitScript(
    ({ script, iconUrl }) => {
      const fake = window.__VELTO_FAKE__;
      fake.answer("list_audio_devices", script.devices ?? [
        { id: "alsa_input.usb-Blue_Yeti", name: "Yeti Stereo Microphone Analog Stereo", isDefault: true, isCommunications: false },
        { id: "mic", name: "FakeMic", isDefault: false, isCommunications: false },
      ]);
      fake.answer("list_output_devices", [{ id: "default", name: "All system audio", isDefault: true, isCommunications: false }]);
      fake.answer("list_audio_apps", script.apps ?? [
        { pid: 4211, exe: "firefox", name: "Firefox", active: true },
        { pid: 5120, exe: "zoom", name: "Zoom Meetings", active: false },
        { pid: 6001, exe: "paplay", name: "A very long application name that will not fit on one tile line", active: false },
      ]);
      fake.answer("app_icon", (args) => (args.pid === 4211 ? iconUrl : null));
      if (script.rejectDevices) fake.rejectOnce("list_audio_devices", script.rejectDevices);
    },
    { script, iconUrl },
  );
  await page.addInitScript((theme) => localStorage.setItem("velto.theme", theme), theme);
  await page.goto(`${server.url}/audio.html?view=listen&type=${type}&theme=${theme}`);
  await page.waitForSelector(".listen-step");
  return { page, problems };
}

const fullShot = (page, name) => page.screenshot({ path: join(here, "screenshots", `${name}.png`), fullPage: true });

async function noOverflow(page, what) {
  const wide = await page.evaluate(() => {
    const vw = document.documentElement.clientWidth;
    return [...document.querySelectorAll(".listen-step *, .answer-options *")]
      .filter((e) => e.getBoundingClientRect().right > vw + 0.5)
      .map((e) => e.className || e.tagName);
  });
  assert(wide.length === 0, `${what}: wider than the window: ${wide.slice(0, 5).join(", ")}`);
}

export const tests = {
  async "frames reach the live socket byte for byte; none while paused, while Velto speaks or while reconnecting"() {
    const backend = await startFakeBackend({ port: 0 });
    try {
      await withAudioPage(async (server, browser) => {
        const { page, problems, session } = await openLiveLab(browser, server, backend);
        const received = () => backend.liveAudio(session);

        const first = await pushFrames(page, 10, 7);
        await eventually(() => received().length >= 10, "ten frames at the stand-in");
        sameFrames(received(), first);

        await page.evaluate(() => window.__lab().session.actions.pause());
        await pushFrames(page, 4, 8);
        await eventually(
          () => page.evaluate(() => document.querySelector('.audio-pill[data-source="mic"]')?.dataset.state === "paused"),
          "the mic pill paused",
        );
        await page.evaluate(() => window.__lab().session.actions.resume());
        await page.evaluate(() => (window.__lab().speaking.current = true));
        await pushFrames(page, 4, 9);
        await page.evaluate(() => (window.__lab().speaking.current = false));

        // Cut the connection and refuse the first ticket after it, so it stays down for a while; frames
        // meanwhile are dropped, not replayed.
        backend.fault({ path: `/v1/sessions/${session}/live-ticket`, status: 503, body: { detail: "busy" } });
        for (const ws of liveState(backend.state).sockets) ws.terminate();
        await page.waitForFunction(() => window.__lab().session.client.connectionStatus !== "open");
        const whileDown = await page.evaluate(() => window.__lab().session.client.connectionStatus);
        await pushFrames(page, 4, 10);
        await page.waitForSelector('main[data-connection="open"]');
        const after = await pushFrames(page, 6, 11);
        await eventually(() => received().length >= 16, "frames after the reconnect");
        await sleep(200);
        sameFrames(received(), [...first, ...after]);
        assert(whileDown !== "open", `frames were pushed while ${whileDown}`);
        assert(liveState(backend.state).connections.filter((c) => c.sessionId === session).length === 2, "one reconnect");
        assert(problems.every((p) => /503/.test(p)), `console: ${problems.join(" | ")}`);
      });
    } finally {
      await backend.stop();
    }
  },

  async "compact: no panel while all is well; a dropped connection shows it; pills and panel light and dark"() {
    const backend = await startFakeBackend({ port: 0 });
    try {
      await withAudioPage(async (server, browser) => {
        for (const theme of ["light", "dark"]) {
          const { page, problems, session } = await openLiveLab(browser, server, backend, { viewport: COMPACT, theme, query: "&compact" });
          await pushFrames(page, 4);
          await sleep(300);
          assert((await page.locator(".audio-panel").count()) === 0, "the panel shows in compact mode while all is well");
          assert((await page.locator(".audio-pill").count()) === 0, "pills show in compact mode");

          // Tickets refused for a while: the socket stays reconnecting.
          backend.fault({ path: `/v1/sessions/${session}/live-ticket`, status: 503, body: { detail: "busy" }, times: null });
          for (const ws of liveState(backend.state).sockets) ws.terminate();
          await page.waitForSelector(".audio-panel");
          const summary = await page.textContent(".audio-panel-summary");
          assert(summary === "Audio & connection · Reconnecting", `summary: ${summary}`);
          await page.click(".audio-panel-summary");
          await page.evaluate(() => window.__lab().setCompact(false));
          await page.setViewportSize(EXPANDED);
          await screenshot(page, `capture-panel-reconnecting-${theme}`);
          backend.clearFaults();
          // Only the refused tickets' 503s reach the console.
          assert(problems.every((p) => /503/.test(p)), `console: ${problems.join(" | ")}`);
          await page.close();
        }
      });
    } finally {
      await backend.stop();
    }
  },

  async "the source choice at both sizes, light and dark, within the window"() {
    await withAudioPage(async (server, browser) => {
      for (const [size, viewport] of [
        ["compact", COMPACT],
        ["expanded", EXPANDED],
      ]) {
        for (const theme of ["light", "dark"]) {
          const { page, problems } = await openListen(browser, server, { viewport, theme });
          await page.waitForSelector('[data-value="app:4211"] img');
          await page.click('[data-value="app:5120"]');
          await page.waitForSelector("text=Zoom Meetings isn't playing any sound right now, but Firefox is.");
          await noOverflow(page, `${size} ${theme}`);
          await fullShot(page, `listen-step-${size}-${theme}`);
          assert(problems.length === 0, `console: ${problems.join(" | ")}`);
          await page.close();
        }
      }
    });
  },

  async "the source choice: the consent note once, a failed listing, no microphone"() {
    await withAudioPage(async (server, browser) => {
      const note = "text=Make sure the people on the call are okay with Velto transcribing it.";
      const { page, problems } = await openListen(browser, server, {
        viewport: EXPANDED,
        script: { devices: [], apps: [], rejectDevices: "Connection refused" },
      });
      await page.waitForSelector(note);
      await page.waitForSelector("text=Couldn't read your audio devices. Come back to this screen, or restart Velto.");
      // The retry three seconds later succeeds with an empty list: the error goes, the no-mic text stays.
      await page.waitForSelector(".listen-error", { state: "detached", timeout: 5000 });
      await page.waitForSelector(
        "text=No microphone found. Plug one in, or check that it is enabled in your system's sound settings. Velto looks again every few seconds.",
      );
      await page.waitForSelector("text=No app holds any sound yet.");
      await fullShot(page, "listen-step-empty-light");
      await page.reload();
      await page.waitForSelector(".listen-step");
      await page.waitForSelector("text=Default output");
      assert((await page.locator(note).count()) === 0, "the consent note showed again after a reload");
      assert(problems.every((p) => /Audio:/.test(p)), `console: ${problems.join(" | ")}`);
      await page.close();
    });
  },

  async "the answer options keep each change across a reload; mock hides the session-only fields"() {
    await withAudioPage(async (server, browser) => {
      for (const theme of ["light", "dark"]) {
        const page = await browser.newPage({ viewport: EXPANDED });
        const problems = watchPage(page);
        await addFakeShell(page);
        await page.goto(`${server.url}/audio.html?view=answers&theme=${theme}`);
        await page.selectOption("#answer-answer-language", "es");
        await page.selectOption("#answer-interview-language", "es");
        await page.click('[role="radio"]:has-text("Detailed")');
        await page.click('[role="radio"]:has-text("Max thinking")');
        await page.reload();
        await page.waitForSelector(".answer-options");
        const stored = await page.evaluate(() => ({
          interview: document.querySelector("#answer-interview-language").value,
          answer: localStorage.getItem("velto.answerLanguage"),
          detailed: document.querySelector('[data-value="detailed"]').getAttribute("aria-checked"),
          thinking: localStorage.getItem("velto.thinking"),
        }));
        assert(JSON.stringify(stored) === '{"interview":"es","answer":"","detailed":"true","thinking":"max"}', JSON.stringify(stored));
        await noOverflow(page, `answers ${theme}`);
        await screenshot(page, `answer-options-${theme}`);
        await page.goto(`${server.url}/audio.html?view=answers&mock&theme=${theme}`);
        await page.waitForSelector(".answer-options");
        const hidden = await page.evaluate(() =>
          ["#answer-interview-language", "#answer-instructions", '[aria-label="Answering"]', '[aria-label="Wait before answering"]'].filter((s) =>
            document.querySelector(s),
          ),
        );
        assert(hidden.length === 0, `mock shows ${hidden}`);
        assert(problems.length === 0, `console: ${problems.join(" | ")}`);
        await page.close();
      }
    });
  },
};

// One user's way through the whole program, each step checked against what the stand-in, the keyring
// and the private PulseAudio saw: sign in, set up with the private devices, start, a live session that
// streams the demo's transcript, question and answer while the microphone's sound reaches the stand-in, a
// screenshot question, the end of the session, and the session in History with its transcript.
import { spawn } from "node:child_process";
import { DESIGN_ANSWER } from "../../../test/fake-backend/live-demo.mjs";
import { appId, assert, createdSession, dbfs, eventually, keyringItems, rmsOf, screenshot, sh, sleep, toneFile } from "./driver.mjs";
import { H, W, pngSize, rgb, screenRgb, selectorSteps, startFixture } from "./selector-steps.mjs";

const TONE_AMPLITUDE = 0.25;

// Microphone frames (channel 0) the stand-in received for the session, without their channel byte.
const micFrames = (backend, id) => backend.liveAudio(id).filter((f) => f[0] === 0).map((f) => f.subarray(1));
const levelOf = (frames) => dbfs(rmsOf(Buffer.concat(frames)));

const text = (session, selector) =>
  session.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim()).join('\\n')", [selector]);

export function cases(ctx) {
  const { placeFixture, liveScreen, openSelector, dragOver, previewShown, analyze } = selectorSteps(ctx);
  return {
    async "sign in, set up, start, a live session that hears the microphone, a screenshot question, end, History"() {
      const backend = ctx.backend;

      // Signed out: the sign-in screen, then Home with the demo account and its token in the keyring.
      sh("secret-tool", ["clear", "service", appId, "account", "access_token"]);
      await ctx.restart();
      // An earlier case's close to the tray brings the window back hidden.
      await eventually(() => ctx.session().execute("return !!window.__VELTO__"), "the page bridge");
      await ctx.session().execute("return window.__VELTO__.invoke('plugin:window|show', {})");
      const seen = backend.requests().length;
      const session = await ctx.signedIn();
      try {
        const login = backend.requests().slice(seen).filter((r) => r.method === "POST" && r.path === "/v1/auth/login");
        assert(login.length === 1 && login[0].json.email === ctx.DEMO.email, `sign-in requests: ${JSON.stringify(login.map((r) => r.json?.email))}`);
        assert(keyringItems().includes("attribute.account = access_token"), "no token in the keyring after signing in");

        // Setup lists the private PulseAudio's microphone; Start creates one interview session.
        await session.clickButton("Start a session");
        await session.waitFor(".setup-screen");
        // The private PulseAudio's microphone and the default output's monitor.
        await session.waitForText(".setup-nav-summary", "FakeMic + All system audio", 20_000);
        await session.settle();
        screenshot("journey-setup");
        const before = backend.state.data.sessions.length;
        await session.click(await session.find(".setup-start-button"));
        await session.waitFor('.app-frame[data-route="live"]', 20_000);
        const id = await createdSession(backend, before);
        const posted = backend.requests().filter((r) => r.method === "POST" && r.path === "/v1/sessions").at(-1);
        assert(posted?.json.type === "interview", `the session was created as ${JSON.stringify(posted?.json)}`);

        // The live socket: the demo's transcript, its question and the streamed answer.
        await session.waitForText(".question-text", DESIGN_ANSWER.question, 30_000);
        await session.waitForText(".answer-lead", "token bucket", 30_000);
        const connection = backend.state.live.connections.find((c) => c.sessionId === id);
        assert(connection?.texts.some((m) => m.type === "session.start"), `no session.start on the session's socket`);

        // Captured audio: silence, then a tone played into the microphone, arrives at its level.
        await eventually(() => micFrames(backend, id).length > 20, "microphone frames at the stand-in", 15_000);
        const quiet = levelOf(micFrames(backend, id).slice(-20));
        const tone = spawn("paplay", ["--device=micsink", toneFile(3, 440, TONE_AMPLITUDE)], { stdio: "ignore" });
        const played = new Promise((r) => tone.once("exit", r));
        await sleep(1000);
        const from = micFrames(backend, id).length;
        await sleep(1000);
        const loud = levelOf(micFrames(backend, id).slice(from));
        await played;
        const expected = dbfs(TONE_AMPLITUDE / Math.SQRT2);
        assert(Math.abs(loud - expected) < 3 && quiet < expected - 30, `microphone at ${quiet.toFixed(1)} dBFS, then ${loud.toFixed(1)} dBFS with a tone at ${expected.toFixed(1)}`);

        // The transcript, in the expanded window's side panel.
        await session.execute("document.querySelector('[aria-label=\"Switch to expanded mode\"]')?.click()");
        await eventually(
          () =>
            session.execute(
              "[...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.trim() === 'Transcript')?.click();" +
                "return !!document.querySelector('.transcript-list')",
            ),
          "the transcript in the side panel",
        );
        const said = await text(session, ".transcript-line:not(.is-partial) .transcript-text");
        for (const line of ["Thanks for joining. Let's start with a design question.", "Sure, happy to.", DESIGN_ANSWER.question])
          assert(said.includes(line), `the transcript lacks "${line}": ${said}`);
        // The status pill pulses while it listens: let the rest come to rest.
        await sleep(800);
        screenshot("journey-live");

        // A screenshot question once the demo's questions are answered: a real X capture of a window of
        // known pixels reaches the stand-in exactly, and its answer shows.
        await session.waitForText(".question-text", "merges overlapping intervals", 40_000);
        await eventually(() => session.execute("return !document.querySelector('.answer-card.is-streaming')"), "the demo answered", 20_000);
        await liveScreen(session);
        const fixture = await startFixture();
        try {
          const g = await placeFixture(fixture, session);
          const pixels = screenRgb(g.x, g.y, W, H);
          await openSelector(session);
          dragOver(g);
          await previewShown(session, 15_000);
          const png = await analyze(session);
          const size = pngSize(png);
          assert(size.width === W && size.height === H && rgb(png).equals(pixels), `the picture (${JSON.stringify(size)}) is not the window's pixels`);
        } finally {
          await fixture.stop();
        }
        await session.waitForText(".question-text", "📷 Screenshot", 20_000);
        await eventually(
          () => session.execute("return !document.querySelector('.answer-card.is-streaming') && document.querySelector('.answer-lead')?.textContent"),
          "the screenshot's answer",
          20_000,
        ).then((lead) => assert(lead.includes("sort the intervals"), `the screenshot's answer: ${lead}`));
        await sleep(800);
        screenshot("journey-screenshot-answer");

        // End: back home, the stand-in told on the socket and over REST.
        await session.execute("[...document.querySelectorAll('.live-screen button')].find((b) => b.textContent.trim() === 'End').click()");
        await session.clickButton("End session", { dom: true });
        await session.waitFor("nav.sidebar", 15_000);
        assert(connection.texts.some((m) => m.type === "session.end"), "the socket was not told that the session ended");
        await eventually(() => backend.state.data.sessions.find((s) => s.id === id)?.status === "ended", "the session ended at the stand-in");

        // History lists the session; its transcript holds every line the socket said, in order.
        const lines = connection.sent.filter((m) => m.type === "transcript.final").map((m) => m.data.text);
        assert(lines.length >= 6, `the socket said ${lines.length} final lines`);
        await session.clickButton("History");
        await session.click(await session.waitFor(`button.history-row-main[data-session="${id}"]`, 20_000));
        await session.clickButton("Transcript");
        await session.waitFor(".history-transcript", 20_000);
        const stored = await text(session, ".history-turn-text");
        assert(stored === lines.join("\n"), `History's transcript:\n${stored}\nthe socket said:\n${lines.join("\n")}`);
        await session.settle();
        screenshot("journey-history");
        await session.clickButton("Home", { dom: true });
      } catch (e) {
        // Home again for the cases after this one.
        await ctx.restart().catch(() => {});
        throw e;
      }
    },
  };
}

// A mock interview in the real program against the stand-in's demo interviewer: the natural voice's
// clips play through GStreamer into the private PulseAudio's default output, where they are measured;
// "I'm done" moves on once per question; on the recorded-style question the candidate's own camera
// shows frames from WebKit's generated capture device (test builds offer it instead of real cameras).
import { assert, createdSession, eventually, recordOutput, screenshot, sleep } from "./driver.mjs";

// The loudest 100 ms, in dBFS.
function peakDbfs(samples) {
  const n = Math.floor(samples.length / 2);
  let best = 0;
  for (let start = 0; start + 1600 <= n; start += 800) {
    let sum = 0;
    for (let i = start; i < start + 1600; i++) sum += (samples.readInt16LE(i * 2) / 32768) ** 2;
    best = Math.max(best, Math.sqrt(sum / 1600));
  }
  return 20 * Math.log10(best + 1e-9);
}

export function cases(ctx) {
  return {
    async "mock interview: the interviewer is heard on the output, I'm done moves on once, the recorded-style question shows the camera"() {
      const session = await ctx.signedIn();
      await session.execute("localStorage.setItem('velto.desktop.panelMode', 'expanded'); localStorage.removeItem('velto.interviewerMuted')");
      await session.keys(["Control", "N"]);
      await session.waitFor(".setup-screen");
      await session.execute("document.querySelector('.session-type[data-value=mock]').click()");
      const backend = ctx.backend;
      const before = backend.state.data.sessions.length;
      const out = recordOutput();
      await session.clickButton("Start session");
      await session.waitFor(".mock-panel", 20_000);
      const id = await createdSession(backend, before);
      const sent = (type) => backend.liveTexts(id).filter((m) => m.type === type);
      const voice = () => sent("mock.voice").map((m) => `${m.data.event}:${m.data.line_id}`);
      const nexts = () => sent("mock.next").length;

      // The greeting and the first question, spoken with the natural voice to their ends.
      await eventually(() => voice().includes("finished:mq1"), `the first question spoken (${voice()})`, 40_000, 250);
      const heard = peakDbfs(out.stop());
      assert(heard > -40, `the interviewer was not heard on the output: ${heard.toFixed(1)} dBFS`);
      assert(!voice().some((e) => /^(fallback|unavailable|blocked)/.test(e)), `voice events ${voice()}`);
      await session.waitForText(".mock-progress", "Question 1 of 3");
      await session.settle().catch(() => {});
      screenshot("practice-panel");

      // "I'm done", pressed twice: one mock.next.
      await session.execute("const b = document.querySelector('.mock-next'); b.click(); b.click();");
      await session.waitForText(".mock-progress", "Question 2 of 3", 15_000);
      assert(nexts() === 1, `${nexts()} mock.next for one question`);
      await session.clickButton("I'm done — next question");
      await session.waitForText(".mock-progress", "Question 3 of 3", 15_000);

      // The recorded-style question: the candidate's camera, from the generated device.
      await session.clickButton("Show my camera, to practise looking at it");
      const preview = () =>
        session.execute(
          "const v = document.querySelector('.camera-toggle video'); return { width: v?.videoWidth ?? 0, waiting: !v || v.classList.contains('is-waiting'), status: document.querySelector('.camera-toggle-status')?.textContent ?? '' }",
        );
      await eventually(async () => {
        const p = await preview();
        return p.width > 0 && !p.waiting;
      }, "camera frames in the preview", 20_000, 250).catch(async (e) => {
        throw new Error(`${e.message}: ${JSON.stringify(await preview())}`);
      });
      await sleep(500);
      screenshot("practice-camera");
      await session.clickButton("Hide my camera");

      await session.clickButton("I'm done — next question");
      await session.waitForText(".mock-done", "3 of 3 answered", 15_000);
      assert(nexts() === 3, `${nexts()} mock.next for three questions`);
      await session.clickButton("End");
      await session.clickButton("End session", { dom: true });
      await session.waitFor("nav.sidebar", 15_000);
    },
  };
}

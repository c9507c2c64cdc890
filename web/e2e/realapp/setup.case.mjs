// The real program from Home to a created session: "Start a session" opens the setup screen, the audio
// test hears the private PulseAudio microphone ("FakeMic", fed by the `micsink` sink) through the real
// native capture, and Start creates the session on the stand-in and opens the live screen.
import { spawn } from "node:child_process";
import { assert, createdSession, eventually, screenshot, sh, sleep, toneFile } from "./driver.mjs";

// Recording streams the program holds on the private PulseAudio: one per captured source while a
// capture runs.
function recordings(pid) {
  let list = [];
  try {
    list = JSON.parse(sh("pactl", ["--format=json", "list", "source-outputs"]) || "[]");
  } catch {
    // no answer: none
  }
  return list.filter((o) => o.properties?.["application.process.id"] === String(pid)).length;
}

const advice = (session, source) =>
  session.execute("return document.querySelector(`.audio-test-tile[data-source='${arguments[0]}'] .audio-test-advice`)?.textContent ?? null", [source]);

async function runTest(session, seconds) {
  await session.clickButton("Test audio");
  await session.waitForText(".audio-test button", "Stop test");
  await eventually(() => recordings(session.pid) > 0, "a recording stream while testing");
  await sleep(seconds * 1000);
  await session.clickButton("Stop test");
  await eventually(() => recordings(session.pid) === 0, "the test's streams closed after Stop");
}

export function cases(ctx) {
  return {
    async "Home → setup: the audio test reads a tone as good, silence as silent, a suspended source as none; Start opens the live screen"() {
      const session = await ctx.signedIn();
      // An idle null sink of the private PulseAudio serves a new recording stream only at its next
      // wake-up, up to 2 s later (parec alone shows it); devices answer at once. A recording kept
      // running on each source keeps them awake, so the test measures the program, not that sleep.
      const awake = ["mic", "spk.monitor"].map((d) => spawn("parec", ["--latency-msec=20", "-d", d, "/dev/null"], { stdio: "ignore" }));
      await sleep(2500);
      try {
        await session.clickButton("Start a session");
        await session.waitFor(".setup-screen");
        await eventually(async () => {
          const summary = await session.execute("return document.querySelector('.preflight-summary')?.textContent");
          return summary && summary !== "Checking…";
        }, "the ready check done", 20_000);
        await session.waitForText(".setup-nav-summary", "FakeMic");
        await session.settle();
        screenshot("setup");

        // A tone at −20 dBFS (a sine peaking at 0.1414): the microphone reads good. Frames must arrive
        // promptly for that: a late or bunched delivery reads as dropouts.
        const tone = spawn("paplay", ["--device=micsink", toneFile(5, 440, 0.1414)], { stdio: "ignore" });
        const played = new Promise((r) => tone.once("exit", r));
        try {
          await runTest(session, 3);
        } finally {
          tone.kill();
          await played;
        }
        const good = await advice(session, "mic");
        assert(good === "Your microphone sounds good.", `with a tone: ${good}`);
        // The other side (the default output's monitor) played nothing.
        const other = await advice(session, "system");
        assert(other?.startsWith("Nothing is playing."), `the other side: ${other}`);
        const tip = await session.execute("return document.querySelector(`.audio-test-tile[data-source='mic'] .audio-test-seconds`)?.textContent");
        assert(/^Tested for \d+(\.\d)?s$/.test(tip ?? ""), `seconds line: ${tip}`);
        await session.execute("document.querySelector('.audio-test').scrollIntoView({ block: 'center' })");
        await session.settle();
        screenshot("setup-audio-test");

        // Digital silence.
        await runTest(session, 3);
        const silent = await advice(session, "mic");
        assert(silent?.startsWith("Your microphone is silent."), `in silence: ${silent}`);

        // A suspended source delivers nothing.
        sh("pactl", ["suspend-source", "mic", "1"]);
        try {
          await runTest(session, 3);
        } finally {
          sh("pactl", ["suspend-source", "mic", "0"]);
        }
        const none = await advice(session, "mic");
        assert(none?.startsWith("No audio is arriving from your microphone."), `suspended: ${none}`);

        // Start: one session created, the live screen opened with it.
        const before = ctx.backend.state.data.sessions.length;
        const seen = ctx.backend.requests().length;
        await session.click(await session.find(".setup-start-button"));
        await session.waitFor('.app-frame[data-route="live"]', 20_000);
        const id = await createdSession(ctx.backend, before);
        const launch = JSON.parse(await session.execute("return localStorage.getItem('velto.lastLaunch')"));
        assert(launch.sessionId === id && launch.systemAudio === true, `last launch: ${JSON.stringify(launch)}`);
        const posted = ctx.backend
          .requests()
          .slice(seen)
          .filter((r) => r.method === "POST" && r.path === "/v1/sessions");
        assert(posted.length === 1 && posted[0].json.type === "interview", `POSTs: ${JSON.stringify(posted.map((p) => p.json))}`);

        // The live screen captures for the session; its stand-in does not, and the test's capture is
        // gone either way.
        const standIn = await session.execute("return !!document.querySelector('.placeholder-line[data-session]')");
        if (standIn) {
          await sleep(500);
          assert(recordings(session.pid) === 0, "recording streams behind the live screen's stand-in");
        } else {
          await eventually(() => recordings(session.pid) > 0, "the live capture on the private PulseAudio");
        }
        await session.settle();
        screenshot("setup-started");
      } finally {
        for (const p of awake) p.kill();
        // Back to Home for the cases after this one.
        await ctx.restart();
      }
    },
  };
}

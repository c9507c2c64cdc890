// The real program's capture path: a tone played into the private PulseAudio microphone ("FakeMic",
// fed by the `micsink` sink) reaches the stand-in's live socket as channel-0 frames at its level.
// The live screen is not drawn here: the page runs its capture path (capture-probe.ts) in the real
// window, against the real native capture and the real live socket.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { assert, dbfs, eventually, pageBundle, rmsOf, sleep, toneFile } from "./driver.mjs";

const here = dirname(fileURLToPath(import.meta.url));

export function cases(ctx) {
  return {
    async "a tone into the microphone reaches the live socket as channel-0 frames at its level"() {
      const session = await ctx.signedIn();
      const backend = ctx.backend;
      const token = backend.signIn();
      const res = await fetch(`${backend.url}/v1/sessions`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: JSON.stringify({ title: "Tone", type: "phone", language: "en", length: "auto", style: "natural", auto_answer: true, document_ids: [] }),
      });
      assert(res.status === 201, `create session: ${res.status}`);
      const id = (await res.json()).id;

      const err = await session.executeAsync(
        `const done = arguments[arguments.length - 1];
         ${await pageBundle(join(here, "capture-probe.ts"), "__veltoCaptureProbe")}
         __veltoCaptureProbe.startProbe(arguments[0], arguments[1], arguments[2], { systemAudio: false })
           .then(() => done(null), (e) => done(String(e)));`,
        [backend.url, id, token],
      );
      assert(err === null, `the capture path did not start: ${err}`);
      try {
        await eventually(
          () => session.execute("return window.__captureProbe.view().mic === 'active'"),
          "the microphone active",
        );
        // Silence first: frames arrive, but quiet ones.
        await eventually(() => backend.liveAudio(id).length > 0, "the first frame within 5 s", 5000);

        const amplitude = 0.25;
        const tone = spawn("paplay", ["--device=micsink", toneFile(4, 440, amplitude)], { stdio: "ignore" });
        const played = new Promise((r) => tone.once("exit", r));
        await sleep(1000);
        const from = backend.liveAudio(id).length;
        await sleep(2000);
        const frames = backend.liveAudio(id).slice(from);
        await played;

        assert(frames.length >= 30 && frames.length <= 50, `${frames.length} frames in 2 s (about 40 expected)`);
        for (const f of frames) {
          assert(f.length === 1601 && f[0] === 0, `a frame of ${f.length} bytes on channel ${f[0]}`);
        }
        const level = dbfs(rmsOf(Buffer.concat(frames.map((f) => f.subarray(1)))));
        const expected = dbfs(amplitude / Math.SQRT2);
        assert(Math.abs(level - expected) < 2, `the tone arrived at ${level.toFixed(1)} dBFS, played at ${expected.toFixed(1)} dBFS`);
      } finally {
        await session.execute("window.__captureProbe?.stop()");
      }
    },
  };
}

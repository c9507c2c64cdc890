// Read-aloud in the real program: WebKitGTK speaks with its Flite voices through GStreamer into the
// private PulseAudio's default output, where it is measured; meanwhile the page forwards no captured
// audio to the live socket (the output's monitor would hear Velto itself), and forwarding comes back
// when the reading stops or ends.
import { assert, createdSession, eventually, recordOutput, screenshot, sleep } from "./driver.mjs";

function dbfs(samples) {
  let sum = 0;
  const n = Math.floor(samples.length / 2);
  for (let i = 0; i < n * 2; i += 2) sum += (samples.readInt16LE(i) / 32768) ** 2;
  return 20 * Math.log10(Math.sqrt(sum / Math.max(1, n)) + 1e-9);
}

export function cases(ctx) {
  return {
    async "read-aloud is heard on the output while captured audio is held back, and forwarding resumes after it"() {
      const session = await ctx.signedIn();
      await session.execute("localStorage.setItem('velto.desktop.panelMode', 'expanded'); localStorage.removeItem('velto.readAloud.rate')");
      await session.keys(["Control", "N"]);
      const backend = ctx.backend;
      const before = backend.state.data.sessions.length;
      await session.clickButton("Start session");
      await session.waitFor(".live-screen", 20_000);
      const id = await createdSession(backend, before);
      const frames = () => backend.liveAudio(id).length;

      // The voices the webview offers: Flite's, all local.
      const voices = await session.execute("return speechSynthesis.getVoices().map((v) => v.name + ' ' + v.lang)");
      assert(voices.length > 0 && voices.every((v) => / en-US$/.test(v)), `voices: ${voices}`);

      // The demo's first answer, complete; captured audio is flowing.
      await session.waitForText(".answer-lead", "token bucket", 30_000);
      await eventually(() => session.execute("return !!document.querySelector('.answer-card:not(.is-streaming) .answer-actions')"), "the answer complete", 20_000);
      // Pinned, so the demo's next answer does not take its place (and its read-aloud bar) meanwhile.
      await session.clickButton("Pin");
      const flowing = frames();
      await eventually(() => frames() - flowing >= 10, "captured audio flowing before reading", 15_000);

      // Count the pieces the page hands the synthesiser.
      await session.execute(
        "window.__pieces = 0; const speak = speechSynthesis.speak.bind(speechSynthesis);" +
          "speechSynthesis.speak = (u) => { window.__pieces += 1; return speak(u); };",
      );
      const out = recordOutput();
      await session.clickButton("Read aloud");
      await session.waitFor(".read-aloud-bar", 5000);
      await sleep(600);
      const held = frames();
      await sleep(2500);
      const whileSpeaking = frames() - held;
      const heard = dbfs(out.stop());
      assert(heard > -45, `the output stayed quiet while reading: ${heard.toFixed(1)} dBFS`);
      assert(whileSpeaking === 0, `${whileSpeaking} frames forwarded while Velto spoke`);
      await session.settle().catch(() => {});
      screenshot("live-read-aloud");

      // The first piece ends and the next one starts (the webview loses an end if the next piece is
      // spoken from inside it).
      await eventually(() => session.execute("return window.__pieces >= 2"), "the second piece", 40_000, 250);
      await session.execute("[...document.querySelectorAll('.read-aloud-bar button')].find((b) => b.textContent.trim() === 'Stop').click()");
      await eventually(() => session.execute("return !document.querySelector('.read-aloud-bar')"), "the reading stopped");
      await session.clickButton("Pinned");
      const after = frames();
      await sleep(1500);
      assert(frames() - after >= 10, `forwarding did not resume after Stop: ${frames() - after} frames`);

      // A short chat reply is read to its end; the player goes idle by itself and forwarding resumes.
      await session.clickButton("Chat");
      const input = await session.waitFor("#velto-chat-input");
      await session.type(input, "Make it shorter\uE007");
      await session.waitForText(".answer-title", "Reply", 20_000);
      await eventually(() => session.execute("return !!document.querySelector('.answer-card:not(.is-streaming) .answer-actions')"), "the reply complete", 20_000);
      await session.clickButton("Read aloud");
      await session.waitFor(".read-aloud-bar", 5000);
      await eventually(() => session.execute("return !document.querySelector('.read-aloud-bar')"), "the reply read to its end", 30_000, 250);
      const idle = frames();
      await sleep(1500);
      assert(frames() - idle >= 10, `forwarding did not resume after the reading ended: ${frames() - idle} frames`);

      await session.clickButton("End");
      await session.clickButton("End session", { dom: true });
      await session.waitFor("nav.sidebar", 15_000);
    },
  };
}

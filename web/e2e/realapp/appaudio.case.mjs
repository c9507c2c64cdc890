// The interviewer heard from one application in the real program: a tone player stands in for the
// call client. It closes its playback stream and opens a new one seconds later, as a client does in a
// waiting room or after a reconnect: the session keeps hearing it with no error shown. When it quits,
// the loss is shown with "Retry audio". When the sound server goes away mid-session, the other side
// is shown failed with "Retry audio", which hears the client again once the server is back.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { createInterface } from "node:readline";
import { join } from "node:path";
import { assert, buildDir, createdSession, dbfs, eventually, rmsOf, screenshot, sh, sleep } from "./driver.mjs";

const PLAYER = join(buildDir, "tests/audio/audio_test_player");

// The tone player, talked to line by line ("close", "open" answer "ok").
function startPlayer(name) {
  const child = spawn(PLAYER, ["440", name], { stdio: ["pipe", "pipe", "ignore"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (l) => waiting.shift()?.(l));
  const next = () => new Promise((r) => waiting.push(r));
  return {
    child,
    ready: next(),
    async command(cmd) {
      const answer = next();
      child.stdin.write(`${cmd}\n`);
      assert((await answer) === "ok", `the player did not take "${cmd}"`);
    },
  };
}

// Stops or starts the private sound server of scripts/with-services.sh.
function soundServer(what) {
  assert(process.env.VELTO_TEST_SOUND_SERVER, "run under scripts/with-services.sh");
  sh(process.env.VELTO_TEST_SOUND_SERVER, [what], 20_000);
}

// Signs in, starts a session that hears the player as the other side and waits until its tone is
// heard; gives the session's id and a way to measure what the other side sends from now on.
async function liveWithPlayer(ctx, session, player, pictureName) {
  await session.clickButton("Start a session");
  await session.waitFor(".setup-screen");
  await session.clickButton("Refresh");
  const tile = await session.waitFor(".listen-tile[data-value^='app:']");
  await session.click(tile);
  await session.settle();
  if (pictureName) screenshot(pictureName);
  const before = ctx.backend.state.data.sessions.length;
  await session.click(await session.find(".setup-start-button"));
  await session.waitFor(".live-screen", 20_000);
  const id = await createdSession(ctx.backend, before);
  const launch = JSON.parse(await session.execute("return localStorage.getItem('velto.lastLaunch')"));
  assert(launch.systemProcessId === player.child.pid, `the launch does not name the player: ${JSON.stringify(launch)}`);
  const heard = async (what) => {
    const from = ctx.backend.liveAudio(id).length;
    await sleep(1500);
    const { count, level } = otherSide(ctx.backend, id, from);
    return { count, level, what };
  };
  await eventually(async () => (await heard("tone")).level > -20, "the tone on the other side's channel", 15_000, 0);
  return { id, heard };
}

// The level of the other side's frames (channel 1) the stand-in received from frame `from` on.
function otherSide(backend, id, from) {
  const frames = backend
    .liveAudio(id)
    .slice(from)
    .filter((f) => f[0] === 1);
  return { count: frames.length, level: frames.length ? dbfs(rmsOf(Buffer.concat(frames.map((f) => f.subarray(1))))) : -Infinity };
}

const recovery = (session) => session.execute("return document.querySelector('.live-recovery-row.is-warning')?.textContent ?? null");

export function cases(ctx) {
  return {
    async "an application that pauses between two streams stays heard; its loss is shown once it quits"() {
      const session = await ctx.signedIn();
      const player = startPlayer("Zoom Meeting");
      try {
        assert((await player.ready) === "ready", "the tone player did not start");
        const { heard } = await liveWithPlayer(ctx, session, player, "setup-app-source");

        // The client closes its stream and stays open for longer than any grace period.
        await player.command("close");
        await sleep(1000);
        const pause = await heard("pause");
        assert(pause.count >= 20, `frames during the pause: ${pause.count}`);
        assert(pause.level < -60, `the pause is heard at ${pause.level.toFixed(1)} dBFS`);
        await sleep(3000);
        assert((await recovery(session)) === null, `during the pause: ${await recovery(session)}`);

        // A new stream of the same client is heard, with nothing shown.
        await player.command("open");
        await eventually(async () => (await heard("tone again")).level > -20, "the new stream heard", 10_000, 0);
        assert((await recovery(session)) === null, `after the new stream: ${await recovery(session)}`);
        // The status pill pulses while it listens: a moment for the rest to come to rest.
        await sleep(800);
        screenshot("live-app-source-after-pause");

        // The client quits: the loss is shown with its retry.
        player.child.kill("SIGKILL");
        const text = await eventually(() => recovery(session), "the loss shown", 10_000);
        assert(/Retry audio/.test(text), `the loss: ${text}`);
        assert(text.includes("That app isn't running. Open it, then click Retry"), `the loss names the app: ${text}`);
        await sleep(800);
        screenshot("live-app-source-lost");
      } finally {
        player.child.kill("SIGKILL");
        if (player.child.exitCode === null && player.child.signalCode === null) await once(player.child, "exit");
        await ctx.restart();
      }
    },

    async "the sound server goes away mid-session: the other side is shown failed; Retry audio hears the client again"() {
      const session = await ctx.signedIn();
      const player = startPlayer("Zoom Meeting");
      try {
        assert((await player.ready) === "ready", "the tone player did not start");
        const { heard } = await liveWithPlayer(ctx, session, player);
        await sleep(800);
        screenshot("live-server-1-playing");

        // The server goes (a PipeWire restart, a crash): within seconds the other side shows as failed.
        soundServer("stop");
        const text = await eventually(
          async () => {
            const t = await recovery(session);
            return t && /meeting audio/.test(t) ? t : null;
          },
          "the other side's loss shown",
          5_000,
        );
        assert(/Retry audio/.test(text), `the loss: ${text}`);
        const gone = await heard("server gone");
        assert(gone.count === 0, `frames of the other side after the loss: ${gone.count}`);
        await sleep(800);
        screenshot("live-server-2-gone");
        // The audio panel names the other side as off, not as quiet.
        await session.click(await session.find(".audio-panel-summary"));
        const panel = await eventually(
          () => session.execute("return document.querySelector('.audio-panel-rows')?.innerText ?? null"),
          "the audio panel open",
        );
        assert(!/quiet/i.test(panel), `the audio panel: ${panel}`);
        await sleep(500);
        screenshot("live-server-2-gone-panel");
        await session.click(await session.find(".audio-panel-summary"));

        // The server comes back and the client plays again: "Retry audio" hears it.
        soundServer("start");
        await player.command("connect");
        await sleep(500);
        screenshot("live-server-3-back");
        await session.clickButton("Retry audio");
        await eventually(async () => (await heard("tone after the retry")).level > -20, "the client heard after the retry", 15_000, 0);
        await eventually(async () => (await recovery(session)) === null, "the recovery row gone", 5_000);
        await sleep(800);
        screenshot("live-server-4-retried");
      } finally {
        player.child.kill("SIGKILL");
        if (player.child.exitCode === null && player.child.signalCode === null) await once(player.child, "exit");
        soundServer("start");
        await ctx.restart();
      }
    },
  };
}

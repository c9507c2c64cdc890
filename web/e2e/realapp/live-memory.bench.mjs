// The web process's memory over a long live session in the real program (run by bench/live_memory.sh
// under the test services; VELTO_BUILD_DIR names the build). Three phases, each with sound on both
// channels (a tone into the fake microphone and one on the default output):
//   talk   the stand-in backend sends a final transcript line every 0.5 s, speakers taking turns, and
//          every 30 s a question with a 300-word answer streamed in 25 chunks;
//   quiet  the same session straight after, with nothing sent;
//   sound  a fresh program in a session with sound alone.
// It samples the RSS, PSS and private anonymous memory of the program's WebKitWebProcess and prints
// each phase's growth in MiB a minute (a least-squares slope), leaving out the first minutes of the talk
// and of the sound-only run while the page fills up, and whether that is flat.
//
// The collector works in cycles: while garbage is made faster than it is collected the web process climbs
// for some minutes and then falls back at a full collection, so a phase shorter than a cycle can show a
// climb alone; a longer VELTO_BENCH_TALK_MIN or VELTO_BENCH_SOUND_MIN shows whole cycles.
// Durations in minutes, from the environment: VELTO_BENCH_TALK_MIN (5), VELTO_BENCH_QUIET_MIN (1.5),
// VELTO_BENCH_SOUND_MIN (4), VELTO_BENCH_WARMUP_MIN (2); VELTO_BENCH_SAMPLE_S (5) between samples.
// VELTO_BENCH_SAMPLES=FILE keeps every sample as JSON; VELTO_BENCH_SCREENSHOTS=1 takes a picture of the
// screen as the talk ends (realapp/screenshots).
import { spawn } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import {
  assert,
  binary,
  childPids,
  createdSession,
  eventually,
  Session,
  sleep,
  startBackend,
  startWebDriver,
  stopAll,
  screenshot,
  stopPid,
  toneFile,
} from "./driver.mjs";

const minutes = (name, fallback) => {
  const v = Number(process.env[name]);
  return Number.isFinite(v) && v > 0 ? v : fallback;
};
const TALK_MIN = minutes("VELTO_BENCH_TALK_MIN", 5);
const QUIET_MIN = minutes("VELTO_BENCH_QUIET_MIN", 1.5);
const SOUND_MIN = minutes("VELTO_BENCH_SOUND_MIN", 4);
const WARMUP_MIN = Math.min(minutes("VELTO_BENCH_WARMUP_MIN", 2), TALK_MIN / 2, SOUND_MIN / 2);
const SAMPLE_MS = minutes("VELTO_BENCH_SAMPLE_S", 5) * 1000;
const FLAT_MIB_PER_MIN = 2;
const TALK = { lineMs: 500, questionMs: 30_000, answerWords: 300, answerChunks: 25 };

const MiB = 1024 * 1024;
const DEMO = { email: "demo@velto.test", password: "velto-demo" };

// ---- /proc ----

function descendants(pid) {
  const out = [];
  for (const c of childPids(pid)) out.push(c, ...descendants(c));
  return out;
}
const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};
function memoryOf(pid) {
  try {
    const rss = Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? NaN) * 1024;
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const pss = Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? NaN) * 1024;
    // Near what WebKit's own memory-pressure check counts: the process's private, anonymous memory.
    const anon = Number(/^Anonymous:\s+(\d+)/m.exec(rollup)?.[1] ?? NaN) * 1024;
    return { rss, pss, anon };
  } catch {
    return null;
  }
}
// The program's web process ("WebKitWebProcess", cut to 15 characters by the kernel): the largest, if
// there were more than one.
function webProcess(program) {
  const found = descendants(program).filter((p) => comm(p).startsWith("WebKitWebProces"));
  const sized = found.map((pid) => ({ pid, mem: memoryOf(pid) })).filter((p) => p.mem);
  sized.sort((a, b) => b.mem.rss - a.mem.rss);
  return sized[0]?.pid ?? null;
}

// ---- figures ----

// Least-squares slope of value (bytes) against time (ms), in MiB a minute.
function slope(samples, key) {
  if (samples.length < 3) return NaN;
  const n = samples.length;
  const mx = samples.reduce((s, p) => s + p.t, 0) / n;
  const my = samples.reduce((s, p) => s + p[key], 0) / n;
  let num = 0;
  let den = 0;
  for (const p of samples) {
    num += (p.t - mx) * (p[key] - my);
    den += (p.t - mx) ** 2;
  }
  return (num / den / MiB) * 60_000;
}
const mib = (b) => (b / MiB).toFixed(0);
const fmt = (v) => (Number.isFinite(v) ? `${v >= 0 ? "+" : ""}${v.toFixed(1)}` : "n/a");

// Flat means the process's own measures, RSS and its private anonymous memory, grow by no more than
// FLAT_MIB_PER_MIN. PSS is printed beside them: it also moves as other processes that share
// its libraries come and go.
function summary(label, samples, fromMs) {
  const kept = samples.filter((s) => s.t >= fromMs);
  const rate = { rss: slope(kept, "rss"), pss: slope(kept, "pss"), anon: slope(kept, "anon") };
  const first = kept[0];
  const last = kept.at(-1);
  const peak = samples.length ? Math.max(...samples.map((s) => s.rss)) : NaN;
  // A collection inside the window makes the slope negative: memory given back is no growth.
  const flat = [rate.rss, rate.anon].every((v) => Number.isFinite(v) && v <= FLAT_MIB_PER_MIN);
  const falls = flat && [rate.rss, rate.anon].some((v) => v < -FLAT_MIB_PER_MIN);
  const span = ((last?.t ?? 0) - (first?.t ?? 0)) / 60_000;
  const range = (key) => `${first ? mib(first[key]) : "?"} → ${last ? mib(last[key]) : "?"} MiB`;
  return {
    label,
    flat,
    line:
      `${label.padEnd(6)} RSS ${fmt(rate.rss)}, anonymous ${fmt(rate.anon)}, PSS ${fmt(rate.pss)} MiB/min over ${span.toFixed(1)} min ` +
      `(RSS ${range("rss")}, peak ${mib(peak)}; anonymous ${range("anon")}; PSS ${range("pss")}): ` +
      `${falls ? "falls" : flat ? "flat" : "GROWS"} (flat is at most +${FLAT_MIB_PER_MIN} MiB/min)`,
  };
}

// ---- the program ----

let backend;
let driver;
let session;
const players = [];

async function signIn() {
  await session.waitFor("nav.sidebar, #signin-email", 30_000);
  if ((await session.findAll("#signin-email")).length > 0) {
    if ((await session.execute("return localStorage.getItem('velto.apiUrl')")) !== backend.url) {
      // The server settings (Control+Shift+S) point the program at the stand-in; saving reloads the page.
      await session.keys(["Control", "Shift", "S"]);
      const address = await session.waitFor("#server-address");
      await session.clear(address);
      await session.type(address, backend.url);
      await session.clickButton("Save");
      await eventually(() => session.execute("return localStorage.getItem('velto.apiUrl')").then((v) => v === backend.url), "velto.apiUrl saved");
      await session.waitFor("#signin-email");
      // The reloaded page, not the one before it.
      await session.waitForText(".server-settings", "Using a custom server.");
    }
    await session.type(await session.find("#signin-email"), DEMO.email);
    await session.type(await session.find("#signin-password"), DEMO.password);
    await session.click(await session.find("button.signin-submit"));
    await session.waitFor("nav.sidebar", 30_000);
  }
  await sleep(1000);
  if (await session.execute("return !!document.querySelector('[role=dialog]')")) await session.clickButton("Skip tour").catch(() => {});
}

async function startLiveSession(play) {
  backend.state.livePlay = play;
  // The expanded window with the transcript beside the answers, as a user following a long call has it.
  await session.execute("localStorage.setItem('velto.desktop.panelMode', 'expanded'); localStorage.setItem('velto.sidePanel', 'open')");
  const before = backend.state.data.sessions.length;
  await session.keys(["Control", "N"]);
  await session.clickButton("Start session", { timeoutMs: 30_000 });
  await session.waitFor(".live-screen", 30_000);
  return createdSession(backend, before, 30_000);
}

// Frames the stand-in received on each channel (0: microphone, 1: the other side) over `ms`.
async function frameRates(id, ms) {
  const count = () => {
    const conns = backend.state.live.connections.filter((c) => c.sessionId === String(id));
    const recorded = conns.flatMap((c) => c.binaries);
    return [recorded.filter((f) => f[0] === 0).length, recorded.filter((f) => f[0] === 1).length];
  };
  const [m0, s0] = count();
  await sleep(ms);
  const [m1, s1] = count();
  return [((m1 - m0) * 1000) / ms, ((s1 - s0) * 1000) / ms];
}

// Samples the web process until `untilMs` after `t0`, into `samples` (t relative to `t0`).
async function sample(program, t0, untilMs, samples, phase) {
  while (Date.now() - t0 < untilMs) {
    const pid = webProcess(program);
    const mem = pid && memoryOf(pid);
    if (mem) samples.push({ t: Date.now() - t0, phase, pid, ...mem });
    await sleep(SAMPLE_MS);
  }
}

function playTone(device, seconds, hz) {
  const file = toneFile(seconds, hz, 0.3);
  const child = spawn("paplay", [`--device=${device}`, file], { stdio: "ignore" });
  child.on("error", () => {});
  players.push({ child, file });
}

async function stopTones() {
  for (const p of players.splice(0)) {
    await stopPid(p.child.pid);
    rmSync(p.file, { force: true });
  }
}

async function runTalk() {
  session = await Session.open(driver);
  await signIn();
  const total = TALK_MIN + QUIET_MIN;
  playTone("micsink", Math.ceil(total * 60) + 120, 300);
  playTone("spk", Math.ceil(total * 60) + 120, 500);
  const id = await startLiveSession({ ...TALK, forMs: TALK_MIN * 60_000 });
  const t0 = Date.now();
  const samples = [];
  const [mic, other] = await frameRates(id, 5000);
  await sample(session.pid, t0, TALK_MIN * 60_000, samples, "talk");
  if (process.env.VELTO_BENCH_SCREENSHOTS) screenshot("live-memory-talk-end");
  const lines = await session.execute("return document.querySelectorAll('.transcript-line').length").catch(() => "?");
  const sent = backend.state.live.connections.filter((c) => c.sessionId === String(id)).flatMap((c) => c.sent);
  const finals = sent.filter((m) => m.type === "transcript.final").length;
  const answers = sent.filter((m) => m.type === "answer.completed").length;
  const quiet = [];
  await sample(session.pid, t0, (TALK_MIN + QUIET_MIN) * 60_000, quiet, "quiet");
  const [mic2, other2] = await frameRates(id, 5000);
  await session.close();
  await stopTones();
  return { samples, quiet, mic, other, mic2, other2, lines, finals, answers };
}

async function runSound() {
  session = await Session.open(driver);
  await signIn();
  playTone("micsink", Math.ceil(SOUND_MIN * 60) + 120, 300);
  playTone("spk", Math.ceil(SOUND_MIN * 60) + 120, 500);
  const id = await startLiveSession({ lineMs: 0 });
  const t0 = Date.now();
  const samples = [];
  const [mic, other] = await frameRates(id, 5000);
  await sample(session.pid, t0, SOUND_MIN * 60_000, samples, "sound");
  await session.close();
  await stopTones();
  return { samples, mic, other };
}

const cleanup = async () => {
  await session?.close(5000).catch(() => {});
  await stopTones();
  await stopAll();
  await backend?.stop().catch(() => {});
};
for (const sig of ["SIGINT", "SIGTERM"]) process.on(sig, () => void cleanup().then(() => process.exit(130)));

let status = 0;
try {
  assert(process.env.VELTO_TEST_RUNTIME && process.env.DISPLAY, "run under scripts/with-services.sh");
  backend = await startBackend();
  driver = await startWebDriver();
  console.log(
    `live session memory (${binary}): talk ${TALK_MIN} min (a line every ${TALK.lineMs} ms, a ${TALK.answerWords}-word answer in ` +
      `${TALK.answerChunks} chunks every ${TALK.questionMs / 1000} s), then quiet ${QUIET_MIN} min; sound alone ${SOUND_MIN} min; ` +
      `growth leaves out the first ${WARMUP_MIN} min; a sample every ${SAMPLE_MS / 1000} s`,
  );
  const talk = await runTalk();
  const sound = await runSound();
  const rate = (m, o) => `${m.toFixed(0)}/s microphone, ${o.toFixed(0)}/s other side`;
  console.log(
    `  talk: ${talk.finals} final lines and ${talk.answers} answers sent, ${talk.lines} lines drawn at the end; frames ${rate(talk.mic, talk.other)} ` +
      `at the start, ${rate(talk.mic2, talk.other2)} at the end of the quiet; sound alone: frames ${rate(sound.mic, sound.other)}`,
  );
  const rows = [
    summary("talk", talk.samples, WARMUP_MIN * 60_000),
    summary("quiet", talk.quiet, 0),
    summary("sound", sound.samples, WARMUP_MIN * 60_000),
  ];
  for (const r of rows) console.log(`  web process ${r.line}`);
  const all = rows.every((r) => r.flat);
  console.log(`  web process memory after the first ${WARMUP_MIN} min: ${all ? "flat in every phase" : `GROWS in ${rows.filter((r) => !r.flat).map((r) => r.label).join(", ")}`}`);
  if (process.env.VELTO_BENCH_SAMPLES) {
    const { writeFileSync } = await import("node:fs");
    writeFileSync(process.env.VELTO_BENCH_SAMPLES, JSON.stringify({ talk: talk.samples, quiet: talk.quiet, sound: sound.samples }));
  }
  if (talk.mic < 5 || talk.other < 5 || sound.mic < 5 || sound.other < 5) {
    console.log("  the sound did not reach both channels: the figures are not those of a session with sound");
    status = 1;
  }
} catch (err) {
  console.log(`live session memory: FAILED\n${String(err?.stack ?? err).replace(/^/gm, "  ")}`);
  status = 1;
} finally {
  await cleanup();
}
process.exit(status);

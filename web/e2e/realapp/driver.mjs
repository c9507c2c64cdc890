// Drives the real program from outside: the stand-in backend, WebKitWebDriver (W3C WebDriver) launching
// the test build with --automation, X11 window queries and screenshots. Every process started here is
// remembered by pid and stopped by `stopAll()`; every wait is bounded.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../../..");
export const buildDir = process.env.VELTO_BUILD_DIR ?? join(repoRoot, "build/dev");
export const binary = join(buildDir, "velto");
export const appId = JSON.parse(readFileSync(join(repoRoot, "context/app-config.json"), "utf8")).identifier;
export const screenshotDir = join(here, "screenshots");

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const started = new Set(); // child processes we own

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function assert(cond, message) {
  if (!cond) throw new Error(message);
}

// Polls `f` until it returns a truthy value; throws `what` after `timeoutMs`.
export async function eventually(f, what, timeoutMs = 10_000, stepMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      const v = await f();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms: ${what}${last ? ` (${last.message ?? last})` : ""}`);
    await sleep(stepMs);
  }
}

export function sh(cmd, args, timeoutMs = 10_000) {
  try {
    return execFileSync(cmd, args, { encoding: "utf8", timeout: timeoutMs, stdio: ["ignore", "pipe", "ignore"] }).trim();
  } catch (e) {
    return typeof e.stdout === "string" ? e.stdout.trim() : "";
  }
}

// A mono sine at `amplitude` of full scale, as a WAV file.
export function toneFile(seconds, hz, amplitude) {
  const file = join(tmpdir(), `velto-tone-${process.pid}-${seconds}-${hz}-${amplitude}.wav`);
  execFileSync("sox", ["-n", "-r", "48000", "-c", "1", "-b", "16", file, "synth", String(seconds), "sine", String(hz), "vol", String(amplitude)]);
  return file;
}

// The RMS level of 16-bit little-endian samples, and that level in dB of full scale.
export function rmsOf(samples) {
  let sum = 0;
  for (let i = 0; i < samples.length; i += 2) {
    const v = samples.readInt16LE(i) / 32768;
    sum += v * v;
  }
  return Math.sqrt(sum / (samples.length / 2));
}
export const dbfs = (rms) => 20 * Math.log10(rms);

export function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once("error", rej);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

function own(child) {
  // A missing executable shows up as a timeout of the wait that follows, not as a crash.
  child.on("error", () => {});
  started.add(child);
  child.once("exit", () => started.delete(child));
  return child;
}

// Children of a pid (WebKitWebDriver's launched program), read from /proc.
export function childPids(pid) {
  const out = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    }
  } catch {
    // gone
  }
  return out;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    // A zombie counts as gone.
    return !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, "utf8"));
  } catch {
    return false;
  }
}

export async function stopPid(pid, graceMs = 5000) {
  if (!alive(pid)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  const end = Date.now() + graceMs;
  while (alive(pid) && Date.now() < end) await sleep(50);
  if (alive(pid)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone
    }
  }
}

// Stops every process this module started (and the programs WebKitWebDriver launched), by pid.
export async function stopAll() {
  const kids = [...started];
  const programs = kids.flatMap((c) => childPids(c.pid));
  for (const pid of programs) await stopPid(pid);
  for (const c of kids) await stopPid(c.pid);
}

// A module of the page (TypeScript) as one script that defines `name`, to run in the real window.
export async function pageBundle(input, name) {
  const { build } = await import("rolldown");
  const out = await build({ input, output: { format: "iife", name }, write: false });
  return out.output[0].code;
}

// ---- The stand-in backend ----

export async function startBackend() {
  const { startFakeBackend } = await import(join(repoRoot, "test/fake-backend/server.mjs"));
  return startFakeBackend({ port: 0 });
}

// The one session that Start created: the newest, once there are more than `before` (the count read
// before the click). The last live connection may still be an earlier session's until the new one connects.
export async function createdSession(backend, before, timeoutMs = 20_000) {
  const sessions = () => backend.state.data.sessions;
  const id = await eventually(() => sessions().length > before && sessions()[0].id, "the session Start created", timeoutMs);
  assert(sessions().length === before + 1, `sessions created: ${sessions().length - before}`);
  return id;
}

// Records the default output's monitor ("spk" in with-services.sh) as 16 kHz mono samples.
export function recordOutput() {
  const chunks = [];
  const rec = own(spawn("parec", ["--device=spk.monitor", "--format=s16le", "--rate=16000", "--channels=1", "--latency-msec=50"], {
    stdio: ["ignore", "pipe", "ignore"],
  }));
  rec.stdout.on("data", (d) => chunks.push(d));
  return {
    stop: () => {
      rec.kill();
      return Buffer.concat(chunks);
    },
  };
}

// ---- Launches of the program outside WebDriver (a second instance) ----

export function launchProgram(args = [], { program = binary, env = {} } = {}) {
  const child = own(spawn(program, args, { stdio: "ignore", env: { ...process.env, ...env } }));
  const exited = new Promise((res) => child.once("exit", (code, signal) => res(code ?? 128 + (signal ? 15 : 0))));
  return { pid: child.pid, exited };
}

// ---- WebKitWebDriver ----

// `env`: more environment for the programs it launches.
// What WebKitWebDriver and the programs it launches print goes to `log`, for a failing case to show.
export async function startWebDriver({ env = {} } = {}) {
  const port = await freePort();
  const log = join(process.env.VELTO_TEST_RUNTIME ?? tmpdir(), `webdriver-${port}.log`);
  const fd = openSync(log, "a");
  const child = own(spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", fd, fd], env: { ...process.env, ...env } }));
  closeSync(fd);
  const url = `http://127.0.0.1:${port}`;
  await eventually(async () => (await fetch(`${url}/status`, { signal: AbortSignal.timeout(1000) })).ok, "WebKitWebDriver /status");
  return { url, pid: child.pid, log, stop: () => stopPid(child.pid) };
}

// The end of a log from byte `from` on: at most `lines` lines.
export function logSince(file, from, lines = 25) {
  try {
    const text = readFileSync(file).subarray(from).toString("utf8");
    return text.split("\n").filter(Boolean).slice(-lines);
  } catch {
    return [];
  }
}

export function logSize(file) {
  try {
    return statSync(file).size;
  } catch {
    return 0;
  }
}

async function request(method, url, body, timeoutMs = 30_000) {
  const res = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await res.text();
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    throw new Error(`${method} ${url}: ${res.status} ${text.slice(0, 200)}`);
  }
  if (!res.ok || (json.value && json.value.error)) {
    const err = new Error(`${method} ${url}: ${json.value?.error ?? res.status}: ${json.value?.message ?? text.slice(0, 200)}`);
    err.webdriver = json.value?.error;
    throw err;
  }
  return json.value;
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
    this.base = `${driver.url}/session/${id}`;
    // The program WebKitWebDriver launched for this session.
    this.pid = childPids(driver.pid).find((p) => readCmdline(p).includes("--automation")) ?? null;
  }

  // Opens a session: WebKitWebDriver launches the program (the build's, unless `program` names another
  // copy) with --automation.
  static async open(driver, args = [], { program = binary } = {}) {
    const before = new Set(childPids(driver.pid));
    const value = await request(
      "POST",
      `${driver.url}/session`,
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation", ...args] } } } },
      60_000,
    );
    const s = new Session(driver, value.sessionId, value.capabilities);
    s.pid = childPids(driver.pid).find((p) => !before.has(p)) ?? s.pid;
    return s;
  }

  cmd(method, path, body, timeoutMs) {
    return request(method, `${this.base}${path}`, body, timeoutMs);
  }

  title() {
    return this.cmd("GET", "/title");
  }

  // Runs `script` (a function body) in the page; `return` gives the value.
  execute(script, args = [], timeoutMs = 30_000) {
    return this.cmd("POST", "/execute/sync", { script, args }, timeoutMs);
  }

  // The last argument of the script is the callback to call with the result.
  executeAsync(script, args = [], timeoutMs = 30_000) {
    return this.cmd("POST", "/execute/async", { script, args }, timeoutMs);
  }

  async find(css) {
    const v = await this.cmd("POST", "/element", { using: "css selector", value: css });
    return v[ELEMENT];
  }

  async findAll(css) {
    const v = await this.cmd("POST", "/elements", { using: "css selector", value: css });
    return v.map((e) => e[ELEMENT]);
  }

  // Waits (bounded) for an element matching `css`, and returns its id.
  waitFor(css, timeoutMs = 15_000) {
    return eventually(async () => (await this.findAll(css))[0], `element ${css}`, timeoutMs, 150);
  }

  // Waits for an element whose text contains `text` among those matching `css`.
  async waitForText(css, text, timeoutMs = 15_000) {
    return eventually(
      () => this.execute("return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.includes(arguments[1]))", [css, text]),
      `${css} with text "${text}"`,
      timeoutMs,
      150,
    );
  }

  click(el) {
    return this.cmd("POST", `/element/${el}/click`, {});
  }

  type(el, text) {
    return this.cmd("POST", `/element/${el}/value`, { text });
  }

  clear(el) {
    return this.cmd("POST", `/element/${el}/clear`, {});
  }

  // Clicks the first button whose text starts with `text`. `dom` clicks through the page instead of
  // WebDriver, for a button that hides the window (a click there waits for a paint that never comes) or
  // replaces the program; that click comes once this command has answered, so it cannot take the answer
  // with it.
  async clickButton(text, { timeoutMs = 15_000, dom = false } = {}) {
    const id = await eventually(
      () =>
        this.execute(
          "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim().startsWith(arguments[0]));" +
            "if (!b) return null; b.setAttribute('data-e2e-target', arguments[1]); return arguments[1];",
          [text, `t${Date.now()}`],
        ),
      `button "${text}"`,
      timeoutMs,
      150,
    );
    if (dom) await this.execute("const b = document.querySelector(arguments[0]); setTimeout(() => b.click(), 0)", [`[data-e2e-target="${id}"]`]);
    else await this.click(await this.find(`[data-e2e-target="${id}"]`));
  }

  // Waits (bounded) until no animation runs and two frames have been drawn: a picture taken then
  // shows the page as it settles, not mid-animation.
  async settle(timeoutMs = 10_000) {
    await eventually(
      () => this.execute("return document.getAnimations().every((a) => a.playState !== 'running')"),
      "animations finished",
      timeoutMs,
    );
    await this.executeAsync(
      "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));",
      [],
      timeoutMs,
    );
  }

  // A key chord through the actions API, e.g. keys(["Control", "Shift", "S"]).
  async keys(chord) {
    const code = { Control: "\uE009", Shift: "\uE008", Alt: "\uE00A", Meta: "\uE03D", Enter: "\uE007", Escape: "\uE00C" };
    const k = chord.map((c) => code[c] ?? c);
    const actions = [...k.map((value) => ({ type: "keyDown", value })), ...[...k].reverse().map((value) => ({ type: "keyUp", value }))];
    await this.cmd("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.cmd("DELETE", "/actions");
  }

  // Ends the session; WebKitWebDriver closes the program. Waits (bounded) for its process to end.
  async close(timeoutMs = 15_000) {
    const pid = this.pid;
    await this.cmd("DELETE", "", undefined, timeoutMs).catch(() => {});
    if (pid) {
      const end = Date.now() + timeoutMs;
      while (alive(pid) && Date.now() < end) await sleep(50);
      if (alive(pid)) await stopPid(pid);
    }
  }
}

function readCmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  } catch {
    return [];
  }
}

// ---- X11 ----

// The program's visible main window (an X window id), or null.
export function mainWindow(pid) {
  const out = sh("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", "^Velto$"]);
  return out.split("\n").filter(Boolean)[0] ?? null;
}

export function waitMainWindow(pid, timeoutMs = 15_000) {
  return eventually(() => mainWindow(pid), `a visible window titled Velto of pid ${pid}`, timeoutMs);
}

// The client area's size and the frame's position, as xwininfo reports them.
export function geometry(wid) {
  const info = sh("xwininfo", ["-id", wid]);
  const num = (key) => {
    const m = new RegExp(`${key}\\s+(-?\\d+)`).exec(info);
    return m ? Number(m[1]) : NaN;
  };
  return {
    x: num("Absolute upper-left X:"),
    y: num("Absolute upper-left Y:"),
    width: num("Width:"),
    height: num("Height:"),
    mapped: /Map State:\s+IsViewable/.test(info),
  };
}

// Whether the window is mapped (false once it is hidden).
export function isViewable(wid) {
  return geometry(wid).mapped;
}

export function screenshot(name) {
  mkdirSync(screenshotDir, { recursive: true });
  const file = join(screenshotDir, `${name}.png`);
  sh("import", ["-window", "root", file], 20_000);
  assert(existsSync(file), `no screenshot ${file}`);
  return file;
}

// ---- Keyring ----

// The attributes of the token's keyring items for this application ("" when there is none).
export function keyringItems() {
  // secret-tool prints the attributes on standard error; standard output (with the secret) is dropped.
  const r = spawnSync("secret-tool", ["search", "--all", "service", appId, "account", "access_token"], {
    encoding: "utf8",
    timeout: 10_000,
    stdio: ["ignore", "ignore", "pipe"],
  });
  return (r.stderr ?? "")
    .split("\n")
    .filter((l) => l.startsWith("attribute."))
    .join("\n");
}

// The steps of a screenshot question in the real program, for the cases that ask one: a window of known
// pixels (the scrollpage fixture), the live screen's Screenshot control, a real X pointer drag in the
// selector window, Analyze, and the picture the stand-in backend kept.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { assert, buildDir, eventually, geometry, mainWindow, sh, sleep, stopPid } from "./driver.mjs";

const FIXTURE = join(buildDir, "tests/screen/scrollpage");
export const W = 480;
export const H = 360;
const SELECTOR_TITLE = "Velto — select area";

// The fixture window; resolves once it is drawn, with its X id and its stop.
export async function startFixture(expectFile) {
  const args = ["--width", String(W), "--height", String(H), "--header", "40", "--bar", "10", "--rows", "40", "--length", "2400"];
  if (expectFile) args.push("--expect", expectFile);
  const child = spawn(FIXTURE, args, { stdio: ["ignore", "pipe", "ignore"] });
  child.on("error", () => {});
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  const wid = await eventually(() => /^ready (\d+)/m.exec(out)?.[1], "the fixture window", 10_000);
  return { wid, stop: () => stopPid(child.pid) };
}

// Raw 8-bit RGB of an image file or buffer, through ImageMagick.
export function rgb(input, format = "png") {
  const r = spawnSync("convert", [`${format}:-`, "-depth", "8", "rgb:-"], {
    input: typeof input === "string" ? readFileSync(input) : input,
    maxBuffer: 256 * 1024 * 1024,
  });
  assert(r.status === 0, `convert failed: ${r.stderr}`);
  return r.stdout;
}

export function screenRgb(x, y, w, h) {
  const r = spawnSync("import", ["-window", "root", "-crop", `${w}x${h}+${x}+${y}`, "-depth", "8", "rgb:-"], {
    maxBuffer: 64 * 1024 * 1024,
    timeout: 20_000,
  });
  assert(r.status === 0, "import failed");
  return r.stdout;
}

export function pngSize(buf) {
  return { width: buf.readUInt32BE(16), height: buf.readUInt32BE(20) };
}

// The steps that drive the program; they keep the main window's WebDriver handle between them.
export function selectorSteps(ctx) {
  let mainHandle = null;

  // Places the fixture left of the main window, where nothing of the program covers it.
  async function placeFixture(fixture, session) {
    sh("xdotool", ["windowmove", fixture.wid, "8", "120"]);
    sh("xdotool", ["windowraise", fixture.wid]);
    const main = geometry(mainWindow(session.pid));
    const g = await eventually(() => {
      const now = geometry(fixture.wid);
      return now.mapped && now.width === W && now.x < 100 ? now : null;
    }, "the fixture in place");
    assert(g.x + W <= main.x || g.y + H <= main.y, `the main window ${JSON.stringify(main)} covers the fixture ${JSON.stringify(g)}`);
    await sleep(300);
    return g;
  }

  // The live screen of a demo session, started from home unless it shows already.
  async function liveScreen(session) {
    if ((await session.findAll(".live-screen")).length === 0) {
      await session.keys(["Control", "N"]);
      await session.clickButton("Start session");
      await session.waitFor(".live-screen", 20_000);
    }
    await eventually(
      () =>
        session.execute(
          "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Screenshot');" +
            "return !!b && !b.disabled && b.getAttribute('aria-disabled') !== 'true'",
        ),
      "the Screenshot control enabled",
      20_000,
    );
  }

  // Ends the live session: home again for the next case.
  async function endLive(session) {
    await session.cmd("POST", "/window", { handle: mainHandle }).catch(() => {});
    await session.execute("[...document.querySelectorAll('.live-screen button')].find((b) => b.textContent.trim() === 'End')?.click()");
    await session.clickButton("End session", { dom: true });
    await session.waitFor("nav.sidebar", 15_000);
  }

  // Screenshot in the live screen, then WebDriver in the selector window that opens.
  async function openSelector(session) {
    mainHandle = await session.cmd("GET", "/window");
    await session.clickButton("Screenshot", { dom: true });
    await session.waitForText("[role=status]", "Select an area in the screenshot window");
    await eventually(async () => {
      for (const h of await session.cmd("GET", "/window/handles")) {
        if (h === mainHandle) continue;
        await session.cmd("POST", "/window", { handle: h });
        // The first question to a page still loading can go unanswered: ask again rather than wait.
        if ((await session.cmd("GET", "/title", undefined, 3000)) === SELECTOR_TITLE) return h;
      }
      await session.cmd("POST", "/window", { handle: mainHandle });
      return null;
    }, "the selector window", 30_000);
    await session.waitFor(".selector-drawing");
    await session.settle();
  }

  // A real pointer drag through the X server, over the fixture's whole content.
  function dragOver(g) {
    sh("xdotool", ["mousemove", "--sync", String(g.x), String(g.y), "mousedown", "1"]);
    sh("xdotool", ["mousemove", "--sync", String(g.x + W / 2), String(g.y + H / 2)]);
    sh("xdotool", ["mousemove", "--sync", String(g.x + W), String(g.y + H), "mouseup", "1"]);
  }

  // The preview's picture decoded and drawn, so a screenshot shows it.
  async function previewShown(session, timeoutMs) {
    await session.waitFor("img[alt='Selected area']", timeoutMs);
    await eventually(
      () => session.execute("const i = document.querySelector(\"img[alt='Selected area']\"); return i.complete && i.naturalWidth > 0"),
      "the preview decoded",
    );
    await session.settle();
  }

  // Analyze in the selector; the live screen uploads the picture. Resolves to the bytes the stand-in kept.
  async function analyze(session) {
    const before = ctx.backend.screenshots().length;
    await session.clickButton("Analyze", { dom: true });
    await session.cmd("POST", "/window", { handle: mainHandle });
    await session.waitForText("[role=status]", "Screenshot accepted.", 20_000);
    const kept = ctx.backend.screenshots();
    assert(kept.length === before + 1, `${kept.length - before} pictures uploaded`);
    const last = kept.at(-1);
    assert(last.filename === "screenshot.png" && last.type === "image/png", `upload ${last.filename} ${last.type}`);
    await eventually(async () => (await session.cmd("GET", "/window/handles")).length === 1, "the selector closed");
    return Buffer.from(last.bytes, "base64");
  }

  return { placeFixture, liveScreen, endLive, openSelector, dragOver, previewShown, analyze };
}

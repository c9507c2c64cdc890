// Global shortcuts and window privacy in the real program: X key grabs pressed with xdotool, a
// combination another X client holds, and the privacy choice as the window system sees it.
import { spawn } from "node:child_process";
import { assert, eventually, isViewable, screenshot, sh, sleep, stopPid, waitMainWindow } from "./driver.mjs";

const isRegistered = (session, accel) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__VELTO__.invoke("plugin:global-shortcut|is_registered", { shortcut: arguments[0] }).then(done, () => done(false));`,
    [accel],
  );

const press = (keys) => sh("xdotool", ["key", "--clearmodifiers", keys]);

// Saves a shortcut map the way the settings screen does, so the page registers again.
const saveShortcuts = (session, map) =>
  session.execute(
    `if (arguments[0]) localStorage.setItem("velto.globalShortcuts", JSON.stringify(arguments[0]));
     else localStorage.removeItem("velto.globalShortcuts");
     window.dispatchEvent(new Event("velto:shortcuts-changed"));`,
    [map],
  );

// Another X client that grabs Ctrl+Alt+K (with and without Caps and Num Lock) until its input closes.
const GRABBER = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
root = x.XDefaultRootWindow(d)
code = x.XKeysymToKeycode(d, x.XStringToKeysym(b"k"))
for lock in (0, 2, 16, 18):
    x.XGrabKey(d, code, 4 | 8 | lock, root, 1, 1, 1)
x.XSync(d, 0)
print("grabbed", flush=True)
sys.stdin.read()
`;

async function startGrabber() {
  const child = spawn("python3", ["-c", GRABBER], { stdio: ["pipe", "pipe", "inherit"] });
  child.on("error", () => {});
  await eventually(
    () => new Promise((res) => (child.stdout.readableLength ? res(true) : child.stdout.once("data", () => res(true)))),
    "the grabbing X client",
    10_000,
  );
  return {
    stop: async () => {
      child.stdin.end();
      await stopPid(child.pid, 2000);
    },
  };
}

export function cases(ctx) {
  return {
    async "a registered shortcut pressed with xdotool hides and shows the window; the transparency keys change the opacity"() {
      const session = await ctx.signedIn();
      const wid = await waitMainWindow(session.pid);
      await eventually(() => isRegistered(session, "CommandOrControl+Shift+1"), "Ctrl+Shift+1 registered");
      press("ctrl+shift+1");
      await eventually(() => !isViewable(wid), "the window hidden by Ctrl+Shift+1");
      press("ctrl+shift+1");
      await eventually(() => isViewable(wid), "the window shown again by Ctrl+Shift+1");

      // The window manager here (openbox) holds Ctrl+Alt+arrows for its desktops, so the transparency
      // actions move to keys of their own.
      await saveShortcuts(session, { moreTransparent: "CommandOrControl+Alt+J", lessTransparent: "CommandOrControl+Alt+U" });
      try {
        await eventually(() => isRegistered(session, "CommandOrControl+Alt+U"), "Ctrl+Alt+U registered");
        const opacity = () => session.execute("return JSON.parse(localStorage.getItem('velto.glass') ?? '{\"opacity\":1}').opacity");
        const before = await opacity();
        press("ctrl+alt+j");
        await eventually(async () => Math.abs((await opacity()) - (before - 0.1)) < 1e-9, `opacity ${before} - 0.1`);
        press("ctrl+alt+u");
        await eventually(async () => (await opacity()) === before, "opacity restored");
      } finally {
        await saveShortcuts(session, null);
      }
    },

    async "a combination another program holds shows as taken; a duplicate is refused natively and fires once"() {
      const session = await ctx.signedIn();
      const wid = await waitMainWindow(session.pid);
      const grabber = await startGrabber();
      try {
        await saveShortcuts(session, { screenshot: "CommandOrControl+Alt+K", copyAnswer: "CommandOrControl+Shift+1" });
        await session.clickButton("Settings");
        await session.waitForText('.settings-shortcuts li[data-action="screenshot"]', "Taken by another app");
        await session.waitForText('.settings-shortcuts li[data-action="copyAnswer"]', "Used twice");
        // The window manager's own Ctrl+Alt+Down is another program's too.
        await session.waitForText('.settings-shortcuts li[data-action="moreTransparent"]', "Taken by another app");

        // The press reaches the first registration only.
        await session.execute(
          "window.__heard = []; window.addEventListener('velto:shortcut', (e) => window.__heard.push(e.detail));",
        );
        press("ctrl+shift+1");
        await eventually(() => !isViewable(wid), "the window hidden");
        press("ctrl+shift+1");
        await eventually(() => isViewable(wid), "the window shown");
        await sleep(300);
        const heard = await session.execute("return window.__heard");
        assert(JSON.stringify(heard) === '["toggleWindow","toggleWindow"]', `events: ${JSON.stringify(heard)}`);
        await session.settle();
        screenshot("settings-shortcut-taken");
      } finally {
        await grabber.stop();
        await saveShortcuts(session, null);
      }
    },

    async "window privacy on Linux: the shield never claims exclusion; hiding from the taskbar sets the skip hint"() {
      const session = await ctx.signedIn();
      const wid = await waitMainWindow(session.pid);
      await session.clickButton("Settings");
      await session.waitFor(".privacy-panel");
      const unverifiable = "Capture exclusion cannot be verified on this platform. The sharing tool may still show Velto.";
      const skipTaskbar = () => /_NET_WM_STATE_SKIP_TASKBAR/.test(sh("xprop", ["-id", wid, "_NET_WM_STATE"]));
      const check = async (label) => {
        const id = `privacy-${Date.now()}`;
        await session.execute(
          `const l = [...document.querySelectorAll(".privacy-check")].find((e) => e.textContent.includes(arguments[0]));
           l.querySelector("input").setAttribute("data-e2e-target", arguments[1]);`,
          [label, id],
        );
        await session.click(await session.find(`[data-e2e-target="${id}"]`));
      };
      try {
        await check("Privacy shield");
        await session.waitForText(".privacy-status-text", unverifiable);
        await check("Hide from the taskbar");
        await eventually(skipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR on the main window");
        await session.settle();
        screenshot("settings-privacy-linux");
        const text = await session.execute("return document.body.textContent");
        assert(!/reports capture exclusion enabled/.test(text), "the page claims capture exclusion");
        const stored = await session.execute("return JSON.parse(localStorage.getItem('velto.windowPrivacy'))");
        assert(stored.shield && stored.hideFromTaskbar && stored.chosen, JSON.stringify(stored));
      } finally {
        await check("Hide from the taskbar").catch(() => {});
        await check("Privacy shield").catch(() => {});
      }
      await eventually(() => !skipTaskbar(), "the skip hint removed");
      await session.clickButton("Home");
    },
  };
}

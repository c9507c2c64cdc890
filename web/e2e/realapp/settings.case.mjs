// The settings screen in the real program: the theme as the X server draws the window, kept across a
// restart, and the key recorder with the global shortcuts on.
import { assert, eventually, screenshot, sh, sleep, waitMainWindow } from "./driver.mjs";
import { above } from "./live.case.mjs";

const press = (keys) => sh("xdotool", ["key", "--clearmodifiers", keys]);

const isRegistered = (session, accel) =>
  session.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__VELTO__.invoke("plugin:global-shortcut|is_registered", { shortcut: arguments[0] }).then(done, () => done(false));`,
    [accel],
  );

// The red, green and blue of one pixel of the window, as the X server draws it.
function pixel(wid, x, y) {
  const out = sh("import", ["-window", wid, "-crop", `1x1+${x}+${y}`, "-depth", "8", "txt:-"], 20_000);
  const m = /\((\d+),(\d+),(\d+)/.exec(out);
  assert(m, `no pixel in: ${out}`);
  return m.slice(1, 4).map(Number);
}

// A point of the header strip beside the account button: plain canvas in either theme.
const canvas = (wid) => pixel(wid, 600, 8);
const isDark = (rgb) => rgb.every((c) => c < 80);
const isLight = (rgb) => rgb.every((c) => c > 200);

async function openSettings(session) {
  await session.clickButton("Settings");
  await session.waitFor("#settings-appearance");
}

const chooseTheme = async (session, value) =>
  session.click(await session.find(`#settings-appearance select option[value="${value}"]`));

export function cases(ctx) {
  return {
    async "the theme changes the window and survives a restart"() {
      let session = await ctx.signedIn();
      let wid = await waitMainWindow(session.pid);
      await openSettings(session);
      await session.settle();
      assert(isLight(canvas(wid)), `light canvas at first: ${canvas(wid)}`);
      // The window's place above others is the live screen's: Settings leaves it as it is.
      assert(above(wid), "_NET_WM_STATE_ABOVE at first");
      try {
        await chooseTheme(session, "dark");
        await eventually(() => isDark(canvas(wid)), `a dark canvas (now ${canvas(wid)})`);
        await session.settle();
        screenshot("settings-dark");

        await ctx.restart();
        session = await ctx.signedIn();
        wid = await waitMainWindow(session.pid);
        await eventually(() => isDark(canvas(wid)), `dark after a restart (now ${canvas(wid)})`);
        await openSettings(session);
        const theme = await session.execute(`return document.querySelector("#settings-appearance select").value`);
        assert(theme === "dark", `theme after a restart: ${theme}`);
        await session.settle();
        screenshot("settings-after-restart");
      } finally {
        // Back to the default for the cases after this one, on whichever program runs now.
        session = await ctx.signedIn();
        wid = await waitMainWindow(session.pid);
        await session.execute(`localStorage.removeItem("velto.theme");`);
        await ctx.restart();
        session = await ctx.signedIn();
        wid = await waitMainWindow(session.pid);
      }
      await eventually(() => isLight(canvas(wid)), "light again");
    },

    async "with shortcuts on, the key recorder takes Ctrl+Shift+2 and the screenshot action does not fire"() {
      const session = await ctx.signedIn();
      const wid = await waitMainWindow(session.pid);
      await openSettings(session);
      await eventually(() => isRegistered(session, "CommandOrControl+Shift+2"), "Ctrl+Shift+2 registered");
      await session.execute(
        "window.__heardHere = []; window.__hear = (e) => window.__heardHere.push(e.detail); window.addEventListener('velto:shortcut', window.__hear);",
      );
      const heard = () => session.execute("return window.__heardHere");
      sh("xdotool", ["windowactivate", "--sync", wid]);

      // The grab is live: outside the recorder the press is the screenshot action.
      press("ctrl+shift+2");
      await eventually(async () => (await heard()).includes("screenshot"), "the screenshot action from Ctrl+Shift+2");
      await session.execute("window.__heardHere.length = 0");

      const row = 'li[data-action="answer"]';
      try {
        await session.click(await session.find(`${row} .settings-shortcut-key`));
        await session.waitForText(row, "Press keys…");
        await eventually(async () => !(await isRegistered(session, "CommandOrControl+Shift+2")), "the grabs released while recording");
        press("ctrl+shift+2");
        await session.waitForText(row, "Ctrl+Shift+2");
        await sleep(300);
        assert(JSON.stringify(await heard()) === "[]", `actions fired while recording: ${JSON.stringify(await heard())}`);
        const stored = await session.execute("return JSON.parse(localStorage.getItem('velto.globalShortcuts'))");
        assert(stored.answer === "CommandOrControl+Shift+2", `stored: ${JSON.stringify(stored)}`);
        await session.waitForText(row, "Used twice");
        await session.waitForText('li[data-action="screenshot"]', "Used twice");
        // Recording over, the grabs are back.
        await eventually(() => isRegistered(session, "CommandOrControl+Shift+1"), "registered again after recording");
        await session.settle();
        screenshot("settings-shortcut-recorded");
      } finally {
        await session.execute(
          `window.removeEventListener("velto:shortcut", window.__hear);
           localStorage.removeItem("velto.globalShortcuts"); window.dispatchEvent(new Event("velto:shortcuts-changed"));`,
        );
      }
      await session.clickButton("Home");
    },
  };
}

// The live screen in the real program: the demo session of the stand-in backend streams a long answer
// and a coding answer; the window takes the compact and expanded sizes; Copy reaches the clipboard;
// ending the session goes back home. From the compact window, the window options grow the window and
// open the phone companion (whose link reaches the clipboard) or the critique card.
import { assert, eventually, geometry, screenshot, sh, sleep, waitMainWindow } from "./driver.mjs";

export const above = (wid) => /_NET_WM_STATE_ABOVE/.test(sh("xprop", ["-id", wid, "_NET_WM_STATE"]));

async function startDemo(session) {
  await session.keys(["Control", "N"]);
  await session.clickButton("Start session");
  await session.waitFor(".live-screen", 20_000);
}

async function endSession(session) {
  await session.execute("[...document.querySelectorAll('.settings-bar button')].find((b) => b.textContent.trim() === 'End').click()");
  await session.clickButton("End session", { dom: true });
  await session.waitFor("nav.sidebar", 15_000);
}

// Picks an entry of the live header's "Window options" menu.
async function windowOption(session, label) {
  await session.click(await session.find('button[aria-label="Window options"]'));
  await session.click(await session.waitFor(`[role="menuitem"][data-label="${label}"]`));
}

export function cases(ctx) {
  return {
    async "a live session streams the demo answers, in compact and expanded mode, and ends"() {
      const session = await ctx.signedIn();
      await session.execute("localStorage.removeItem('velto.desktop.panelMode')");
      await startDemo(session);
      const wid = await waitMainWindow(session.pid);
      await eventually(() => {
        const g = geometry(wid);
        return g.width === 380 && g.height === 520;
      }, `the compact window (now ${JSON.stringify(geometry(wid))})`);

      // The demo: a streamed answer with key points, which the candidate then says.
      await session.waitForText(".answer-lead", "token bucket", 30_000);
      await eventually(
        () => session.execute("return document.querySelectorAll('.key-point[aria-pressed=\"true\"]').length >= 2"),
        "key points ticked by the candidate's words",
        30_000,
      );
      // The status pill pulses for as long as it listens: let the rest come to rest, then take it.
      await sleep(800);
      screenshot("live-compact-long");
      // The coding answer comes next; the demo is over once it has finished streaming.
      await session.waitFor(".code-block", 40_000);
      await eventually(() => session.execute("return !document.querySelector('.answer-card.is-streaming')"), "the coding answer finished", 20_000);

      // Copy goes through the page's clipboard access of the real webview (a real click: the page
      // may write the clipboard only in answer to the user).
      const found = await session.execute(
        "const b = [...document.querySelectorAll('.answer-actions button')].find((e) => e.textContent.trim() === 'Copy');" +
          "if (!b) return false; b.setAttribute('data-e2e-target', 'copy'); return true;",
      );
      assert(found, "no Copy button");
      await session.click(await session.find("[data-e2e-target=copy]"));
      const copied = await eventually(
        () => session.execute("return document.querySelector('[data-e2e-target=copy]')?.textContent.trim()").then((t) => (t === "Copy" ? null : t)),
        "the Copy button's answer",
      );
      assert(copied === "Copied", `Copy did not reach the clipboard: ${copied}`);

      await session.execute("document.querySelector('[aria-label=\"Switch to expanded mode\"]').click()");
      await eventually(() => {
        const g = geometry(wid);
        return g.width === 920 && g.height === 680;
      }, `the expanded window (now ${JSON.stringify(geometry(wid))})`);
      await session.execute("document.querySelector('.code-block').scrollIntoView({ block: 'center' })");
      await sleep(800);
      screenshot("live-expanded-code");

      await endSession(session);
      const ended = ctx.backend.state.live.connections.at(-1)?.texts.some((m) => m.type === "session.end");
      assert(ended, "the server was not told that the session ended");
    },

    async "the window options grow the compact window and open the phone companion or the critique card; Copy link reaches the clipboard"() {
      const session = await ctx.signedIn();
      await session.execute("localStorage.removeItem('velto.desktop.panelMode')");
      await startDemo(session);
      const wid = await waitMainWindow(session.pid);
      const size = (w, h) => eventually(() => geometry(wid).width === w && geometry(wid).height === h, `the window ${w}×${h} (now ${JSON.stringify(geometry(wid))})`);
      await size(380, 520);

      await windowOption(session, "Follow on your phone");
      await size(920, 680);
      await session.waitFor('[role="dialog"][aria-label="Follow on your phone"] [aria-label="QR code for the phone link"]', 15_000);
      // A real click: the page may write the clipboard only in answer to the user.
      await session.clickButton("Copy link");
      await session.waitForText('[role="dialog"] button', "Copied", 5000);
      const refused = await session.execute("return document.querySelector('[role=\"dialog\"] [role=alert]')?.textContent ?? null");
      assert(refused === null, `Copy link was refused: ${refused}`);
      // The status pill may pulse while it listens, and the page then never settles: a moment for the rest.
      await sleep(800);
      screenshot("live-companion-expanded");
      await session.keys(["Escape"]);
      await eventually(() => session.execute("return !document.querySelector('[aria-label=\"Follow on your phone\"]')"), "the popover closed");

      await session.click(await session.find('button[aria-label="Switch to compact mode"]'));
      await size(380, 520);
      await windowOption(session, "Critique a diagram");
      await size(920, 680);
      await eventually(
        () => session.execute("return !!document.querySelector('details.defense[open]') && document.activeElement?.id === 'defense-notes'"),
        "the critique card open with its notes focused",
      );
      // The link Copy link wrote is what the system clipboard pastes.
      await session.keys(["Control", "v"]);
      const pasted = await eventually(() => session.execute("return document.getElementById('defense-notes').value"), "the pasted link");
      const made = ctx.backend.requests().filter((r) => r.method === "POST" && /\/companion$/.test(r.path)).at(-1);
      const code = made && ctx.backend.state.findSession(made.path.split("/")[3])?.companion_code;
      assert(code && pasted.endsWith(`/companion#${code}`), `pasted ${pasted}, the server's code ${code}`);
      // The status pill may pulse while it listens, and the page then never settles: a moment for the rest.
      await sleep(800);
      screenshot("live-critique-expanded");
      await session.execute("document.getElementById('defense-notes').value = ''");
      await endSession(session);
    },

    async "always on top from the window menu changes the window and survives a restart"() {
      let session = await ctx.signedIn();
      await startDemo(session);
      let wid = await waitMainWindow(session.pid);
      await eventually(() => above(wid), "_NET_WM_STATE_ABOVE at first");
      let failure = null;
      try {
        await windowOption(session, "Always on top: on");
        await eventually(() => !above(wid), "_NET_WM_STATE_ABOVE removed");
        await session.click(await session.find('button[aria-label="Window options"]'));
        await session.waitFor('[role="menuitem"][data-label="Always on top: off"]');
        await session.settle();
        screenshot("live-menu-not-on-top");
        await session.keys(["Escape"]);
        await endSession(session);

        await ctx.restart();
        session = await ctx.signedIn();
        wid = await waitMainWindow(session.pid);
        await eventually(() => !above(wid), "not on top after a restart");
        await startDemo(session);
        await session.click(await session.find('button[aria-label="Window options"]'));
        await session.waitFor('[role="menuitem"][data-label="Always on top: off"]');
        await session.keys(["Escape"]);
        await endSession(session);
      } catch (err) {
        // What the failing program shows, before the restart below replaces it.
        failure = err;
        await ctx.keepReport(err);
      }
      // Back to the default for the cases after this one, on whichever program runs now; a failure
      // here never hides the case's own.
      try {
        session = await ctx.signedIn();
        await session.execute(`localStorage.removeItem("velto.desktop.alwaysOnTop");`);
        await ctx.restart();
        session = await ctx.signedIn();
        wid = await waitMainWindow(session.pid);
      } catch (err) {
        throw failure ?? err;
      }
      if (failure) throw failure;
      await eventually(() => above(wid), "_NET_WM_STATE_ABOVE back");
    },
  };
}

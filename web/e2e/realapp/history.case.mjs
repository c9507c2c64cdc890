// The history screen in the real program: a past session's "Export Markdown" opens the save dialog
// (offering the title's file name in the Downloads folder) and saves the server's text there; with
// the window hidden the export lands in Downloads at once, next to the first, never over it.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { assert, eventually, screenshot, sh, sleep } from "./driver.mjs";

const TITLE = "Interview · Senior Security Engineer";
const FILE = "Interview_Senior_Security_Engineer.md";

// The visible save dialog of the program, as an X window id, or null.
function saveDialog(pid) {
  const out = sh("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", "^Save File$"]);
  return out.split("\n").filter(Boolean)[0] ?? null;
}

export function cases(ctx) {
  return {
    async "Export Markdown saves through the save dialog, or into Downloads while the window is hidden"() {
      const session = await ctx.signedIn();
      const downloads = join(process.env.HOME, "Downloads");
      await session.clickButton("History");
      await session.clickButton(TITLE);
      await session.waitForText(".history-page", "5 of 6 questions answered and scored", 20_000);
      await sleep(1000);
      screenshot("history-detail");

      // The text the stand-in serves for the export, as the page asks for it.
      const token = ctx.backend.signIn();
      const before = ctx.backend.requests().length;
      await session.clickButton("Export Markdown");
      const dialog = await eventually(() => saveDialog(session.pid), "the save dialog", 15_000);
      const asked = ctx.backend.requests().slice(before).find((r) => r.path === "/v1/sessions/s-demo-1/export.md");
      assert(asked, "the export was not asked for");
      const served = await (
        await fetch(`${ctx.backend.url}${asked.path}${asked.query}`, { headers: { authorization: `Bearer ${token}` } })
      ).text();
      await sleep(500);
      screenshot("history-save-dialog");
      // The offered name in the offered folder: Save.
      sh("xdotool", ["windowactivate", "--sync", dialog]);
      sh("xdotool", ["key", "--clearmodifiers", "Return"]);
      const saved = join(downloads, FILE);
      await eventually(() => existsSync(saved) && readFileSync(saved, "utf8") === served, `${saved} with the exported text`, 15_000);
      await eventually(() => !saveDialog(session.pid), "the dialog closed");

      // Hidden to the tray meanwhile: no dialog, straight into Downloads under a free name.
      await session.execute("return window.__VELTO__.invoke('plugin:window|hide', {})");
      await session.execute(
        "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Export Markdown').click()",
      );
      const second = join(downloads, FILE.replace(/\.md$/, " (1).md"));
      await eventually(() => existsSync(second) && readFileSync(second, "utf8") === served, `${second} with the exported text`, 15_000);
      assert(readFileSync(saved, "utf8") === served, "the first export was overwritten");
      assert(!saveDialog(session.pid), "a save dialog showed for a hidden window");
      assert(
        readdirSync(downloads).sort().join(" | ") === [FILE, FILE.replace(/\.md$/, " (1).md")].sort().join(" | "),
        `Downloads holds ${readdirSync(downloads).join(" | ")}`,
      );
      await session.execute("return window.__VELTO__.invoke('plugin:window|show', {})");
      await session.clickButton("Home", { dom: true });
      await session.waitFor("nav.sidebar");
    },
  };
}

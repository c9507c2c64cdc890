// An install as a desktop meets it: `cmake --install` into a prefix gives the marked bundle, a desktop entry
// that passes desktop-file-validate and starts the program, and the icon in the hicolor theme, which the
// started program's windows then show.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { alive, appId, assert, eventually, sh, stopPid, waitMainWindow } from "./driver.mjs";
import { installCopy } from "./release-fixture.mjs";
import { pngSize } from "./selector-steps.mjs";

const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];

function desktopEntry(file) {
  const lines = readFileSync(file, "utf8").split("\n");
  assert(lines[0] === "[Desktop Entry]", `${file} starts with ${lines[0]}`);
  return Object.fromEntries(lines.slice(1).filter((l) => l.includes("=")).map((l) => [l.slice(0, l.indexOf("=")), l.slice(l.indexOf("=") + 1)]));
}

// Processes whose program is `exe`.
function processesOf(exe) {
  return readdirSync("/proc")
    .filter((n) => /^\d+$/.test(n))
    .map(Number)
    .filter((pid) => {
      try {
        return realpathSync(`/proc/${pid}/exe`) === exe;
      } catch {
        return false;
      }
    });
}

// The sizes of the icons a window carries (_NET_WM_ICON holds width, height, then the pixels, per icon).
function windowIconSizes(wid) {
  const r = spawnSync("xprop", ["-id", wid, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"], {
    encoding: "utf8",
    maxBuffer: 256 * 1024 * 1024,
    timeout: 20_000,
  });
  const values = (r.stdout.split("=")[1] ?? "").split(",").map(Number);
  const sizes = [];
  for (let i = 0; i + 1 < values.length; i += 2 + values[i] * values[i + 1]) sizes.push(values[i]);
  return sizes;
}

export function cases(ctx) {
  return {
    async "cmake --install puts the bundle, a desktop entry that starts it and the icons at the XDG places"() {
      const dir = mkdtempSync(join(tmpdir(), "velto-install-"));
      // Reserved characters in the path: the entry's Exec must quote and escape them.
      const prefix = join(dir, "Apps & tools");
      let pid;
      await ctx.session()?.close();
      try {
        const { bundle, launcher } = installCopy(prefix);
        const program = join(bundle, "velto");
        assert(realpathSync(launcher) === program, `bin/velto leads to ${realpathSync(launcher)}`);

        const entryFile = join(prefix, "share/applications", `${appId}.desktop`);
        const check = spawnSync("desktop-file-validate", [entryFile], { encoding: "utf8" });
        assert(check.status === 0 && check.stdout.trim() === "", `desktop-file-validate: ${check.stdout}${check.stderr}`);
        const entry = desktopEntry(entryFile);
        assert(entry.Name === "Velto" && entry.Type === "Application" && entry.Icon === appId, JSON.stringify(entry));

        for (const size of ICON_SIZES) {
          const icon = join(prefix, `share/icons/hicolor/${size}x${size}/apps/${appId}.png`);
          assert(existsSync(icon), `no ${size}×${size} icon`);
          const png = readFileSync(icon);
          const got = pngSize(png);
          assert(png.subarray(1, 4).toString() === "PNG" && got.width === size && got.height === size, `${icon}: ${JSON.stringify(got)}`);
        }

        // Started as a desktop starts it, with the prefix among the data folders, for a user who has not
        // run it before (the shared program's hidden-to-tray window state would keep its window hidden).
        const env = {
          ...process.env,
          XDG_DATA_DIRS: `${join(prefix, "share")}:/usr/local/share:/usr/share`,
          XDG_CONFIG_HOME: join(dir, "config"),
          XDG_DATA_HOME: join(dir, "data"),
        };
        const launch = spawnSync("gio", ["launch", entryFile], { encoding: "utf8", env, timeout: 20_000 });
        assert(launch.status === 0, `gio launch: ${launch.stderr}`);
        pid = await eventually(() => processesOf(program)[0], "the program started by its desktop entry", 20_000);
        const wid = await waitMainWindow(pid, 30_000);
        const wmClass = sh("xprop", ["-id", wid, "WM_CLASS"]);
        assert(wmClass.endsWith(`"${entry.StartupWMClass}"`), `WM_CLASS ${wmClass}, the entry says ${entry.StartupWMClass}`);
        // The theme's icon, not the built-in 32 × 32 one.
        const sizes = await eventually(() => {
          const s = windowIconSizes(wid);
          return s.length > 0 && s;
        }, "the window's icon");
        assert(sizes.some((s) => s > 32), `the window shows only the built-in icon: ${sizes.join(", ")}`);
      } finally {
        if (pid && alive(pid)) await stopPid(pid);
        rmSync(dir, { recursive: true, force: true });
        await ctx.restart();
      }
    },
  };
}

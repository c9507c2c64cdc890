// Every shell plugin command the pages call must be in the native grant: a command renamed on one side
// only would otherwise fail in the real program alone, with the gate's refusal.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const webSrc = join(process.cwd(), "src");
const grantFile = join(process.cwd(), "..", "context", "capabilities.json");

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    // Declaration files only describe the calls (their notes name a refused one on purpose).
    return /\.tsx?$/.test(entry.name) && !/\.(test\.tsx?|d\.ts)$/.test(entry.name) ? [path] : [];
  });
}

// The full names a source calls: literal "plugin:<plugin>|<command>" texts, and the window commands
// named through the `win("<command>")` helper.
function calledPluginCommands(source: string): string[] {
  const names = [...source.matchAll(/plugin:([a-z][a-z-]*)\|([a-z_]+)/g)].map((m) => `plugin:${m[1]}|${m[2]}`);
  const windowCalls = [...source.matchAll(/\bwin\("([a-z_]+)"\)/g)].map((m) => `plugin:window|${m[1]}`);
  return [...names, ...windowCalls];
}

function granted(): Set<string> {
  const grant = JSON.parse(readFileSync(grantFile, "utf8")) as { commands: Record<string, string[]> };
  return new Set(
    Object.entries(grant.commands).flatMap(([plugin, commands]) => commands.map((c) => `plugin:${plugin}|${c}`)),
  );
}

describe("plugin commands and the grant", () => {
  it("finds both ways of naming a command", () => {
    const fixture = `
      const win = (cmd: string) => \`plugin:window|\${cmd}\`;
      invoke("plugin:opener|open_url", { url });
      invoke(win("set_size"), {});
      // plugin:global-shortcut|is_registered {shortcut}
    `;
    expect(calledPluginCommands(fixture).sort()).toEqual([
      "plugin:global-shortcut|is_registered",
      "plugin:opener|open_url",
      "plugin:window|set_size",
    ]);
  });

  it("grants every command the pages call", () => {
    const grant = granted();
    const called = new Map<string, string[]>();
    for (const file of sourceFiles(webSrc)) {
      for (const name of calledPluginCommands(readFileSync(file, "utf8"))) {
        called.set(name, [...(called.get(name) ?? []), file.slice(webSrc.length + 1)]);
      }
    }
    // The scan must see the calls it guards, or it would pass on nothing.
    for (const name of ["plugin:window|set_size", "plugin:opener|open_url", "plugin:clipboard-manager|write_text"]) {
      expect(called.has(name), name).toBe(true);
    }
    const missing = [...called].filter(([name]) => !grant.has(name)).map(([name, files]) => `${name} (${files.join(", ")})`);
    expect(missing).toEqual([]);
  });
});

// @vitest-environment node
// The live modules and the stand-in live socket write nothing to the console: URLs carry tickets.

import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const root = join(import.meta.dirname, "..", "..");
const liveDir = join(root, "src", "session");
const files = [
  ...readdirSync(liveDir)
    .filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f))
    .map((f) => join(liveDir, f)),
  join(root, "..", "test", "fake-backend", "live.mjs"),
];

describe("no console output from the live modules", () => {
  it("finds the modules", () => {
    expect(files.map((f) => f.split("/").pop())).toEqual(
      expect.arrayContaining(["protocol.ts", "socket.ts", "state.ts", "useLiveSession.ts", "live.mjs"]),
    );
  });

  it.each(files.map((f) => [f.slice(root.length - 3), f]))("%s", (_name, file) => {
    const source = readFileSync(file, "utf8");
    expect(source).not.toMatch(/\bconsole\s*[.[]/);
    expect(source).not.toMatch(/process\.(stdout|stderr)\.write/);
  });
});

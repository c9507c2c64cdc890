import { describe, expect, it } from "vitest";
import { bargeInStep, initialBargeIn, SAMPLE_MS } from "./bargeIn";

/** Readings every 30 ms from the segments [ms, mic, out]; the time of the first barge-in, or null. */
function run(segments: Array<[number, number, number]>): number | null {
  const s = initialBargeIn();
  let t = 0;
  for (const [ms, mic, out] of segments) {
    for (const end = t + ms; t < end; t += SAMPLE_MS) if (bargeInStep(s, t, mic, out)) return t;
  }
  return null;
}

// The app speaks at 0.4 and 0.15 of it comes back into the microphone over a 0.01 floor.
const ECHO = 0.01 + 0.15 * 0.4;
const quiet: [number, number, number] = [300, 0.01, 0];
const warmUp: [number, number, number] = [600, ECHO, 0.4];

describe("barge-in", () => {
  it.each<[string, Array<[number, number, number]>, boolean]>([
    ["the app's own echo never fires", [quiet, warmUp, [3000, ECHO, 0.4]], false],
    ["echo at a louder moment of the voice never fires", [quiet, warmUp, [1000, 0.01 + 0.15 * 0.7, 0.7], [1000, ECHO, 0.4]], false],
    ["the candidate well above the echo for 300 ms fires", [quiet, warmUp, [400, 0.35, 0.4]], true],
    ["but not for 240 ms", [quiet, warmUp, [240, 0.35, 0.4], [1000, ECHO, 0.4]], false],
    ["a 150 ms dip keeps the run going", [quiet, warmUp, [180, 0.35, 0.4], [150, ECHO, 0.4], [150, 0.35, 0.4], [600, ECHO, 0.4]], true],
    ["a 210 ms dip ends it", [quiet, warmUp, [180, 0.35, 0.4], [210, ECHO, 0.4], [180, 0.35, 0.4], [600, ECHO, 0.4]], false],
    ["nothing counts while the echo is learned", [quiet, [480, 0.35, 0.4], [300, ECHO, 0.4]], false],
    ["talking while the app prepares (no output yet) fires", [quiet, [400, 0.2, 0]], true],
    ["a noisy room raises the floor: its noise does not fire", [[2000, 0.05, 0], [1000, 0.06, 0]], false],
  ])("%s", (_n, segments, fires) => {
    expect(run(segments) !== null).toBe(fires);
  });

  it("fires 300 ms into the run", () => {
    const at = run([quiet, warmUp, [1000, 0.35, 0.4]]);
    const runStart = 300 + 600;
    expect(at).toBeGreaterThanOrEqual(runStart + 300);
    expect(at).toBeLessThan(runStart + 300 + 2 * SAMPLE_MS);
  });
});

import { describe, expect, it } from "vitest";
import { cubeTurns, glyphFrame, gridCount, hash, noise, plainCount, shade, spiralPoint, tuningFor, type GlyphState } from "./glyph";

describe("glyph arithmetic", () => {
  it("hash is the fraction of the scaled sine, noise blends the four corners", () => {
    const expected = 43758.5453 * Math.sin(12.9898 * 1 + 78.233 * 2);
    expect(hash(1, 2)).toBeCloseTo(expected - Math.floor(expected), 9);
    for (const [x, y] of [
      [0, 0],
      [3, -2],
    ]) {
      // At whole points the noise is the hash itself; between them it stays within the corners.
      expect(noise(x, y)).toBeCloseTo(hash(x, y), 12);
    }
    const corners = [hash(2, 5), hash(3, 5), hash(2, 6), hash(3, 6)];
    const mid = noise(2.5, 5.5);
    expect(mid).toBeGreaterThanOrEqual(Math.min(...corners));
    expect(mid).toBeLessThanOrEqual(Math.max(...corners));
  });

  it("spreads spiral points over the unit sphere from top to bottom", () => {
    const n = 30;
    const points = Array.from({ length: n }, (_, i) => spiralPoint(i, n));
    for (const p of points) expect(Math.hypot(p.x, p.y, p.z)).toBeCloseTo(1, 9);
    expect(points[0]!.y).toBeCloseTo(1 - 1 / n, 9);
    expect(points[n - 1]!.y).toBeCloseTo(-1 + 1 / n, 9);
  });

  it("scales counts per size: grid pairs by the square root, at least 2; others by the factor, at least 1", () => {
    expect(gridCount(15, 0.105)).toBe(5);
    expect(gridCount(40, 0.105)).toBe(13);
    expect(gridCount(5, 0.001)).toBe(2);
    expect(plainCount(30, 1.35)).toBe(41);
    expect(plainCount(5, 0.028)).toBe(1);
    // Sizes between the tuned ones take the nearest.
    expect(tuningFor("wave", 20)).toEqual({ speed: 3.998, count: 0.105, size: 1.6 });
    expect(tuningFor("wave", 44)).toEqual(tuningFor("wave", 32));
    expect(tuningFor("ring", 300).wobble).toBe(0.368);
  });

  it("maps lightness to grey: as is in light themes, inverted in dark ones", () => {
    expect([shade(0, false), shade(1, false), shade(0.25, false)]).toEqual([0, 255, 64]);
    expect([shade(0, true), shade(1, true), shade(0.25, true)]).toEqual([255, 0, 191]);
    expect([shade(-1, false), shade(2, true)]).toEqual([0, 0]);
  });

  it("plays the cube's turns forward, undoes them, then rests", () => {
    expect(cubeTurns(0)).toEqual([{ move: 0, amount: 0, active: true }]);
    expect(cubeTurns(0.42 * 14 + 0.01).slice(-1)[0]).toMatchObject({ move: 13, active: true });
    expect(cubeTurns(0.42 * 14 + 0.01).slice(-1)[0]!.amount).toBeLessThanOrEqual(0);
    expect(cubeTurns(0.42 * 28 + 0.5)).toEqual([]);
  });

  it.each(["listening", "solving", "connecting", "composing", "breathing"] as GlyphState[])("draws %s inside its square, far dots first", (state) => {
    for (const size of [20, 64]) {
      const { dots, lines } = glyphFrame(state, size, 1.7);
      expect(dots.length).toBeGreaterThan(0);
      for (const d of dots) {
        expect(d.x).toBeGreaterThan(-2);
        expect(d.x).toBeLessThan(size + 2);
        expect(d.y).toBeGreaterThan(-2);
        expect(d.y).toBeLessThan(size + 2);
        expect(d.r).toBeGreaterThan(0);
      }
      expect(dots.map((d) => d.d)).toEqual([...dots.map((d) => d.d)].sort((a, b) => a - b));
      if (state !== "connecting") expect(lines).toEqual([]);
    }
  });
});

// The interviewer tile's voice visualiser as numbers: easing, each mood's bar heights, and colours.
import type { Mood } from "./room";

/** Moves `value` toward `target` over dt ms, with time constant `up` when rising and `down` when falling. */
export function ease(value: number, target: number, dt: number, up: number, down: number): number {
  const tau = Math.max(1, target > value ? up : down);
  return value + (target - value) * (1 - Math.exp(-dt / tau));
}

/** The resting wave: k is the bar's distance from the centre, t in seconds. */
export function idleWave(k: number, a: number, t: number, gentle: boolean): number {
  return 0.05 + a * (0.5 + 0.5 * Math.sin(t * (gentle ? 1.3 : 2.3) - 0.55 * k));
}

const easeOutCubic = (x: number) => 1 - (1 - Math.min(1, Math.max(0, x))) ** 3;

/** Distance of bar i from the centre of `count` mirrored bars (0 for the middle pair). */
export const distanceFromCentre = (i: number, count: number): number => Math.round(Math.abs(i - (count - 1) / 2) - (count % 2 === 0 ? 0.5 : 0));

export interface TargetInput {
  mood: Mood;
  count: number;
  /** Seconds. */
  t: number;
  gentle: boolean;
  /** Band levels from the centre outward (half the bars), or null without a voice source. */
  bands: ArrayLike<number> | null;
  level: number;
  /** Ms since the mood became "joining". */
  joiningMs: number;
}

/** Band input of a speaking voice: neighbours smoothed, mixed with the level, tapered outward. */
export function shapedBands(bands: ArrayLike<number>, level: number): number[] {
  const half = bands.length;
  return Array.from({ length: half }, (_, k) => {
    const own = bands[k] ?? 0;
    const left = bands[Math.max(0, k - 1)] ?? own;
    const right = bands[Math.min(half - 1, k + 1)] ?? own;
    const smooth = (left + 2 * own + right) / 4;
    const taper = 1 - 0.4 * (k / Math.max(1, half - 1)) ** 1.6;
    return (0.7 * smooth + 0.3 * level) * taper;
  });
}

export const SWEEP_MS = 1500;

/** Heights (0–1) of every bar, and the thinking sweep's highlight of each. */
export function barTargets(p: TargetInput): { heights: number[]; highlight: number[] } {
  const half = Math.ceil(p.count / 2);
  const shaped = p.mood === "speaking" && p.bands ? shapedBands(p.bands, p.level) : null;
  const scale = p.gentle && (p.mood === "speaking" || p.mood === "hearing") ? 0.7 : 1;
  const period = p.gentle ? 2400 : SWEEP_MS;
  const position = -5 + (p.count + 10) * (((p.t * 1000) % period) / period);
  const heights: number[] = [];
  const highlight: number[] = [];
  for (let i = 0; i < p.count; i++) {
    const k = distanceFromCentre(i, p.count);
    let h = 0;
    let hl = 0;
    switch (p.mood) {
      case "speaking":
        h = shaped ? shaped[k]! : idleWave(k, 0.04, p.t, p.gentle);
        break;
      case "hearing":
        h = idleWave(k, 0.1, p.t, p.gentle);
        break;
      case "listening":
        h = idleWave(k, p.gentle ? 0.04 : 0.07, p.t, p.gentle);
        break;
      case "thinking":
        hl = Math.exp(-((i - position) ** 2) / 11.52);
        h = 0.06 + (p.gentle ? 0.07 : 0.13) * hl;
        break;
      case "preparing":
        h = 0.05 + (p.gentle ? 0.03 : 0.08) * (0.5 - 0.5 * Math.cos((2 * Math.PI * p.t) / 1.6)) * (1 - (0.45 * k) / half);
        break;
      case "joining":
        h = idleWave(k, 0.06, p.t, p.gentle) * (p.gentle ? 1 : easeOutCubic((p.joiningMs - 32 * k) / 480));
        break;
      case "paused":
        h = 0;
        break;
    }
    heights.push(h * scale);
    highlight.push(hl);
  }
  return { heights, highlight };
}

export type ColourName = "accent-400" | "accent-300" | "ink-100" | "ink-400";

export const COLOUR_DEFAULTS: Record<ColourName, [number, number, number]> = {
  "accent-400": [164, 139, 250],
  "accent-300": [196, 181, 253],
  "ink-100": [238, 239, 247],
  "ink-400": [151, 156, 188],
};

/** Bar colour, bar opacity, disc colour, disc opacity. */
export const MOOD_STYLE: Record<Mood, [ColourName, number, ColourName, number]> = {
  speaking: ["accent-400", 1, "accent-400", 0.12],
  listening: ["accent-300", 0.62, "accent-400", 0.09],
  hearing: ["ink-100", 0.92, "ink-100", 0.05],
  thinking: ["accent-300", 0.5, "accent-400", 0.09],
  joining: ["accent-300", 0.6, "accent-400", 0.07],
  preparing: ["accent-300", 0.75, "accent-400", 0.1],
  paused: ["ink-400", 0.6, "ink-400", 0.07],
};

/** A colour variable's "r g b" (or "r, g, b") value; the default when it holds none. */
export function parseColour(text: string, fallback: [number, number, number]): [number, number, number] {
  const parts = text.trim().split(/[\s,]+/).map(Number);
  return parts.length === 3 && parts.every((n) => Number.isFinite(n) && n >= 0 && n <= 255) ? [parts[0]!, parts[1]!, parts[2]!] : fallback;
}

/** Five bars of the still meter. */
export const METER_BARS = [0.5, 0.78, 1, 0.78, 0.5] as const;
export const meterHeight = (level: number, relative: number): number => 12 + 88 * (Math.round(level * 10) / 10) * relative;

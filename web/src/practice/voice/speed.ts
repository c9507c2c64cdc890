// The interviewer's pace: the natural voice asks the server for a speed, the system voice sets a rate.
export type Pace = "slower" | "normal" | "brisk";

export const NATURAL_SPEED: Readonly<Record<Pace, number>> = { slower: 0.88, normal: 1, brisk: 1.12 };
export const SYSTEM_RATE: Readonly<Record<Pace, number>> = { slower: 0.9, normal: 1, brisk: 1.1 };

export const asPace = (v: unknown): Pace => (v === "slower" || v === "brisk" ? v : "normal");

/** The speed the server applied (`X-Velto-Speed`): a positive number, else 1. */
export function appliedSpeed(header: string | null | undefined): number {
  const n = header == null || header.trim() === "" ? NaN : Number(header);
  return Number.isFinite(n) && n > 0 ? n : 1;
}

/** The playback rate that makes a clip sound at the wanted speed. */
export const playbackRate = (wanted: number, applied: number): number => (wanted === applied ? 1 : wanted / applied);

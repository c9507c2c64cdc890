// Audio health of a live session, as pure pieces the capture bridge and its pills share: the frame
// level, one tracker per source (fed 20 times a second, never rendered), the pill state evaluated from
// it, the pill texts, the capture messages list and the capture health the live view shows.
//
// Offers: frameLevel, AudioHealthTracker, evaluateHealth, PillHealth, HEALTH_LABELS, PILL_ADVICE,
// captureMessages, captureHealth, SourceState, CaptureSource, HEALTH_TIMING.

import type { LiveConnectionStatus } from "./socket";

export type CaptureSource = "mic" | "system";
/** "recovering": starting, or the device was lost; "muted": not capturing (failed, or not selected). */
export type SourceState = "recovering" | "active" | "muted";
export type HealthState = "off" | "paused" | "waiting" | "hearing" | "quiet" | "silent";

export const HEALTH_TIMING = Object.freeze({
  soundThreshold: 0.01,
  waitingAfterMs: 2000,
  hearingWithinMs: 1500,
  silentAfterMs: { mic: 45_000, system: 75_000 } as const,
  refreshMs: 250,
});

/** 0 at −60 dBFS and below, 1 at full scale. */
export function frameLevel(rms: number): number {
  if (!(rms > 0)) return 0;
  const level = (20 * Math.log10(rms) + 60) / 60;
  return level < 0 ? 0 : level > 1 ? 1 : level;
}

export class AudioHealthTracker {
  onAt: number | null = null;
  lastFrameAt: number | null = null;
  lastSoundAt: number | null = null;
  level = 0;

  feed(rms: number, now: number): void {
    if (this.onAt === null) this.onAt = now;
    this.lastFrameAt = now;
    if (rms >= HEALTH_TIMING.soundThreshold) this.lastSoundAt = now;
    const next = frameLevel(rms);
    // Rises at once, falls gently, so the bars do not flicker between words.
    this.level = next >= this.level ? next : 0.85 * this.level + 0.15 * next;
  }

  reset(): void {
    this.onAt = null;
    this.lastFrameAt = null;
    this.lastSoundAt = null;
    this.level = 0;
  }
}

export const HEALTH_LABELS: Record<HealthState, string> = {
  off: "off",
  paused: "paused",
  waiting: "no audio",
  hearing: "hearing",
  quiet: "quiet",
  silent: "silent",
};

export const PILL_ADVICE: Record<CaptureSource, Partial<Record<HealthState, string>>> = {
  mic: {
    waiting: "No sound is arriving from your microphone. Check it's plugged in and allowed.",
    silent: "Your mic hasn't picked anything up for a while. Is it muted, or is another microphone selected?",
  },
  system: {
    waiting: "No sound is arriving from the shared audio. Share the meeting again if it stopped.",
    silent:
      "Nothing heard from the interviewer's audio for a while. Is the meeting playing in the window or tab you shared, and not muted?",
  },
};

export interface PillHealth {
  state: HealthState;
  /** The level the bars show: one decimal while hearing or quiet, else 0. */
  level: number;
  advice: string | null;
}

export function evaluateHealth(
  tracker: AudioHealthTracker,
  source: CaptureSource,
  { on, paused, now }: { on: boolean; paused: boolean; now: number },
): PillHealth {
  const state = ((): HealthState => {
    if (!on) return "off";
    if (paused) return "paused";
    if (tracker.lastFrameAt === null || now - tracker.lastFrameAt > HEALTH_TIMING.waitingAfterMs) return "waiting";
    if (tracker.lastSoundAt !== null && now - tracker.lastSoundAt <= HEALTH_TIMING.hearingWithinMs) return "hearing";
    const since = tracker.lastSoundAt ?? tracker.onAt;
    const quietFor = since === null ? 0 : now - since;
    return quietFor >= HEALTH_TIMING.silentAfterMs[source] ? "silent" : "quiet";
  })();
  const level = state === "hearing" || state === "quiet" ? Math.round(tracker.level * 10) / 10 : 0;
  return { state, level, advice: PILL_ADVICE[source][state] ?? null };
}

export const samePillHealth = (a: PillHealth, b: PillHealth) =>
  a.state === b.state && a.level === b.level && a.advice === b.advice;

export interface CaptureMessageTexts {
  start?: string | null;
  mic?: string | null;
  system?: string | null;
}

/** The recovery row's texts: distinct, non-empty, in order; nothing once the session ended. */
export function captureMessages(
  messages: CaptureMessageTexts,
  advice: { mic: string | null; system: string | null },
  ended: boolean,
): string[] {
  if (ended) return [];
  const out: string[] = [];
  for (const text of [messages.start, messages.mic || advice.mic, messages.system || advice.system]) {
    if (text && !out.includes(text)) out.push(text);
  }
  return out;
}

export type CaptureHealth = SourceState | "offline";

export function captureHealth(connection: LiveConnectionStatus, mic: SourceState, system: SourceState): CaptureHealth {
  if (connection !== "open") return "offline";
  if (mic === "recovering" || system === "recovering") return "recovering";
  if (mic === "active" || system === "active") return "active";
  return "muted";
}

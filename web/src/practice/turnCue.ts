// The turn chime of practice interviews: two soft notes when the interviewer finishes, so the candidate
// knows it is their turn. The settings screen stores the choice and plays it once as a preview.
import { settings } from "../prefs/settings";
import type { VoicePhase } from "./voice/engine";

export const isTurnCueOn = (): boolean => settings.turnCue.get();
export const setTurnCueOn = (on: boolean): void => settings.turnCue.set(on);

/** The interviewer has just finished speaking, and the candidate wants to hear so. */
export function shouldChime(
  previous: VoicePhase,
  phase: VoicePhase,
  when: { enabled: boolean; muted: boolean; paused: boolean; done: boolean },
): boolean {
  return previous === "speaking" && (phase === "done" || phase === "idle") && when.enabled && !when.muted && !when.paused && !when.done;
}

type ContextLike = Pick<BaseAudioContext, "currentTime" | "destination" | "createOscillator" | "createGain">;

function tone(ctx: ContextLike, frequency: number, start: number): void {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = "sine";
  osc.frequency.value = frequency;
  gain.gain.setValueAtTime(0, start);
  gain.gain.linearRampToValueAtTime(0.05, start + 0.015);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + 0.11);
  osc.connect(gain).connect(ctx.destination);
  osc.start(start);
  osc.stop(start + 0.12);
}

/** 660 Hz 20 ms from now, then 880 Hz 120 ms after it, on the given context. */
export function scheduleTurnCue(ctx: ContextLike): void {
  const at = ctx.currentTime + 0.02;
  tone(ctx, 660, at);
  tone(ctx, 880, at + 0.12);
}

let shared: AudioContext | null = null;

// Sound is a courtesy: any failure stays silent.
export function playTurnCue(): void {
  try {
    const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
    if (!Ctor) return;
    shared ??= new Ctor();
    void shared.resume().catch(() => {});
    scheduleTurnCue(shared);
  } catch {
    // no audio output
  }
}

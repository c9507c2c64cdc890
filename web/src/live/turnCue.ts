// The turn chime of practice interviews: two soft notes when the interviewer finishes. The settings
// screen stores the choice and plays it once as a preview; the practice screen plays it on each turn.
import { settings } from "../shell/settings";

export const isTurnCueOn = (): boolean => settings.turnCue.get();
export const setTurnCueOn = (on: boolean): void => settings.turnCue.set(on);

type AudioContextClass = typeof AudioContext;
let shared: AudioContext | null = null;

function context(): AudioContext | null {
  if (shared) return shared;
  const Ctor = (globalThis as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass }).AudioContext ??
    (globalThis as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
  if (!Ctor) return null;
  shared = new Ctor();
  return shared;
}

function tone(ctx: AudioContext, frequency: number, start: number): void {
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

// 660 Hz, then 880 Hz 120 ms later. Sound is a courtesy: any failure stays silent.
export function playTurnCue(): void {
  try {
    const ctx = context();
    if (!ctx) return;
    void ctx.resume().catch(() => {});
    const now = ctx.currentTime + 0.02;
    tone(ctx, 660, now);
    tone(ctx, 880, now + 0.12);
  } catch {
    // no audio output
  }
}

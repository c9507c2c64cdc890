// Barge-in: while the app speaks, the candidate talking over it stops the voice. The microphone also
// hears the app's own sound, so the detector learns how much of the output comes back (the echo) and
// fires only on a run of microphone level well above that.
import { useEffect } from "preact/hooks";
import { useLatest } from "../../kit/hooks";

export const SAMPLE_MS = 30;
const QUIET_OUTPUT = 0.03;
const HEARD_OUTPUT = 0.08;
const LEARN_MS = 500;
const MAX_DIP_MS = 180;
const MIN_RUN_MS = 300;

export interface BargeInState {
  floor: number;
  echo: number;
  heardAt: number | null;
  run: { start: number; lastAbove: number; above: number; total: number } | null;
}

export const initialBargeIn = (): BargeInState => ({ floor: 0.01, echo: 0, heardAt: null, run: null });

/** One reading at time t (ms) of the microphone and output levels; true when the candidate barged in. */
export function bargeInStep(s: BargeInState, t: number, mic: number, out: number): boolean {
  if (out < QUIET_OUTPUT) s.floor = mic < s.floor ? mic : s.floor + 0.02 * (mic - s.floor);
  if (out >= HEARD_OUTPUT && s.heardAt === null) s.heardAt = t;
  if (s.heardAt !== null && t - s.heardAt < LEARN_MS) {
    if (out >= HEARD_OUTPUT) s.echo = Math.max(s.echo, (mic - s.floor) / out);
    return false;
  }
  const threshold = Math.max(0.03, 3 * s.floor, s.echo * out * 2.4 + s.floor);
  if (mic <= threshold) {
    if (out >= HEARD_OUTPUT) s.echo = Math.max(0.998 * s.echo, (mic - s.floor) / out);
    if (s.run && t - s.run.lastAbove > MAX_DIP_MS) s.run = null;
    else if (s.run) s.run.total += 1;
    return false;
  }
  if (!s.run) s.run = { start: t, lastAbove: t, above: 0, total: 0 };
  s.run.above += 1;
  s.run.total += 1;
  s.run.lastAbove = t;
  return t - s.run.start >= MIN_RUN_MS && s.run.above * 2 >= s.run.total;
}

/** Samples every 30 ms while active; calls `onBargeIn` once per stretch of activity. */
export function useBargeIn(active: boolean, micLevel: () => number, outputLevel: () => number, onBargeIn: () => void): void {
  const latest = useLatest({ micLevel, outputLevel, onBargeIn });
  useEffect(() => {
    if (!active) return;
    const state = initialBargeIn();
    const started = performance.now();
    const timer = setInterval(() => {
      const { micLevel: mic, outputLevel: out, onBargeIn: fire } = latest.current;
      if (bargeInStep(state, performance.now() - started, mic(), out())) {
        clearInterval(timer);
        fire();
      }
    }, SAMPLE_MS);
    return () => clearInterval(timer);
  }, [active]);
}

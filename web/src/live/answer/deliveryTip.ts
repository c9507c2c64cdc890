// Delivery tips: how the candidate's current run of speech sounds (long, fast, full of fillers).
import type { Turn } from "../../session/state";

export interface SpeechRun {
  /** Changes whenever the run does. */
  key: string;
  words: number;
  fillers: number;
  spanMs: number;
}

const FILLERS = /\b(?:um+|uh+|erm+|uhm+|hmm+|you know|basically)\b/gi;

/** The candidate's latest run: their turns since the interviewer last spoke, echoes skipped. */
export function currentRun(turnOrder: readonly string[], turns: Readonly<Record<string, Turn>>): SpeechRun | null {
  const run: Turn[] = [];
  for (let i = turnOrder.length - 1; i >= 0; i--) {
    const turn = turns[turnOrder[i]!];
    if (!turn || turn.echo) continue;
    if (turn.speaker === "interviewer") break;
    if (turn.speaker === "candidate") run.push(turn);
  }
  if (run.length === 0) return null;
  let words = 0;
  let fillers = 0;
  let start = Infinity;
  let end = -Infinity;
  for (const t of run) {
    words += t.text.split(/\s+/).filter(Boolean).length;
    fillers += t.text.match(FILLERS)?.length ?? 0;
    if (typeof t.start_ms === "number") start = Math.min(start, t.start_ms);
    if (typeof t.end_ms === "number") end = Math.max(end, t.end_ms);
  }
  // A run that ends in a partial turn has no end there: the latest known end still counts.
  const spanMs = Number.isFinite(start) && Number.isFinite(end) ? Math.max(0, end - start) : 0;
  const key = run.map((t) => `${t.turn_id}:${t.final ? 1 : 0}:${t.text.length}`).join("|");
  return { key, words, fillers, spanMs };
}

const two = (n: number) => String(n).padStart(2, "0");

/** The tip for a run, or null. */
export function deliveryTipText(run: SpeechRun | null): string | null {
  if (!run || run.spanMs <= 0) return null;
  const seconds = Math.floor(run.spanMs / 1000);
  if (seconds >= 120) return `Talking for ${Math.floor(seconds / 60)}:${two(seconds % 60)}: land your point and stop`;
  const minutes = run.spanMs / 60_000;
  const wpm = Math.round(run.words / minutes);
  if (run.spanMs >= 20_000 && wpm > 175) return `Speaking fast, about ${wpm} words a minute: slow down a little`;
  if (run.fillers >= 5 && run.fillers / Math.max(0.5, minutes) > 6) {
    return `${run.fillers} filler words in this answer: pause instead of "um"`;
  }
  return null;
}

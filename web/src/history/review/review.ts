// The review's rules: score labels, what counts as weak, the practice list, the answer badges, the
// fill-in highlights, the delivery tiles with their thresholds, the concept radar and the count-up.
import { ApiError } from "../../api";
import type { DebriefItem, Delivery, Review, ReviewItem, SessionDetail } from "../model";
import { plural } from "../list";

/** The server's own words for a failure, else the block's fixed text. */
export const failureText = (err: unknown, fallback: string) => (err instanceof ApiError && err.message.trim() ? err.message : fallback);

export const OVERALL_LABELS = ["Needs work", "Developing", "Solid start", "Strong", "Excellent"] as const;

export function scoreLabel(score: number | null): string {
  if (score === null) return "Not enough to score";
  return OVERALL_LABELS[Math.min(5, Math.max(1, Math.round(score))) - 1]!;
}

export const RUBRIC: ReadonlyArray<{ key: string; label: string }> = [
  { key: "structure", label: "Structure" },
  { key: "specifics", label: "Specifics" },
  { key: "relevance", label: "Relevance" },
  { key: "clarity", label: "Clarity" },
  { key: "conciseness", label: "Conciseness" },
];

export const DIMENSIONS: ReadonlyArray<{ key: string; short: string; long: string }> = [
  { key: "problem_framing", short: "Framing", long: "Problem framing" },
  { key: "technical_depth", short: "Depth", long: "Technical depth" },
  { key: "scalability", short: "Scale", long: "System scalability" },
  { key: "edge_case_rigor", short: "Edge cases", long: "Edge-case rigor" },
  { key: "communication_clarity", short: "Clarity", long: "Communication clarity" },
];

/** A score of 3 or less, or none: the item comes back in the practice queue. */
export const weakByScore = (item: Pick<ReviewItem, "score">) => item.score === null || item.score <= 3;
/** A blank answer is no answer. */
export const unanswered = (item: Pick<ReviewItem, "you_said">) => item.you_said.trim() === "";
export const isWeak = (item: ReviewItem) => unanswered(item) || weakByScore(item);
export const weakCount = (review: Review) => review.items.filter(isWeak).length;
export const inPracticeQueue = (item: ReviewItem, negotiation: boolean) => !negotiation && weakByScore(item);

export interface PracticeList {
  title: string;
  entries: Array<{ text: string; questions: number[] }>;
}

/** The top three to practise when the review names them, else its first three practice texts. */
export function practiceList(review: Review): PracticeList | null {
  if (review.top_practice.length > 0) {
    return { title: "Top 3 to practise", entries: review.top_practice.slice(0, 3).map((t) => ({ text: t.practice, questions: t.questions })) };
  }
  if (review.practice.length > 0) {
    return { title: "Practice next", entries: review.practice.slice(0, 3).map((text) => ({ text, questions: [] })) };
  }
  return null;
}

export const weakQuestions = (n: number) => plural(n, "weak question");

/** Seconds as m:ss. */
export function mmss(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function lengthBadge(seconds: number | null): "Long" | "Short" | null {
  if (seconds === null) return null;
  return seconds > 120 ? "Long" : seconds < 20 ? "Short" : null;
}

export function paceBadge(wpm: number | null): "Fast" | "Slow" | null {
  if (wpm === null || wpm <= 0) return null;
  return wpm > 170 ? "Fast" : wpm < 110 ? "Slow" : null;
}

/** The text cut into plain pieces and fill-ins: bracketed parts of 1 to 80 characters. */
export function fillInPieces(text: string): Array<{ text: string; fill: boolean }> {
  const out: Array<{ text: string; fill: boolean }> = [];
  let at = 0;
  for (const m of text.matchAll(/\[([^[\]]{1,80})\]/gu)) {
    if (m.index > at) out.push({ text: text.slice(at, m.index), fill: false });
    out.push({ text: m[1]!, fill: true });
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push({ text: text.slice(at), fill: false });
  return out;
}

/** Prefill of the saved answer: the better version (else what was said), without ellipses at its ends. */
export function savePrefill(item: Pick<ReviewItem, "better" | "you_said">, max = 3000): string {
  const base = item.better.trim() || item.you_said.trim();
  return [...base.replace(/^(?:…|\.\.\.)+/, "").replace(/(?:…|\.\.\.)+$/, "").trim()].slice(0, max).join("");
}

// ---- Review empty states ----

export type ReviewState = "review" | "nothing-said" | "nothing-captured" | "not-yet" | "not-ended";

export function reviewState(d: SessionDetail): ReviewState {
  if (d.summary?.review) return "review";
  const ended = d.session.status === "ended";
  if (ended && d.turns.length === 0 && d.questions.length === 0) return d.answers.length > 0 ? "nothing-said" : "nothing-captured";
  return ended ? "not-yet" : "not-ended";
}

export function nothingSaidBody(answers: number): string {
  const many = answers !== 1;
  return (
    "There's no speech to score, so there's no scorecard. The " +
    (many ? `${answers} answers` : "answer") +
    " from this session " +
    (many ? "are" : "is") +
    " on the Questions & answers tab."
  );
}

// ---- Delivery ----

export interface DeliveryTile {
  label: string;
  value: string;
  unit: string;
  /** The verdict, or "" when there is no figure to judge. */
  verdict: string;
  good: boolean;
}

const trim1 = (n: number) => String(Math.round(n * 10) / 10);

/** Seconds of an average answer: its words at the speaker's pace; null without both. */
export function averageAnswerSeconds(d: Pick<Delivery, "average_answer_words" | "words_per_minute">): number | null {
  const words = d.average_answer_words;
  const wpm = d.words_per_minute;
  if (words === null || wpm === null || !(wpm > 0) || words < 0) return null;
  const s = (words / wpm) * 60;
  return Number.isFinite(s) ? s : null;
}

export function deliveryTiles(d: Delivery): DeliveryTile[] {
  const tiles: DeliveryTile[] = [];
  const wpm = d.words_per_minute !== null && d.words_per_minute > 0 ? d.words_per_minute : null;
  tiles.push(
    wpm === null
      ? { label: "Pace", value: "—", unit: "words/min", verdict: "", good: false }
      : {
          label: "Pace",
          value: String(Math.round(wpm)),
          unit: "words/min",
          verdict: wpm > 170 ? "A bit fast" : wpm < 110 ? "A bit slow" : "Comfortable",
          good: wpm >= 110 && wpm <= 170,
        },
  );
  const fpm = d.fillers_per_minute;
  tiles.push(
    fpm === null
      ? { label: "Filler words", value: "—", unit: "/min", verdict: "", good: false }
      : { label: "Filler words", value: trim1(fpm), unit: "/min", verdict: fpm <= 4 ? "Barely noticeable" : "Noticeable", good: fpm <= 4 },
  );
  if (d.talk_share !== null) {
    const ok = d.talk_share <= 0.8;
    tiles.push({ label: "Your talk time", value: String(Math.round(d.talk_share * 100)), unit: "%", verdict: ok ? "Balanced" : "Mostly you", good: ok });
  }
  const avg = averageAnswerSeconds(d);
  if (avg === null) tiles.push({ label: "Average answer", value: "—", unit: "", verdict: "", good: false });
  else {
    const ok = avg <= 120;
    tiles.push({
      label: "Average answer",
      value: avg >= 60 ? mmss(avg) : String(Math.round(avg)),
      unit: avg >= 60 ? "min" : "s",
      verdict: ok ? "Focused" : "Long-winded",
      good: ok,
    });
  }
  if (d.median_start_seconds !== null) {
    const ok = d.median_start_seconds <= 6;
    tiles.push({ label: "Time to start", value: trim1(d.median_start_seconds), unit: "s", verdict: ok ? "Quick" : "Long silence", good: ok });
  }
  if (d.long_pauses !== null) {
    const none = d.long_pauses === 0;
    tiles.push({ label: "Pauses mid-answer", value: String(d.long_pauses), unit: "of 3 s+", verdict: none ? "None long" : "A pause can help", good: none });
  }
  return tiles;
}

export const speakingMinutes = (seconds: number | null) => Math.max(1, Math.round((seconds ?? 0) / 60));

// ---- Debrief ----

export const validScore = (v: number | null | undefined): v is number => typeof v === "number" && v >= 1 && v <= 5;

/** The latest retry's score, else the item's own. */
export const latestScore = (item: DebriefItem): number | null => item.attempts.at(-1)?.score ?? item.score;

/** Per dimension the mean of the valid scores, each item counted with its latest retry's assessment. */
export function radarValues(items: readonly DebriefItem[]): Record<string, number | null> {
  const out: Record<string, number | null> = {};
  for (const { key } of DIMENSIONS) {
    const values = items
      .map((i) => (i.attempts.length > 0 ? i.attempts.at(-1)!.dimensions : i.dimensions)[key])
      .filter(validScore);
    out[key] = values.length ? Math.round((values.reduce((a, b) => a + b, 0) / values.length) * 100) / 100 : null;
  }
  return out;
}

/** "+1", "-0.5", or "±0" when nothing changed. */
export function signedDifference(now: number, before: number): string {
  const d = Math.round((now - before) * 10) / 10;
  return d > 0 ? `+${d}` : d < 0 ? `−${-d}` : "±0";
}

export const RETRY_MIN = 10;
export const RETRY_MAX = 20_000;
export const canSubmitRetry = (text: string) => text.trim().length >= RETRY_MIN;

// ---- Score count-up ----

export const COUNT_UP_MS = 900;

/** The value shown `elapsed` ms into the count-up: a cubic ease-out from 0 to the target. */
export function countUpValue(target: number, elapsed: number, duration = COUNT_UP_MS): number {
  if (elapsed >= duration) return target;
  const t = Math.max(0, elapsed) / duration;
  return target * (1 - (1 - t) ** 3);
}

// ---- Follow-up ----

export const emailText = (subject: string, body: string) => `${subject}\n\n${body}`;
export const mailtoUrl = (subject: string, body: string) =>
  `mailto:?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;

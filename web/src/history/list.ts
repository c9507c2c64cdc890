// The session list's rules: scores from the progress points, order, the Show filter with the search,
// and the subtitle.
import type { SessionSummary } from "../api/endpoints";

export type ShowFilter = "all" | "copilot" | "practice";

export const plural = (n: number, one: string, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;

/** Session id → overall score, for the points that have one. */
export function scoresOf(progress: unknown): Record<string, number> {
  const points = (progress as { points?: unknown } | null)?.points;
  const out: Record<string, number> = {};
  if (!Array.isArray(points)) return out;
  for (const p of points) {
    const score = p?.overall_score;
    if (p && typeof p.id === "string" && typeof score === "number" && Number.isFinite(score)) out[p.id] = score;
  }
  return out;
}

/** When the session started, or when it was created if it never started. */
export const sessionTime = (s: Pick<SessionSummary, "started_at" | "created_at">): string | null => s.started_at || s.created_at || null;

const timeOf = (s: SessionSummary) => {
  const t = Date.parse(sessionTime(s) ?? "");
  return Number.isNaN(t) ? -Infinity : t;
};

/** Newest first; sessions without a readable time go last, in the order the server gave. */
export function orderSessions(sessions: readonly SessionSummary[]): SessionSummary[] {
  return sessions
    .map((s, i) => ({ s, i, t: timeOf(s) }))
    .sort((a, b) => b.t - a.t || a.i - b.i)
    .map((x) => x.s);
}

export function visibleSessions(sessions: readonly SessionSummary[], show: ShowFilter, search: string): SessionSummary[] {
  const needle = search.trim().toLowerCase();
  return sessions.filter((s) => {
    if (show === "copilot" && s.type === "mock") return false;
    if (show === "practice" && s.type !== "mock") return false;
    if (!needle) return true;
    return [s.title, s.role, s.company].some((f) => typeof f === "string" && f.toLowerCase().includes(needle));
  });
}

/** The mean of the scored sessions' scores to one decimal, or null when none is scored. */
export function averageScore(sessions: readonly SessionSummary[], scores: Record<string, number>): string | null {
  const scored = sessions.map((s) => scores[s.id]).filter((v): v is number => typeof v === "number");
  if (scored.length === 0) return null;
  return (Math.round((scored.reduce((a, b) => a + b, 0) / scored.length) * 10) / 10).toFixed(1);
}

export function listSubtitle(sessions: readonly SessionSummary[], scores: Record<string, number>): string {
  if (sessions.length === 0) return "Transcripts, detected questions, answers and reviews from past sessions.";
  const avg = averageScore(sessions, scores);
  return `${plural(sessions.length, "session")}${avg ? ` · average review ${avg}/5` : ""}. Transcripts, answers and reviews.`;
}

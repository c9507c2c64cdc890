// The session detail's rules: the export name, the header line, the Q&A count and grouping, the
// transcript's speakers, search and copy text, and the stored ratings.
import { formatClock, formatDateTime, formatDuration, joinDot, typeLabel } from "../kit/format";
import type { Rating } from "../live/answer/ratings";
import { languagePairLabel } from "../session/options";
import { sessionTime } from "./list";
import type { Answer, DetailSession, Question, SessionDetail, Turn } from "./model";

// Long enough to tell exports apart, short enough for every file system's name limit.
const MAX_NAME = 100;

/** The download name: every run of characters other than letters, digits, "_" and "-" becomes "_". */
export function exportFileName(title: string): string {
  // Marks belong to their letters (Devanagari vowel signs, accents written apart).
  let name = title.replace(/[^\p{L}\p{M}\p{Nd}_-]+/gu, "_");
  if (!/[\p{L}\p{Nd}]/u.test(name)) name = "session";
  return `${[...name].slice(0, MAX_NAME).join("")}.md`;
}

// The whole line under the title, type and role included even where the title says them too (the list's
// rows leave those out).
export function detailSubtitle(s: DetailSession): string {
  const time = sessionTime(s);
  return joinDot([
    typeLabel(s.type),
    (s.role ?? "").trim(),
    languagePairLabel(s.language, s.answer_language),
    time ? formatDateTime(time) : "",
    s.duration_seconds ? formatDuration(s.duration_seconds) : "",
  ]);
}

/** Answers whose question is not among the session's questions. */
export function looseAnswers(d: Pick<SessionDetail, "questions" | "answers">): Answer[] {
  const ids = new Set(d.questions.map((q) => q.id));
  return d.answers.filter((a) => !a.question_id || !ids.has(a.question_id));
}

export const answersOf = (d: Pick<SessionDetail, "answers">, q: Question) => d.answers.filter((a) => a.question_id === q.id);

export const qaCount = (d: Pick<SessionDetail, "questions" | "answers">) => d.questions.length + looseAnswers(d).length;

export const SOURCE_LABELS: Record<string, string> = {
  auto: "Heard in the call",
  manual: "You asked for an answer",
  chat: "From chat",
  screenshot: "From a screenshot",
};
export const sourceLabel = (source: string) => SOURCE_LABELS[source] ?? "Detected";

export const questionChip = (q: Question) => (q.is_follow_up ? "follow-up" : q.type.replace(/_/g, " "));

export function speakerName(speaker: string): string {
  if (speaker === "candidate") return "Candidate";
  if (speaker === "interviewer") return "Interviewer";
  return "Speaker";
}

// The search as a case-insensitive pattern of its literal text; null when blank.
function searchPattern(search: string, flags: string): RegExp | null {
  const needle = search.trim();
  return needle ? new RegExp(needle.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), flags) : null;
}

export function filterTurns(turns: readonly Turn[], search: string): Turn[] {
  const pattern = searchPattern(search, "iu");
  return pattern ? turns.filter((t) => pattern.test(t.text)) : [...turns];
}

/** Every turn as its time and speaker, a line break and its text; turns apart by a blank line. */
export function transcriptCopyText(turns: readonly Turn[]): string {
  return turns.map((t) => `${formatClock(t.start_ms)} ${speakerName(t.speaker)}\n${t.text}`).join("\n\n");
}

/** The text cut at each case-insensitive occurrence of the search, so matches can be marked. */
export function matchPieces(text: string, search: string): Array<{ text: string; match: boolean }> {
  const pattern = searchPattern(search, "giu");
  if (!pattern) return [{ text, match: false }];
  const out: Array<{ text: string; match: boolean }> = [];
  let at = 0;
  for (const m of text.matchAll(pattern)) {
    if (m.index > at) out.push({ text: text.slice(at, m.index), match: false });
    out.push({ text: m[0], match: true });
    at = m.index + m[0].length;
  }
  if (at < text.length) out.push({ text: text.slice(at), match: false });
  return out;
}

/** The ratings already stored with the answers, to seed the rating store. */
export function storedRatings(answers: readonly Answer[]): Record<string, Rating | null> {
  const out: Record<string, Rating | null> = {};
  for (const a of answers) {
    const r = a.feedback?.rating;
    if (r === "up" || r === "down") {
      const reason = a.feedback?.reason;
      out[a.id] = { rating: r, reason: r === "down" && typeof reason === "string" ? reason : null };
    }
  }
  return out;
}

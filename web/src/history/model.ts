// A past session as the history screen reads it. The backend's records are read field by field, so a
// missing or mistyped field shows as absent instead of breaking the screen.
import type { Json, SessionSummary } from "../api/endpoints";

export interface Turn {
  id: string;
  speaker: string;
  start_ms: number;
  text: string;
}

export interface Question {
  id: string;
  text: string;
  type: string;
  is_follow_up: boolean;
  source: string;
  created_at: string | null;
}

export interface AnswerContent {
  question: string | null;
  direct_answer: string;
  talking_points: string[];
  code: Json | null;
}

export interface Answer {
  id: string;
  question_id: string | null;
  content: AnswerContent;
  feedback: Json | null;
}

export interface RubricEntry {
  score: number | null;
  reason: string;
  quote: string;
}

export interface Speaking {
  words_per_minute: number | null;
  fillers: number | null;
  top_fillers: string[];
  long_pauses: number | null;
}

export interface ReviewItem {
  question: string;
  you_said: string;
  score: number | null;
  answer_s: number | null;
  words: number | null;
  speaking: Speaking | null;
  feedback: string;
  rubric: Record<string, RubricEntry>;
  improvement: string;
  missing_points: string[];
  dimensions: Record<string, number | null>;
  better: string;
}

export interface TopPractice {
  practice: string;
  questions: number[];
}

export interface Review {
  overall_score: number | null;
  items: ReviewItem[];
  strengths: string[];
  improvements: string[];
  practice: string[];
  top_practice: TopPractice[];
}

export interface Delivery {
  words_per_minute: number | null;
  fillers_per_minute: number | null;
  talk_share: number | null;
  average_answer_words: number | null;
  median_start_seconds: number | null;
  long_pauses: number | null;
  speaking_seconds: number | null;
  top_fillers: { word: string; count: number | null }[];
  tips: string[];
}

export interface FollowUp {
  debrief: { went_well: string[]; to_improve: string[]; promised: string[]; next_steps: string[] };
  thank_you: { subject: string; body: string };
}

export interface Summary {
  summary: string;
  /** The questions as texts, when the backend lists them. */
  questions_asked: string[];
  question_count: number;
  follow_up_count: number;
  language: string | null;
  topics: string[];
  important_follow_ups: string[];
  potential_weak_areas: string[];
  suggested_preparation: string[];
  review: Review | null;
  delivery: Delivery | null;
  follow_up: FollowUp | null;
}

export interface DetailSession extends SessionSummary {
  report_status: string | null;
  negotiation: boolean;
}

export interface SessionDetail {
  session: DetailSession;
  turns: Turn[];
  questions: Question[];
  answers: Answer[];
  summary: Summary | null;
}

export interface DebriefAttempt {
  score: number | null;
  feedback: string;
  missing_points: string[];
  dimensions: Record<string, number | null>;
}

export interface DebriefItem {
  question_id: string;
  index: number | null;
  time_ms: number | null;
  question: string;
  score: number | null;
  transcript: string;
  ideal_answer: string;
  ideal_code: Json | null;
  feedback: string;
  missing_points: string[];
  delivery_score: number | null;
  clarity_score: number | null;
  dimensions: Record<string, number | null>;
  attempts: DebriefAttempt[];
}

export interface Debrief {
  score_basis: string;
  items: DebriefItem[];
}

// ---- Readers ----

export const obj = (v: unknown): Json => (v && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
const objOrNull = (v: unknown): Json | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Json) : null);
export const str = (v: unknown): string => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const strOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
export const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const texts = (v: unknown): string[] => list(v).map(str).filter((t) => t.trim() !== "");

function numbers(v: unknown): Record<string, number | null> {
  const out: Record<string, number | null> = {};
  for (const [k, x] of Object.entries(obj(v))) out[k] = num(x);
  return out;
}

function readSpeaking(v: unknown): Speaking | null {
  const o = objOrNull(v);
  if (!o) return null;
  return {
    words_per_minute: num(o.words_per_minute),
    fillers: num(o.fillers),
    top_fillers: list(o.top_fillers)
      .map((f) => (typeof f === "string" ? f : str(obj(f).word)))
      .filter((f) => f.trim() !== ""),
    long_pauses: num(o.long_pauses),
  };
}

function readItem(v: unknown): ReviewItem {
  const o = obj(v);
  const rubric: Record<string, RubricEntry> = {};
  for (const [k, x] of Object.entries(obj(o.rubric))) {
    const r = objOrNull(x);
    if (r) rubric[k] = { score: num(r.score), reason: str(r.reason), quote: str(r.quote) };
  }
  return {
    question: str(o.question),
    you_said: str(o.you_said),
    score: num(o.score),
    answer_s: num(o.answer_s),
    words: num(o.words),
    speaking: readSpeaking(o.speaking),
    feedback: str(o.feedback),
    rubric,
    improvement: str(o.improvement),
    missing_points: texts(o.missing_points),
    dimensions: numbers(o.dimensions),
    better: str(o.better),
  };
}

export function readReview(v: unknown): Review | null {
  const o = objOrNull(v);
  if (!o) return null;
  return {
    overall_score: num(o.overall_score),
    items: list(o.items).map(readItem),
    strengths: texts(o.strengths),
    improvements: texts(o.improvements),
    practice: texts(o.practice),
    top_practice: list(o.top_practice)
      .map((t) => {
        const x = obj(t);
        return {
          practice: str(x.practice),
          questions: list(x.questions)
            .map(num)
            .filter((n): n is number => n !== null),
        };
      })
      .filter((t) => t.practice.trim() !== ""),
  };
}

function readDelivery(v: unknown): Delivery | null {
  const o = objOrNull(v);
  if (!o) return null;
  return {
    words_per_minute: num(o.words_per_minute),
    fillers_per_minute: num(o.fillers_per_minute),
    talk_share: num(o.talk_share),
    average_answer_words: num(o.average_answer_words),
    median_start_seconds: num(o.median_start_seconds),
    long_pauses: num(o.long_pauses),
    speaking_seconds: num(o.speaking_seconds),
    top_fillers: list(o.top_fillers)
      .map((f) => ({ word: str(obj(f).word), count: num(obj(f).count) }))
      .filter((f) => f.word.trim() !== ""),
    tips: texts(o.tips),
  };
}

export function readFollowUp(v: unknown): FollowUp | null {
  const o = objOrNull(v);
  if (!o) return null;
  const d = obj(o.debrief);
  const t = obj(o.thank_you);
  return {
    debrief: { went_well: texts(d.went_well), to_improve: texts(d.to_improve), promised: texts(d.promised), next_steps: texts(d.next_steps) },
    thank_you: { subject: str(t.subject), body: str(t.body) },
  };
}

function readSummary(v: unknown): Summary | null {
  const o = objOrNull(v);
  if (!o) return null;
  const asked = Array.isArray(o.questions_asked) ? texts(o.questions_asked) : [];
  return {
    summary: str(o.summary),
    questions_asked: asked,
    question_count: Array.isArray(o.questions_asked) ? asked.length : (num(o.questions_asked) ?? 0),
    follow_up_count: num(o.follow_up_count) ?? 0,
    language: strOrNull(o.language),
    topics: texts(o.topics),
    important_follow_ups: texts(o.important_follow_ups),
    potential_weak_areas: texts(o.potential_weak_areas),
    suggested_preparation: texts(o.suggested_preparation),
    review: readReview(o.review),
    delivery: readDelivery(o.delivery),
    follow_up: readFollowUp(o.follow_up),
  };
}

export function readSession(v: unknown): DetailSession {
  const o = obj(v);
  return {
    ...(o as unknown as SessionSummary),
    id: str(o.id),
    title: str(o.title),
    type: str(o.type) as SessionSummary["type"],
    status: str(o.status),
    role: strOrNull(o.role),
    company: strOrNull(o.company),
    language: str(o.language),
    answer_language: strOrNull(o.answer_language),
    started_at: strOrNull(o.started_at),
    created_at: str(o.created_at),
    duration_seconds: num(o.duration_seconds),
    question_count: num(o.question_count) ?? 0,
    video: o.video === true,
    report_status: strOrNull(o.report_status),
    negotiation: o.negotiation === true,
  };
}

export function readDetail(v: unknown): SessionDetail {
  const o = obj(v);
  return {
    session: readSession(o.session),
    turns: list(o.turns).map((t) => {
      const x = obj(t);
      return { id: str(x.id), speaker: str(x.speaker), start_ms: num(x.start_ms) ?? 0, text: str(x.text) };
    }),
    questions: list(o.questions).map((q) => {
      const x = obj(q);
      return {
        id: str(x.id),
        text: str(x.text),
        type: str(x.type),
        is_follow_up: x.is_follow_up === true,
        source: str(x.source),
        created_at: strOrNull(x.created_at),
      };
    }),
    answers: list(o.answers).map((a) => {
      const x = obj(a);
      const c = obj(x.content);
      return {
        id: str(x.id),
        question_id: strOrNull(x.question_id),
        content: {
          question: strOrNull(c.question),
          direct_answer: str(c.direct_answer),
          talking_points: texts(c.talking_points),
          code: typeof c.code === "string" && c.code.trim() ? { content: c.code } : objOrNull(c.code),
        },
        feedback: objOrNull(x.feedback),
      };
    }),
    summary: readSummary(o.summary),
  };
}

export function readAttempt(v: unknown): DebriefAttempt {
  const x = obj(v);
  return { score: num(x.score), feedback: str(x.feedback), missing_points: texts(x.missing_points), dimensions: numbers(x.dimensions) };
}

export function readDebrief(v: unknown): Debrief {
  const o = obj(v);
  return {
    score_basis: str(o.score_basis),
    items: list(o.items)
      .map((i) => {
        const x = obj(i);
        return {
          question_id: str(x.question_id),
          index: num(x.index),
          time_ms: num(x.time_ms),
          question: str(x.question),
          score: num(x.score),
          transcript: str(x.transcript),
          ideal_answer: str(x.ideal_answer),
          ideal_code: typeof x.ideal_code === "string" && x.ideal_code.trim() ? { content: x.ideal_code } : objOrNull(x.ideal_code),
          feedback: str(x.feedback),
          missing_points: texts(x.missing_points),
          delivery_score: num(x.delivery_score),
          clarity_score: num(x.clarity_score),
          dimensions: numbers(x.dimensions),
          attempts: list(x.attempts).map(readAttempt),
        };
      })
      .filter((i) => i.question_id !== ""),
  };
}

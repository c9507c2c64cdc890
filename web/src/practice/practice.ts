// The practice panel's texts and rules as plain functions: answer targets, timers, the question's
// heading and chips, the status line, the round summary, the answer structures.
import type { MockQuestion } from "../session/state";

export const mmss = (seconds: number): string => {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
};

/** How long a good answer runs, in seconds. */
export function answerTarget(q: Pick<MockQuestion, "drillKind" | "isFollowUp">): [number, number] {
  if (q.drillKind === "concise") return [20, 45];
  if (q.isFollowUp || q.drillKind === "follow_up") return [20, 90];
  return [45, 120];
}

export const formatRange = ([min, max]: [number, number]): string => `${mmss(min)}–${mmss(max)}`;

export function timerMessage(elapsed: number, target: [number, number]): { text: string; over: boolean } {
  if (elapsed < target[0]) return { text: `Keep going: aim for ${formatRange(target)}`, over: false };
  if (elapsed <= target[1]) return { text: "Good length", over: false };
  return { text: `Past ${mmss(target[1])}: land the result and stop`, over: true };
}

export type OneWayPhase = "Thinking time" | "Answer time" | "Time's up";

/** Where a one-way question stands r seconds after it appeared. */
export function oneWayState(r: number, think: number, answer: number): { phase: OneWayPhase; left: number; progress: number } {
  const t = Math.max(0, r);
  if (t < think) return { phase: "Thinking time", left: Math.ceil(think - t), progress: t / think };
  if (t - think < answer) return { phase: "Answer time", left: Math.ceil(answer - (t - think)), progress: (t - think) / answer };
  return { phase: "Time's up", left: 0, progress: 1 };
}

export function oneWayTimes(q: MockQuestion): { think: number; answer: number } | null {
  const o = q.oneWay;
  if (!o) return null;
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0);
  return { think: num(o.think_seconds), answer: num(o.answer_seconds) };
}

export function questionLine(q: MockQuestion): string {
  return q.negotiation ? `Recruiter · turn ${q.index} of up to ${q.total}` : `Question ${q.index} of ${q.total}`;
}

export interface Chip {
  label: string;
  tip?: string;
}

const DRILL_CHIPS: Record<string, Chip> = {
  retry: { label: "Drill: try again", tip: "A question you found hard last time" },
  prep: { label: "From your prep", tip: "A question from your interview prep" },
  answer: { label: "Your prepared answer", tip: "A question you've saved an answer to" },
  story: { label: "Story practice", tip: "A question one of your saved stories answers" },
  concise: { label: "Short version · ~30 s" },
};

export function questionChips(q: MockQuestion): Chip[] {
  const chips: Chip[] = [];
  if (q.isFollowUp) chips.push({ label: "Follow-up" });
  const depth = q.conceptDepth;
  if (typeof depth === "number" && Number.isFinite(depth)) {
    chips.push({ label: `Depth ${depth}/5`, tip: "Adaptive depth: foundations → architectural trade-offs" });
  }
  const drill = q.drillKind ? DRILL_CHIPS[q.drillKind] : undefined;
  if (drill) chips.push(drill);
  return chips;
}

export interface Speaker {
  name: string;
  title: string;
}

export function speakerOf(q: MockQuestion | null): Speaker | null {
  const s = q?.speaker;
  const name = typeof s?.name === "string" ? s.name.trim() : "";
  if (!name) return null;
  return { name, title: typeof s?.title === "string" ? s.title : "" };
}

/** Who is asking: the panel speaker's name, else the recruiter or the interviewer. */
export const askerName = (q: MockQuestion): string => speakerOf(q)?.name ?? (q.negotiation ? "Recruiter" : "Interviewer");

export function statusLine(q: MockQuestion, speaking: boolean): string {
  const who = askerName(q);
  if (q.negotiation) return speaking ? "Recruiter speaking…" : "Your move — respond out loud. Pause when you're done.";
  if (speaking) return `${who} speaking…`;
  if (q.oneWay) return "Your turn — answer to the camera. It moves on when the time is up.";
  return "Your turn — answer out loud. Pause when you're done.";
}

const count = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : null);
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export interface Completion {
  title: string;
  summary: string | null;
  review: string;
}

export function completion(summary: Record<string, unknown> | null, q: MockQuestion | null): Completion {
  const negotiation = summary?.negotiation === true || q?.negotiation === true;
  const drill = !!summary?.drill || (!negotiation && !!q?.drillKind);
  const title = negotiation ? "That's the end of the call." : drill ? "That's the end of the drill." : "That's the end of the interview.";
  let line: string | null = null;
  const answered = count(summary?.answered);
  if (answered !== null) {
    const questions = count(summary?.questions) ?? answered;
    line = negotiation ? `${questions} turns with the recruiter` : `${answered} of ${questions} answered`;
    const followUps = count(summary?.follow_ups);
    if (followUps) line += ` · ${plural(followUps, "follow-up")}`;
    const words = count(summary?.average_answer_words);
    if (words !== null) line += ` · about ${Math.round(words)} words per answer`;
    const skipped = count(summary?.unanswered);
    if (skipped) line += ` · ${skipped} skipped`;
  }
  return {
    title,
    summary: line,
    review: negotiation
      ? "Your review is on its way: how you anchored, justified and handled pushback, with stronger lines to use."
      : "Your review is on its way: each answer graded, with a stronger way to say it.",
  };
}

/** The speech language of a practice language. */
export function voiceLanguage(lang: string | null | undefined): string {
  if (lang === "hi") return "hi-IN";
  if (lang === "hinglish") return "en-IN";
  return "en";
}

// ---- Answer structures ----

export interface Structure {
  name: string;
  steps: Array<[label: string, detail: string]>;
}

const S = (name: string, ...steps: Array<[string, string]>): Structure => ({ name, steps });

export const STRUCTURES = {
  intro: S(
    "Present, past, future",
    ["Present", "Your role now and one result you're proud of"],
    ["Past", "One or two steps that got you here"],
    ["Future", "Why this role is the natural next step"],
  ),
  fit: S(
    "Them, you, fit",
    ["Them", "One specific thing about the company or role that draws you"],
    ["You", "What you bring that matches it, with an example"],
    ["Fit", "Why now: what you'll learn and give"],
  ),
  weakness: S(
    "Real, working on it, progress",
    ["Real", "A genuine weakness that won't sink the role"],
    ["Working on it", "What you do about it, concretely"],
    ["Progress", "What changed because of it"],
  ),
  star: S(
    "STAR",
    ["Situation", "One or two lines of context"],
    ["Task", "What you had to achieve"],
    ["Action", 'What you did (say "I"), the bulk of the answer'],
    ["Result", "The outcome, with a number if you have one"],
  ),
  resume: S(
    "What, your part, result",
    ["What", "The project or role in one line"],
    ["Your part", "What you owned and the decisions you made"],
    ["Result", "The impact, and what you'd do differently"],
  ),
  technical: S(
    "Define, how, trade-off",
    ["Define", "What it is, in one sentence"],
    ["How", "How it works, step by step"],
    ["Trade-off", "When you'd use it and when you wouldn't"],
    ["Example", "Where you've used it"],
  ),
  coding: S(
    "Clarify, plan, code, check",
    ["Clarify", "Inputs, outputs, edge cases"],
    ["Plan", "A simple approach first, then a better one"],
    ["Code", "Talk through it as you go"],
    ["Check", "Complexity, and a test or two"],
  ),
  design: S(
    "Requirements to trade-offs",
    ["Requirements", "What it must do, and for how many users"],
    ["Scale", "Rough numbers: requests, data, growth"],
    ["Design", "The main parts and how data flows"],
    ["Deep dive", "The hardest part, in detail"],
    ["Trade-offs", "What you chose and what it costs"],
  ),
  salary: S(
    "Research, anchor, value",
    ["Research", "The market range for this role and city"],
    ["Anchor", "A specific number near the top of that range"],
    ["Value", "Why you're worth it, briefly"],
    ["Package", "Stay open on bonus, equity and benefits"],
  ),
  followUp: S(
    "Point, proof, stop",
    ["Point", "Answer exactly what was asked"],
    ["Proof", "One specific: a number, a name, a decision"],
    ["Stop", "Then pause; let them ask more"],
  ),
  general: S(
    "Answer, example, why it matters",
    ["Answer", "Your answer in one sentence first"],
    ["Example", "One real example"],
    ["Why it matters", "What it shows about how you work"],
  ),
} satisfies Record<string, Structure>;

const BY_TYPE: Record<string, Structure> = {
  behavioral: STRUCTURES.star,
  leadership: STRUCTURES.star,
  resume: STRUCTURES.resume,
  technical: STRUCTURES.technical,
  coding: STRUCTURES.coding,
  system_design: STRUCTURES.design,
  salary: STRUCTURES.salary,
  culture: STRUCTURES.fit,
  follow_up: STRUCTURES.followUp,
};

export function structureFor(text: string, questionType: string | null | undefined): Structure {
  if (questionType !== "follow_up") {
    const t = text.toLowerCase();
    if (/tell me about yourself|walk me through your (?:background|resume|cv)|introduce yourself/.test(t)) return STRUCTURES.intro;
    if (/weakness|area (?:of|for) improvement/.test(t)) return STRUCTURES.weakness;
    if (/why (?:do you want|are you interested|this company|this role|this job|us\b|join)/.test(t)) return STRUCTURES.fit;
  }
  return (questionType && Object.prototype.hasOwnProperty.call(BY_TYPE, questionType) ? BY_TYPE[questionType] : undefined) ?? STRUCTURES.general;
}

// The setup screen's model, as pure functions: the session types and practice options, the step
// summaries, the start button's state and the minutes line, the session request and the launch
// options a start hands to the live screen.
//
// Offers: SESSION_TYPES, SessionTypeInfo, isCallType, PERSONAS, FOCUSES, difficultyChoices,
// PRACTICE_MINUTES, PracticeChoices, DEFAULT_PRACTICE, OFFER_MAX, COMPANY_MAX, TARGET_MAX, ROLE_MAX,
// offerMissing, salaryExamples, shortDeviceName, stepSummaries, StepId, startButtonState,
// minutesLeftLine, signInWarning, buildSessionDraft, buildStartLaunch, currentSetupChoices.

import type { MockOptions, SessionDraft, SessionType, SetupChoices } from "../api/endpoints";
import { joinDot, sessionTitle } from "../kit/format";
import type { AudioApp } from "../native/bridge";
import type { AnswerChoices } from "./AnswerOptionsStep";
import { cleanLaunch, usesInterviewerAudio, type LaunchOptions } from "../session/launch";
import { ANSWER_LENGTH_OPTIONS, hasLanguageChoice, languageSummary } from "../session/options";
import { appSourcePid } from "../session/sources";

export interface SessionTypeInfo {
  value: SessionType;
  label: string;
  line: string;
}

export const SESSION_TYPES: readonly SessionTypeInfo[] = [
  { value: "interview", label: "Interview", line: "Live answers from your resume and the job post." },
  { value: "coding", label: "Coding interview", line: "The approach, the code and its complexity." },
  { value: "meeting", label: "Professional meeting", line: "Short, sharp points for work calls." },
  { value: "assessment", label: "Online assessment", line: "Practise online tests: Velto teaches the approach." },
  { value: "phone", label: "Phone or room", line: "One microphone hears both sides of the call." },
  { value: "mock", label: "Mock interview", line: "The AI asks out loud; you practise, then a review." },
];

export const isSessionType = (v: unknown): v is SessionType => SESSION_TYPES.some((t) => t.value === v);

/** Calls with another person on them: leaving the other side's audio off is flagged. */
export const isCallType = (type: string) => type === "interview" || type === "coding" || type === "meeting";

export const PERSONAS = [
  { value: "recruiter", label: "Recruiter" },
  { value: "hiring_manager", label: "Hiring manager" },
  { value: "engineer", label: "Senior engineer" },
  { value: "staff_engineer", label: "Staff engineer" },
  { value: "executive", label: "Executive" },
] as const;

export const FOCUSES = [
  { value: "mixed", label: "Mixed" },
  { value: "behavioral", label: "Behavioral" },
  { value: "technical", label: "Technical" },
  { value: "system_design", label: "System design" },
  { value: "coding", label: "Coding" },
  { value: "negotiation", label: "Salary negotiation" },
] as const;

export type Difficulty = "easy" | "medium" | "hard";

/** The difficulty field: a negotiation is graded by how hard the recruiter pushes. */
export function difficultyChoices(negotiation: boolean): { label: string; options: { value: Difficulty; label: string }[] } {
  return negotiation
    ? {
        label: "Recruiter",
        options: [
          { value: "easy", label: "Flexible" },
          { value: "medium", label: "Realistic" },
          { value: "hard", label: "Tough" },
        ],
      }
    : {
        label: "Difficulty",
        options: [
          { value: "easy", label: "Easy" },
          { value: "medium", label: "Medium" },
          { value: "hard", label: "Hard" },
        ],
      };
}

export const PRACTICE_MINUTES = [10, 20, 30, 45] as const;
export const OFFER_MAX = 300;
export const COMPANY_MAX = 120;
export const TARGET_MAX = 300;
export const ROLE_MAX = 200;

export interface PracticeChoices {
  persona: string;
  focus: string;
  difficulty: Difficulty;
  minutes: number;
  offer: string;
  company: string;
  target: string;
}

export const DEFAULT_PRACTICE: Readonly<PracticeChoices> = Object.freeze({
  persona: "hiring_manager",
  focus: "mixed",
  difficulty: "medium",
  minutes: 20,
  offer: "",
  company: "",
  target: "",
});

const isNegotiation = (type: string, p: PracticeChoices) => type === "mock" && p.focus === "negotiation";

/** A salary negotiation needs the offer the user was given (two characters at least). */
export const offerMissing = (type: string, p: PracticeChoices) => isNegotiation(type, p) && p.offer.trim().length < 2;

const SALARY: Record<string, [string, string]> = {
  IN: ["₹12 LPA fixed + ₹2 L variable", "₹15 LPA fixed"],
  US: ["$110,000 base + 10% bonus", "$125,000 base"],
  CA: ["CA$95,000 base + 10% bonus", "CA$108,000 base"],
  GB: ["£55,000 base + 5% bonus", "£62,000 base"],
  IE: ["€60,000 base + 5% bonus", "€68,000 base"],
  AU: ["A$115,000 base + super", "A$128,000 base + super"],
  NZ: ["NZ$95,000 base", "NZ$106,000 base"],
  AE: ["AED 25,000 a month, tax-free, + housing", "AED 29,000 a month"],
  SA: ["SAR 22,000 a month + housing", "SAR 26,000 a month"],
  SG: ["S$7,000 a month + 1-month bonus", "S$8,000 a month"],
  DE: ["€65,000 a year", "€72,000 a year"],
  NL: ["€58,000 a year + 8% holiday pay", "€65,000 a year"],
  FR: ["€50,000 a year", "€56,000 a year"],
  PK: ["PKR 300,000 a month", "PKR 350,000 a month"],
  PH: ["₱80,000 a month", "₱95,000 a month"],
};
const EURO = new Set(["ES", "IT", "PT", "BE", "AT", "FI", "GR"]);

/** Placeholders of the offer and target fields, in the account's currency. */
export function salaryExamples(country: string | null | undefined): { offer: string; target: string } {
  const code = typeof country === "string" ? country.trim().toUpperCase() : "";
  if (!code) return { offer: "The base pay and bonus, as offered", target: "What you'd like instead" };
  const [offer, target] = SALARY[code] ?? (EURO.has(code) ? ["€50,000 a year", "€56,000 a year"] : ["$60,000 a year base", "$68,000 a year base"]);
  return { offer, target };
}

/** "Laptop Mic (Built-in)" reads "Built-in": the bracketed part names the device best. */
export function shortDeviceName(name: string): string {
  const m = /\(([^()]*)\)\s*$/.exec(name);
  const inner = m?.[1]?.trim() ?? "";
  return inner.length >= 3 ? inner : name;
}

// ---- Step summaries ----

export type StepId = "session" | "listen" | "context" | "answers";

export interface StepSummary {
  id: StepId;
  label: string;
  summary: string;
  done: boolean;
  attention: boolean;
}

export interface SummaryInput {
  type: SessionType;
  role: string;
  practice: PracticeChoices;
  /** The microphone's name, null without one. */
  micName: string | null;
  /** The other side is captured (a type that hears it, with the switch on). */
  capturesOther: boolean;
  sourceName: string;
  /** The chosen application is quiet while another one plays. */
  idleApp: boolean;
  pickedCount: number;
  resumePicked: boolean;
  offered: readonly unknown[] | null | undefined;
  answers: Pick<AnswerChoices, "interviewLanguage" | "answerLanguage" | "length" | "autoAnswer">;
}

export function stepSummaries(input: SummaryInput): StepSummary[] {
  const mock = input.type === "mock";
  const typeLabel = SESSION_TYPES.find((t) => t.value === input.type)?.label ?? input.type;
  const missingOffer = offerMissing(input.type, input.practice);

  const uses = usesInterviewerAudio(input.type);
  const mic = input.micName ? shortDeviceName(input.micName) : "No microphone";
  const listen = uses ? `${mic} + ${input.capturesOther ? shortDeviceName(input.sourceName) : "Interviewer off"}` : mic;
  const listenAttention =
    !input.micName || (isCallType(input.type) && !input.capturesOther) || (input.capturesOther && input.idleApp);

  const n = input.pickedCount;
  const context = n === 0 ? "None picked" : `${n} picked${input.resumePicked ? "" : ", no resume"}`;

  const a = input.answers;
  const length = ANSWER_LENGTH_OPTIONS.find((o) => o.value === a.length)?.label ?? "Auto";
  const answers = [
    !mock && hasLanguageChoice(input.offered) ? languageSummary(a.interviewLanguage, a.answerLanguage || null) : "",
    `${length} length`,
    mock ? "" : a.autoAnswer ? "Automatic" : "On request",
  ];

  return [
    { id: "session", label: "Session", summary: joinDot([typeLabel, input.role.trim()]), done: !missingOffer, attention: missingOffer },
    { id: "listen", label: "Listen to", summary: listen, done: !listenAttention, attention: listenAttention },
    {
      id: "context",
      label: "Documents",
      summary: context,
      done: n > 0 && (input.resumePicked || mock),
      attention: !mock && !input.resumePicked,
    },
    { id: "answers", label: "Answers", summary: joinDot(answers), done: true, attention: false },
  ];
}

// ---- The start button ----

export interface CheckRow {
  id: string;
  label: string;
  status: "ok" | "warn" | "fail";
  severity?: string | null;
  detail: string;
  fix?: string | null;
  latency_ms?: number;
}

export interface StartButtonInput {
  starting: boolean;
  installing: boolean;
  offerMissing: boolean;
  blockers: readonly CheckRow[];
  overridden: boolean;
}

export interface StartButtonState {
  label: string;
  disabled: boolean;
  /** Why it is disabled, when a reason is given to the user. */
  reason?: string;
  /** The only blocker is the minutes check: offer to buy minutes, no override. */
  onlyMinutes: boolean;
  /** Other blockers remain that the user may override. */
  canOverride: boolean;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function startButtonState(s: StartButtonInput): StartButtonState {
  const blocked = s.blockers.length > 0 && !s.overridden;
  const onlyMinutes = blocked && s.blockers.every((b) => b.id === "minutes");
  const canOverride = blocked && !onlyMinutes;
  const label = s.starting
    ? "Starting…"
    : s.installing
      ? "Restarting to update…"
      : onlyMinutes
        ? "Out of interview minutes"
        : blocked
          ? `Fix ${plural(s.blockers.length, "problem")} to start`
          : "Start session";
  const reason = !s.starting && !s.installing && s.offerMissing ? "Add the offer you were given first" : undefined;
  return { label, disabled: s.starting || s.installing || s.offerMissing || blocked, reason, onlyMinutes, canOverride };
}

/** "12 interview minutes left": whole minutes, shown from one up; amber under ten. */
export function minutesLeftLine(left: number | null | undefined): { text: string; low: boolean } | null {
  if (typeof left !== "number" || !Number.isFinite(left)) return null;
  const n = Math.max(0, Math.floor(left + 0.05));
  if (n < 1) return null;
  return { text: `${plural(n, "interview minute")} left ·`, low: n < 10 };
}

/**
 * The re-sign-in message when the token could run out before the longest session ends, else null.
 * `timeUntil` is the client's `formatTimeUntil`.
 */
export function signInWarning(
  expiresAt: number | null,
  now: number,
  maxSessionMinutes: number | null | undefined,
  timeUntil: (ms: number) => string,
): string | null {
  if (expiresAt === null) return null;
  const left = expiresAt - now;
  const longest = (typeof maxSessionMinutes === "number" ? maxSessionMinutes : 240) + 30;
  if (left >= longest * 60_000) return null;
  if (left <= 0) return "Your sign-in has expired. Sign in again to start a session.";
  return `Your sign-in expires in ${timeUntil(left)}, maybe during this session. Sign in again now so nothing interrupts it.`;
}

// ---- The session request and the launch options ----

/** The tracked interview's fields a session carries (from `interviewSessionContext`). */
export interface TrackerContext {
  title?: string | null;
  role?: string | null;
  company?: string | null;
  round?: { label?: string | null } | null;
  notes?: unknown;
  documents?: unknown;
  document_ids?: unknown;
  resume_included?: boolean;
  version?: { kind?: string | null; at?: string | null; title?: string | null } | null;
  guide?: string | null;
  application_id?: string | null;
  interview_round_id?: string | null;
  interview_round_revision?: number | string | null;
  interview_stage?: string | null;
  key_requirements?: unknown;
  tech_stack?: unknown;
  [key: string]: unknown;
}

export interface DraftInput {
  type: SessionType;
  role: string;
  practice: PracticeChoices;
  answers: Pick<AnswerChoices, "interviewLanguage" | "answerLanguage" | "length" | "style" | "autoAnswer" | "instructions">;
  documentIds: readonly string[];
  workspaceId: string | null;
  tracker: TrackerContext | null;
}

export function buildSessionDraft(d: DraftInput): SessionDraft {
  const mock = d.type === "mock";
  const trackerTitle = typeof d.tracker?.title === "string" && d.tracker.title.trim() ? d.tracker.title : null;
  const title = trackerTitle ?? sessionTitle(d.type, d.role);
  let mockOptions: MockOptions | null = null;
  if (mock) {
    const p = d.practice;
    mockOptions = { interviewType: p.focus, difficulty: p.difficulty, durationMinutes: p.minutes, persona: p.persona };
    if (p.focus === "negotiation") mockOptions.negotiation = { offer: p.offer, company: p.company, target: p.target };
  }
  return {
    title,
    type: d.type,
    tracker: d.tracker,
    role: d.role,
    language: d.answers.interviewLanguage,
    answerLanguage: d.answers.answerLanguage || null,
    length: d.answers.length,
    style: d.answers.style,
    autoAnswer: d.answers.autoAnswer,
    documentIds: d.documentIds.slice(0, 20),
    workspaceId: d.workspaceId,
    instructions: d.answers.instructions,
    mock: mockOptions,
  };
}

export interface LaunchInput {
  /** The other side is captured. */
  capturesOther: boolean;
  /** "" is the system's default microphone. */
  micId: string;
  /** The "listen to" source: "out:…" or "app:<pid>". */
  source: string;
  /** The chosen application as found again just before the start, when it was. */
  found: AudioApp | null;
}

export function buildStartLaunch(l: LaunchInput): LaunchOptions {
  const out: Record<string, unknown> = { systemAudio: l.capturesOther, micDeviceId: l.micId };
  if (l.capturesOther) {
    const pid = appSourcePid(l.source);
    if (pid !== null) {
      out.systemProcessId = l.found?.pid ?? pid;
      if (l.found) out.systemProcessExe = l.found.exe;
    } else {
      out.systemDevice = l.source.startsWith("out:") ? l.source.slice(4) : "default";
    }
  }
  return cleanLaunch(out);
}

/** The current choices a saved setup is made from: mock sessions are English, with no answer language. */
export function currentSetupChoices(d: Omit<DraftInput, "practice" | "workspaceId" | "tracker">): SetupChoices {
  const mock = d.type === "mock";
  const role = d.role.trim();
  const notes = d.answers.instructions.trim();
  return {
    role: role || null,
    sessionType: d.type,
    language: mock ? "en" : d.answers.interviewLanguage,
    answerLanguage: mock || !d.answers.answerLanguage ? null : d.answers.answerLanguage,
    length: d.answers.length,
    style: d.answers.style,
    autoAnswer: d.answers.autoAnswer,
    notes: notes || null,
    documentIds: d.documentIds.slice(0, 20),
  };
}

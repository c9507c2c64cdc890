// Answer options: the vocabularies the setup and the live screen offer (value, label, hint), the user's
// stored defaults for them, the interview and answer languages with their helpers, and the settings a
// live session starts with. Every read falls back to the default and every write ignores storage
// failures, so a garbage store never breaks a screen.
//
// Offers: RESPONSE_TIMING_OPTIONS, ANSWER_STYLE_OPTIONS, THINKING_OPTIONS, CODING_LANGUAGES,
// EXPERIENCE_OPTIONS + experienceOptions(country), ANSWER_LENGTH_OPTIONS, optionHint;
// read*/write* for each stored default; INTERVIEW_LANGUAGES, offeredLanguages, hasLanguageChoice,
// answerLanguageOptions, languageShortName, languageSummary, languagePairLabel, writtenInLabel,
// detectScript, isTallScript, speechLang; initialLiveSettings, writeLiveDefault.

import type {
  AnswerLength,
  AnswerStyle,
  ExperienceLevel,
  LiveSettings,
  ResponseTiming,
  ThinkingEffort,
} from "./protocol";
import type { StoredLiveDefault } from "./useLiveSession";
import { createSettings, localStore, type AnswerShape, type LocalStore } from "../prefs/settings";

export type { AnswerShape };

export interface AnswerOption<V extends string = string> {
  value: V;
  label: string;
  hint: string;
}

export const RESPONSE_TIMING_OPTIONS: readonly AnswerOption<ResponseTiming>[] = [
  { value: "quick", label: "Quick", hint: "Answer the moment the interviewer pauses" },
  { value: "balanced", label: "Balanced", hint: "Wait ~1.5 s after they stop, in case the question continues" },
  { value: "patient", label: "Patient", hint: "Wait ~3 s — for interviewers who pause mid-question" },
];

export const ANSWER_STYLE_OPTIONS: readonly AnswerOption<AnswerStyle>[] = [
  { value: "natural", label: "Natural", hint: "Conversational, like a thoughtful person talking" },
  { value: "concise", label: "Concise", hint: "Confident and to the point — the answer first, only essentials" },
  { value: "story", label: "Story", hint: "Walks through a concrete example start to finish" },
];

export const THINKING_OPTIONS: readonly AnswerOption<ThinkingEffort>[] = [
  { value: "off", label: "Thinking off", hint: "Instant — first words in under a second" },
  { value: "low", label: "Low thinking", hint: "Some reasoning — first words in ~3 s" },
  { value: "high", label: "High thinking", hint: "More reasoning — first words in ~5 s" },
  { value: "max", label: "Max thinking", hint: "Deepest reasoning — first words in ~5–6 s" },
];

export const CODING_LANGUAGES: readonly { value: string; label: string }[] = [
  { value: "python", label: "Python" },
  { value: "java", label: "Java" },
  { value: "javascript", label: "JavaScript" },
  { value: "typescript", label: "TypeScript" },
  { value: "cpp", label: "C++" },
  { value: "csharp", label: "C#" },
  { value: "go", label: "Go" },
  { value: "rust", label: "Rust" },
  { value: "sql", label: "SQL" },
];

export const EXPERIENCE_OPTIONS: readonly AnswerOption<ExperienceLevel>[] = [
  { value: "auto", label: "Auto", hint: "Worked out from your resume and the role" },
  { value: "fresher", label: "Fresher", hint: "Student or recent graduate: projects, internships, coursework" },
  { value: "junior", label: "Junior", hint: "About 1–2 years of work" },
  { value: "mid", label: "Mid-level", hint: "About 3–6 years: features owned end to end" },
  { value: "senior", label: "Senior", hint: "7+ years, or a senior / lead title" },
];

// "Fresher" is the word users in India know; everyone else reads "Student / new grad".
export function experienceOptions(country: string | null | undefined): readonly AnswerOption<ExperienceLevel>[] {
  if (typeof country === "string" && country.toUpperCase() === "IN") return EXPERIENCE_OPTIONS;
  return EXPERIENCE_OPTIONS.map((o) => (o.value === "fresher" ? { ...o, label: "Student / new grad" } : o));
}

export const ANSWER_LENGTH_OPTIONS: readonly AnswerOption<AnswerLength>[] = [
  { value: "auto", label: "Auto", hint: "Fits each question: a line for a quick one, more for a deep one." },
  { value: "short", label: "Short", hint: "About 30 seconds to say." },
  { value: "standard", label: "Standard", hint: "About a minute to say." },
  { value: "detailed", label: "Detailed", hint: "The whole answer, for questions that need it." },
];

export function optionHint<V extends string>(options: readonly AnswerOption<V>[], value: V): string {
  return options.find((o) => o.value === value)?.hint ?? "";
}

export const DEFAULT_ANSWER_SHAPE: Readonly<AnswerShape> = Object.freeze({
  length: "auto",
  style: "natural",
  autoAnswer: true,
});

// ---- Stored defaults ----

// The typed accessors over `store` validate each value; a store that throws gives the default.
function read<T>(store: LocalStore, get: (s: ReturnType<typeof createSettings>) => T, fallback: T): T {
  try {
    return get(createSettings(store));
  } catch {
    return fallback;
  }
}

function write(store: LocalStore, set: (s: ReturnType<typeof createSettings>) => void): void {
  try {
    set(createSettings(store));
  } catch {
    // a refused write keeps the old default
  }
}

export const readResponseTiming = (store: LocalStore = localStore): ResponseTiming =>
  read(store, (s) => s.responseTiming.get(), "balanced");
export const writeResponseTiming = (value: ResponseTiming, store: LocalStore = localStore) =>
  write(store, (s) => s.responseTiming.set(value));

export const readThinking = (store: LocalStore = localStore): ThinkingEffort => read(store, (s) => s.thinking.get(), "off");
export const writeThinking = (value: ThinkingEffort, store: LocalStore = localStore) =>
  write(store, (s) => s.thinking.set(value));

export const readExperience = (store: LocalStore = localStore): ExperienceLevel =>
  read(store, (s) => s.experience.get(), "auto");
export const writeExperience = (value: ExperienceLevel, store: LocalStore = localStore) =>
  write(store, (s) => s.experience.set(value));

/** The stored coding language, or null when none (or an unknown one) is stored. */
export function readCodingLanguage(store: LocalStore = localStore): string | null {
  const v = read(store, (s) => s.codingLanguage.get(), null);
  return v !== null && CODING_LANGUAGES.some((l) => l.value === v) ? v : null;
}
export const writeCodingLanguage = (value: string, store: LocalStore = localStore) =>
  write(store, (s) => s.codingLanguage.set(value));

export const readAnswerShape = (store: LocalStore = localStore): AnswerShape =>
  read(store, (s) => s.answerShape.get(), { ...DEFAULT_ANSWER_SHAPE });
export const writeAnswerShape = (value: AnswerShape, store: LocalStore = localStore) =>
  write(store, (s) => s.answerShape.set({ length: value.length, style: value.style, autoAnswer: value.autoAnswer }));

const LIVE_DEFAULTS: Record<StoredLiveDefault, [readonly { value: string }[], (value: never, store: LocalStore) => void]> = {
  response_timing: [RESPONSE_TIMING_OPTIONS, writeResponseTiming],
  thinking: [THINKING_OPTIONS, writeThinking],
  experience: [EXPERIENCE_OPTIONS, writeExperience],
  coding_language: [CODING_LANGUAGES, writeCodingLanguage],
};

/** Writes a setting the live screen changed back as the user's default (useLiveSession's `storeDefault`). */
export function writeLiveDefault(key: StoredLiveDefault, value: string, store: LocalStore = localStore): void {
  const [known, write] = LIVE_DEFAULTS[key];
  if (known.some((o) => o.value === value)) write(value as never, store);
}

// ---- Languages ----

export interface LanguageOption {
  value: string;
  label: string;
  short: string;
}

export const INTERVIEW_LANGUAGES: readonly LanguageOption[] = [
  { value: "en", label: "English", short: "English" },
  { value: "auto", label: "Auto-detect", short: "Auto-detect" },
  { value: "hi", label: "हिन्दी (Hindi)", short: "Hindi" },
  { value: "hinglish", label: "Hinglish (Hindi + English)", short: "Hinglish" },
  { value: "es", label: "Español (Spanish)", short: "Spanish" },
  { value: "fr", label: "Français (French)", short: "French" },
  { value: "de", label: "Deutsch (German)", short: "German" },
  { value: "pt", label: "Português (Portuguese)", short: "Portuguese" },
  { value: "it", label: "Italiano (Italian)", short: "Italian" },
  { value: "nl", label: "Nederlands (Dutch)", short: "Dutch" },
  { value: "ja", label: "日本語 (Japanese)", short: "Japanese" },
  { value: "ru", label: "Русский (Russian)", short: "Russian" },
];

const languageOf = (value: string | null | undefined) => INTERVIEW_LANGUAGES.find((l) => l.value === value);

/**
 * The account's interview languages (`live_languages`) in the table's order. Nothing usable offered
 * counts as English only, so there is always one language to speak.
 */
export function offeredLanguages(list: readonly unknown[] | null | undefined): LanguageOption[] {
  const wanted = Array.isArray(list) ? list : [];
  const found = INTERVIEW_LANGUAGES.filter((l) => wanted.includes(l.value));
  return found.length > 0 ? found : INTERVIEW_LANGUAGES.filter((l) => l.value === "en");
}

export const hasLanguageChoice = (list: readonly unknown[] | null | undefined) => offeredLanguages(list).length > 1;

/** The first option (value "") means the same language as the interview. */
export function answerLanguageOptions(
  interview: string,
  offered: readonly unknown[] | null | undefined,
): Array<{ value: string; label: string }> {
  const same =
    interview === "auto" ? "Same as each question" : `Same as the interview (${languageShortName(interview)})`;
  return [
    { value: "", label: same },
    ...offeredLanguages(offered)
      .filter((l) => l.value !== "auto" && l.value !== interview)
      .map((l) => ({ value: l.value, label: l.label })),
  ];
}

export function languageShortName(value: string | null | undefined): string {
  if (!value) return "English";
  return languageOf(value)?.short ?? value;
}

export function languageSummary(interview: string, answer: string | null | undefined): string {
  const parts = [languageOf(interview)?.label ?? interview];
  if (answer) parts.push(`answers in ${languageOf(answer)?.label ?? answer}`);
  return parts.join(", ");
}

/** The history's language line; null for a plain English session. */
export function languagePairLabel(interview: string | null | undefined, answer: string | null | undefined): string | null {
  const spoken = interview || "en";
  if (spoken === "en" && !answer) return null;
  if (answer && answer !== spoken) return `${languageShortName(spoken)} → ${languageShortName(answer)}`;
  return languageShortName(spoken);
}

export function writtenInLabel(language: string | null | undefined): string {
  return language === "auto" ? "Written in the interview's language" : `Written in ${languageShortName(language)}`;
}

/** The language a text is plainly written in, judged by its script; null for Latin and the rest. */
export function detectScript(text: string | null | undefined): "ja" | "hi" | "ru" | null {
  if (!text) return null;
  if (/[\u3040-\u30FF\u4E00-\u9FFF]/.test(text)) return "ja";
  if (/[\u0900-\u097F]/.test(text)) return "hi";
  if (/[\u0400-\u04FF]/.test(text)) return "ru";
  return null;
}

export const isTallScript = (language: string | null | undefined) => language === "hi" || language === "ja";

/** The language read-aloud speaks a text in. */
export function speechLang(language: string | null | undefined, text: string | null | undefined): string {
  if (!language || language === "en") return "en";
  if (language === "hinglish") return "en-IN";
  if (language === "auto") return detectScript(text) ?? "en";
  return language;
}

/** The interview language: the stored one when this account offers it, else English. */
export function readInterviewLanguage(offered: readonly unknown[] | null | undefined, store: LocalStore = localStore): string {
  const stored = read(store, (s) => s.liveLanguage.get(), "en");
  return offeredLanguages(offered).some((l) => l.value === stored) ? stored : "en";
}

/** The answer language: the stored one when it is an option for this interview language, else "". */
export function readAnswerLanguage(
  interview: string,
  offered: readonly unknown[] | null | undefined,
  store: LocalStore = localStore,
): string {
  const stored = read(store, (s) => s.answerLanguage.get(), "");
  return answerLanguageOptions(interview, offered).some((o) => o.value === stored) ? stored : "";
}

/** Stores both languages; an answer language equal to the interview's is stored as "" (the same). */
export function writeLanguages(interview: string, answer: string, store: LocalStore = localStore): void {
  write(store, (s) => {
    s.liveLanguage.set(interview);
    s.answerLanguage.set(answer === interview ? "" : answer);
  });
}

// ---- The settings a live session starts with ----

export interface SessionAnswerRecord {
  auto_answer?: unknown;
  length?: unknown;
  style?: unknown;
}

/**
 * `session.start` settings: answering, length and style from the session record, the rest from the
 * stored defaults; a coding language only when one is stored, experience only when it is not "auto".
 */
export function initialLiveSettings(session: SessionAnswerRecord, store: LocalStore = localStore): LiveSettings {
  const out: LiveSettings = {};
  if (typeof session.auto_answer === "boolean") out.auto_answer = session.auto_answer;
  const length = ANSWER_LENGTH_OPTIONS.find((o) => o.value === session.length);
  if (length) out.length = length.value;
  const style = ANSWER_STYLE_OPTIONS.find((o) => o.value === session.style);
  if (style) out.style = style.value;
  out.response_timing = readResponseTiming(store);
  out.thinking = readThinking(store);
  const coding = readCodingLanguage(store);
  if (coding) out.coding_language = coding;
  const experience = readExperience(store);
  if (experience !== "auto") out.experience = experience;
  return out;
}

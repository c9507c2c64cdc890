// Wire format of the live session: the JSON envelope of every text frame, the client and server
// message types with their data, and the binary audio frame.

export const LIVE_PROTOCOL_VERSION = 1;

/** 0 = the microphone (the user), 1 = the other side's audio. */
export type CaptureChannel = 0 | 1;

export type SessionStateName =
  | "idle"
  | "listening"
  | "speech_detected"
  | "question_detected"
  | "generating"
  | "streaming"
  | "answer_complete"
  | "follow_up_detected"
  | "stt_reconnecting"
  | "ai_reconnecting"
  | "error"
  | "paused"
  | "ended";

export type Speaker = "interviewer" | "candidate" | "other" | "unknown";
export type AnswerSize = "brief" | "short" | "medium" | "long" | "detailed";
export type AnswerLength = "auto" | "short" | "standard" | "detailed";
export type AnswerStyle = "natural" | "concise" | "story";
export type ResponseTiming = "quick" | "balanced" | "patient";
export type ThinkingEffort = "off" | "low" | "high" | "max";
export type ExperienceLevel = "auto" | "fresher" | "junior" | "mid" | "senior";

export interface LiveSettings {
  auto_answer?: boolean;
  length?: AnswerLength;
  style?: AnswerStyle;
  response_timing?: ResponseTiming;
  thinking?: ThinkingEffort;
  coding_language?: string;
  experience?: ExperienceLevel;
}

export type LiveSettingKey = keyof LiveSettings;

/** Settings in effect when neither the server nor the user says otherwise. */
export const DEFAULT_LIVE_SETTINGS: Readonly<LiveSettings> = Object.freeze({
  auto_answer: true,
  length: "auto",
  style: "natural",
  response_timing: "balanced",
  thinking: "off",
});

export interface AnswerPayload {
  question: string;
  type: string;
  direct_answer: string;
  talking_points: string[];
  example: unknown;
  code: { content?: string; [key: string]: unknown } | null;
  time_complexity: unknown;
  space_complexity: unknown;
  follow_up: unknown;
  context_used: string[];
  key_points?: string[];
  [key: string]: unknown;
}

export function emptyAnswerPayload(): AnswerPayload {
  return {
    question: "",
    type: "technical",
    direct_answer: "",
    talking_points: [],
    example: null,
    code: null,
    time_complexity: null,
    space_complexity: null,
    follow_up: null,
    context_used: [],
  };
}

// ---- client messages ----

export type MockVoiceEvent =
  | "started"
  | "finished"
  | "interrupted"
  | "blocked"
  | "fallback"
  | "stalled"
  | "unavailable";

export interface ClientMessageData {
  "session.start": { settings: LiveSettings };
  "session.pause": Record<string, never>;
  "session.resume": Record<string, never>;
  "session.end": Record<string, never>;
  "settings.update": LiveSettings;
  "answer.request": { question_text?: string; size?: AnswerSize; simpler?: true };
  "answer.clear": Record<string, never>;
  "answer.stop": Record<string, never>;
  "answer.pin": { answer_id: string; pinned: boolean };
  "chat.message": { text: string };
  "speaker.correct": { turn_id: string; speaker: "candidate" | "interviewer" };
  "mock.next": Record<string, never>;
  "mock.answer": { text: string };
  "mock.voice": { event: MockVoiceEvent; line_id: string; detail?: string };
  "dev.simulate": { fixture: string; speed?: number };
}

export type ClientMessageType = keyof ClientMessageData;

export const CLIENT_MESSAGE_TYPES: readonly ClientMessageType[] = [
  "session.start",
  "session.pause",
  "session.resume",
  "session.end",
  "settings.update",
  "answer.request",
  "answer.clear",
  "answer.stop",
  "answer.pin",
  "chat.message",
  "speaker.correct",
  "mock.next",
  "mock.answer",
  "mock.voice",
  "dev.simulate",
];

export const MOCK_ANSWER_MAX_CHARS = 4000;
export const MOCK_VOICE_DETAIL_MAX_CHARS = 120;

/** The first `max` characters, counted by code point so a surrogate pair is never split. */
export function firstChars(text: string, max: number): string {
  if (text.length <= max) return text;
  let out = "";
  let n = 0;
  for (const ch of text) {
    if (n === max) break;
    out += ch;
    n += 1;
  }
  return out;
}

export function sessionStartData(settings: LiveSettings): ClientMessageData["session.start"] {
  return { settings: { ...settings } };
}

export function settingsUpdateData<K extends LiveSettingKey>(
  key: K,
  value: LiveSettings[K],
): ClientMessageData["settings.update"] {
  return { [key]: value } as LiveSettings;
}

export function answerRequestData(
  questionText?: string,
  options: { size?: AnswerSize; simpler?: boolean } = {},
): ClientMessageData["answer.request"] {
  const data: ClientMessageData["answer.request"] = {};
  const text = (questionText ?? "").trim();
  if (text) data.question_text = text;
  if (options.size) data.size = options.size;
  if (options.simpler === true) data.simpler = true;
  return data;
}

export function answerPinData(answerId: string, pinned: boolean): ClientMessageData["answer.pin"] {
  return { answer_id: answerId, pinned };
}

/** Null when there is nothing to send. */
export function chatMessageData(text: string): ClientMessageData["chat.message"] | null {
  const trimmed = text.trim();
  return trimmed ? { text: trimmed } : null;
}

export function speakerCorrectData(
  turnId: string,
  speaker: "candidate" | "interviewer",
): ClientMessageData["speaker.correct"] {
  return { turn_id: turnId, speaker };
}

/** Null when there is nothing to send. */
export function mockAnswerData(text: string): ClientMessageData["mock.answer"] | null {
  const cut = firstChars(text.trim(), MOCK_ANSWER_MAX_CHARS);
  return cut ? { text: cut } : null;
}

export function mockVoiceData(
  event: MockVoiceEvent,
  lineId: string,
  detail?: string,
): ClientMessageData["mock.voice"] {
  const data: ClientMessageData["mock.voice"] = { event, line_id: lineId };
  const cut = detail ? firstChars(detail, MOCK_VOICE_DETAIL_MAX_CHARS) : "";
  if (cut) data.detail = cut;
  return data;
}

export function devSimulateData(fixture: string, speed?: number): ClientMessageData["dev.simulate"] {
  const data: ClientMessageData["dev.simulate"] = { fixture };
  if (speed !== undefined) data.speed = speed;
  return data;
}

// ---- server messages ----

export interface SessionMessageData {
  state: SessionStateName;
  settings?: LiveSettings;
}

export interface AudioStatusData {
  state: string;
  detail?: string;
  [key: string]: unknown;
}

export interface ProviderStatusData {
  provider: string;
  state: string;
  detail?: string;
  [key: string]: unknown;
}

export interface QuestionRecord {
  question_id: string;
  turn_id?: string | null;
  text: string;
  type?: string;
  confidence?: number;
  is_follow_up?: boolean;
  source?: string;
  story?: StoryData;
  [key: string]: unknown;
}

export interface StoryData {
  question_id: string;
  title?: string;
  situation?: string;
  task?: string;
  action?: string;
  result?: string;
  [key: string]: unknown;
}

export interface AnswerError {
  code: string;
  message: string;
  retryable: boolean;
}

export interface MockQuestionData {
  question_id: string;
  text: string;
  is_follow_up?: boolean;
  concept_depth?: unknown;
  drill_kind?: string | null;
  negotiation?: boolean;
  question_type?: string;
  speaker?: { persona?: string; [key: string]: unknown };
  one_way?: { think_seconds?: number; answer_seconds?: number };
  index?: number;
  total?: number;
}

export interface ServerMessageData {
  "session.started": SessionMessageData;
  "session.paused": SessionMessageData;
  "session.resumed": SessionMessageData;
  "session.ended": SessionMessageData;
  "state.changed": { state: SessionStateName };
  "audio.mic_status": AudioStatusData;
  "audio.system_status": AudioStatusData;
  "provider.status": ProviderStatusData;
  "usage.status": { minutes_remaining?: number | null; limit_reached?: boolean; reason?: string };
  "transcript.partial": { turn_id: string; speaker: Speaker; text: string };
  "transcript.final": {
    turn_id: string;
    speaker: Speaker;
    text: string;
    start_ms?: number | null;
    end_ms?: number | null;
    echo?: boolean;
  };
  "question.detected": QuestionRecord;
  "question.updated": { question_id: string; text: string };
  "story.matched": StoryData;
  "answer.started": {
    answer_id: string;
    question_id?: string | null;
    length?: string;
    size?: AnswerSize;
    reasoning?: string;
    source?: string;
  };
  "answer.chunk": { answer_id: string; partial: AnswerPayload };
  "answer.completed": { answer_id: string; answer: AnswerPayload; latency?: unknown };
  "answer.cancelled": { answer_id: string; reason: string };
  "answer.failed": { answer_id: string; error: AnswerError };
  "mock.question": MockQuestionData;
  "mock.say": { say_id: string; text: string; kind: string };
  "mock.thinking": Record<string, unknown>;
  "mock.completed": Record<string, unknown>;
  error: { code: string; message: string };
}

export type ServerMessageType = keyof ServerMessageData;

export const SERVER_MESSAGE_TYPES: readonly ServerMessageType[] = [
  "session.started",
  "session.paused",
  "session.resumed",
  "session.ended",
  "state.changed",
  "audio.mic_status",
  "audio.system_status",
  "provider.status",
  "usage.status",
  "transcript.partial",
  "transcript.final",
  "question.detected",
  "question.updated",
  "story.matched",
  "answer.started",
  "answer.chunk",
  "answer.completed",
  "answer.cancelled",
  "answer.failed",
  "mock.question",
  "mock.say",
  "mock.thinking",
  "mock.completed",
  "error",
];

const SERVER_TYPE_SET: ReadonlySet<string> = new Set(SERVER_MESSAGE_TYPES);

/** One text frame. `ts` is optional on the wire for server messages and is not checked. */
export interface LiveEnvelope<T extends string = ServerMessageType, D = unknown> {
  v: 1;
  type: T;
  ts?: number;
  data: D;
}

/** A server message whose data has passed the per-type check (see checkServerMessage). */
export type ServerMessage = {
  [T in ServerMessageType]: LiveEnvelope<T, ServerMessageData[T]>;
}[ServerMessageType];

export function makeEnvelope<T extends string, D>(
  type: T,
  data: D,
  time: number = Date.now(),
): { v: 1; type: T; ts: number; data: D } {
  // Key order is part of the wire format.
  return { v: 1, type, ts: time, data };
}

export function isLiveEnvelope(value: unknown): value is LiveEnvelope<ServerMessageType, unknown> {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.v === "number" &&
    v.v === LIVE_PROTOCOL_VERSION &&
    typeof v.type === "string" &&
    SERVER_TYPE_SET.has(v.type) &&
    typeof v.data === "object" &&
    v.data !== null
  );
}

export function parseEnvelope(text: string): LiveEnvelope<ServerMessageType, unknown> | undefined {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return undefined;
  }
  return isLiveEnvelope(value) ? value : undefined;
}

// ---- per-type check of incoming data ----
//
// The envelope check lets any object (even a list) through as data. Before a message may change
// the session state, its data is checked against its type: required ids and texts must be texts
// and payloads objects, or the message is dropped; optional fields of the wrong type are left out.

type Obj = Record<string, unknown>;

function isObj(v: unknown): v is Obj {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
const isStr = (v: unknown): v is string => typeof v === "string";
const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const optNum = (v: unknown): number | null => (isNum(v) ? v : null);

const SETTING_CHECKS: Record<LiveSettingKey, (v: unknown) => boolean> = {
  auto_answer: (v) => typeof v === "boolean",
  length: isStr,
  style: isStr,
  response_timing: isStr,
  thinking: isStr,
  coding_language: isStr,
  experience: isStr,
};

/** Keeps the known settings keys whose values have the right type. */
export function cleanSettings(value: unknown): LiveSettings {
  const out: Record<string, unknown> = {};
  if (!isObj(value)) return out as LiveSettings;
  for (const key of Object.keys(SETTING_CHECKS) as LiveSettingKey[]) {
    if (key in value && SETTING_CHECKS[key](value[key])) out[key] = value[key];
  }
  return out as LiveSettings;
}

const BASE_PAYLOAD_TEXTS = ["question", "type", "direct_answer"] as const;
const PAYLOAD_LISTS = [
  "talking_points",
  "context_used",
  "key_points",
  "sources",
  "edge_cases",
  "tests",
  "design",
  "terms",
] as const;

/**
 * An answer payload the card can read safely: the base fields always exist with their types,
 * and list fields are lists. Valid payloads pass unchanged.
 */
export function cleanAnswerPayload(value: Obj): AnswerPayload {
  const base = emptyAnswerPayload();
  const out: Obj = { ...base, ...value };
  for (const key of BASE_PAYLOAD_TEXTS) if (!isStr(out[key])) out[key] = base[key];
  for (const key of PAYLOAD_LISTS) {
    if (key in out && !Array.isArray(out[key])) {
      if (key === "talking_points" || key === "context_used") out[key] = [];
      else delete out[key];
    }
  }
  out.talking_points = (out.talking_points as unknown[]).filter(isStr);
  out.context_used = (out.context_used as unknown[]).filter(isStr);
  if (Array.isArray(out.key_points)) out.key_points = (out.key_points as unknown[]).filter(isStr);
  if (out.code !== null && !isObj(out.code)) out.code = null;
  return out as AnswerPayload;
}

function sessionData(d: Obj): SessionMessageData | null {
  if (!isStr(d.state)) return null;
  return { state: d.state as SessionStateName, settings: cleanSettings(d.settings) };
}

function statusData(d: Obj): AudioStatusData | null {
  if (!isStr(d.state)) return null;
  const out: AudioStatusData = { ...d, state: d.state };
  if ("detail" in out && !isStr(out.detail)) delete out.detail;
  return out;
}

const CHECKS: { [T in ServerMessageType]: (d: Obj) => ServerMessageData[T] | null } = {
  "session.started": sessionData,
  "session.paused": sessionData,
  "session.resumed": sessionData,
  "session.ended": sessionData,
  "state.changed": (d) => (isStr(d.state) ? { state: d.state as SessionStateName } : null),
  "audio.mic_status": statusData,
  "audio.system_status": statusData,
  "provider.status": (d) => {
    if (!isStr(d.provider)) return null;
    const s = statusData(d);
    return s ? { ...s, provider: d.provider } : null;
  },
  "usage.status": (d) => {
    const out: ServerMessageData["usage.status"] = {
      minutes_remaining: optNum(d.minutes_remaining),
      limit_reached: d.limit_reached === true,
    };
    if (isStr(d.reason)) out.reason = d.reason;
    return out;
  },
  "transcript.partial": (d) =>
    isStr(d.turn_id) && isStr(d.speaker) && isStr(d.text)
      ? { turn_id: d.turn_id, speaker: d.speaker as Speaker, text: d.text }
      : null,
  "transcript.final": (d) => {
    if (!(isStr(d.turn_id) && isStr(d.speaker) && isStr(d.text))) return null;
    const out: ServerMessageData["transcript.final"] = {
      turn_id: d.turn_id,
      speaker: d.speaker as Speaker,
      text: d.text,
      start_ms: optNum(d.start_ms),
      end_ms: optNum(d.end_ms),
    };
    if (d.echo === true) out.echo = true;
    return out;
  },
  "question.detected": (d) => {
    if (!isStr(d.question_id) || !isStr(d.text)) return null;
    const out: QuestionRecord = { ...d, question_id: d.question_id, text: d.text };
    if (!isStr(out.turn_id)) out.turn_id = null;
    delete out.story;
    return out;
  },
  "question.updated": (d) =>
    isStr(d.question_id) && isStr(d.text) ? { question_id: d.question_id, text: d.text } : null,
  "story.matched": (d) => (isStr(d.question_id) ? { ...d, question_id: d.question_id } : null),
  "answer.started": (d) => {
    if (!isStr(d.answer_id)) return null;
    const out: ServerMessageData["answer.started"] = {
      answer_id: d.answer_id,
      question_id: isStr(d.question_id) ? d.question_id : "",
    };
    if (isStr(d.length)) out.length = d.length;
    if (isStr(d.size)) out.size = d.size as AnswerSize;
    if (isStr(d.reasoning)) out.reasoning = d.reasoning;
    if (isStr(d.source)) out.source = d.source;
    return out;
  },
  "answer.chunk": (d) =>
    isStr(d.answer_id) && isObj(d.partial)
      ? { answer_id: d.answer_id, partial: cleanAnswerPayload(d.partial) }
      : null,
  "answer.completed": (d) =>
    isStr(d.answer_id) && isObj(d.answer)
      ? { answer_id: d.answer_id, answer: cleanAnswerPayload(d.answer), latency: d.latency ?? null }
      : null,
  "answer.cancelled": (d) =>
    isStr(d.answer_id) && isStr(d.reason) ? { answer_id: d.answer_id, reason: d.reason } : null,
  "answer.failed": (d) => {
    if (!isStr(d.answer_id) || !isObj(d.error)) return null;
    const e = d.error;
    return {
      answer_id: d.answer_id,
      error: {
        code: isStr(e.code) ? e.code : "",
        message: isStr(e.message) ? e.message : "",
        retryable: e.retryable === true,
      },
    };
  },
  "mock.question": (d) => {
    if (!isStr(d.question_id) || !isStr(d.text)) return null;
    const out: MockQuestionData = {
      question_id: d.question_id,
      text: d.text,
      is_follow_up: d.is_follow_up === true,
      negotiation: d.negotiation === true,
      index: optNum(d.index) ?? 0,
      total: optNum(d.total) ?? 0,
      drill_kind: isStr(d.drill_kind) ? d.drill_kind : null,
    };
    if ("concept_depth" in d && d.concept_depth !== undefined) out.concept_depth = d.concept_depth;
    if (isStr(d.question_type)) out.question_type = d.question_type;
    if (isObj(d.speaker)) {
      out.speaker = { ...d.speaker };
      if (!isStr(out.speaker.persona)) delete out.speaker.persona;
    }
    if (isObj(d.one_way)) out.one_way = d.one_way as MockQuestionData["one_way"];
    return out;
  },
  "mock.say": (d) =>
    isStr(d.say_id) && isStr(d.text)
      ? { say_id: d.say_id, text: d.text, kind: isStr(d.kind) ? d.kind : "" }
      : null,
  "mock.thinking": () => ({}),
  "mock.completed": (d) => ({ ...d }),
  error: (d) =>
    isStr(d.code) ? { ...d, code: d.code, message: isStr(d.message) ? d.message : "" } : null,
};

/**
 * The message with its data checked and normalised for its type, or undefined when it must be
 * dropped. The result's `data` is a fresh object; the input is not changed.
 */
export function checkServerMessage(env: LiveEnvelope<string, unknown>): ServerMessage | undefined {
  if (!isLiveEnvelope(env)) return undefined;
  const type = env.type;
  if (type !== "mock.thinking" && !isObj(env.data)) return undefined;
  const check = CHECKS[type] as (d: Obj) => unknown;
  const data = check(isObj(env.data) ? env.data : {});
  if (data === null) return undefined;
  const out = { v: 1, type, data } as ServerMessage;
  if (isNum(env.ts)) out.ts = env.ts;
  return out;
}

// ---- binary audio ----

/** One binary frame: the channel byte, then the PCM bytes exactly as given (only the view's bytes). */
export function packAudioFrame(channel: CaptureChannel, bytes: Uint8Array): Uint8Array {
  const out = new Uint8Array(1 + bytes.byteLength);
  out[0] = channel & 0xff;
  out.set(bytes, 1);
  return out;
}

// The live session state: one pure reducer folds accepted server messages and local actions.

import {
  DEFAULT_LIVE_SETTINGS,
  checkServerMessage,
  emptyAnswerPayload,
  type AnswerError,
  type AnswerPayload,
  type AudioStatusData,
  type LiveEnvelope,
  type LiveSettings,
  type ProviderStatusData,
  type QuestionRecord,
  type ServerMessage,
  type Speaker,
} from "./protocol";
import type { LiveConnectionStatus, LiveStatusInfo } from "./socket";

export interface Turn {
  turn_id: string;
  speaker: Speaker | string;
  text: string;
  final: boolean;
  start_ms: number | null;
  end_ms: number | null;
  echo?: true;
}

export type AnswerStatus = "streaming" | "complete" | "cancelled" | "failed";

export interface AnswerRecord {
  answer_id: string;
  question_id: string;
  status: AnswerStatus;
  answer: AnswerPayload;
  length: string;
  size?: string;
  reasoning: string;
  source: string;
  latency: unknown;
  error: AnswerError | null;
  has_content: boolean;
  spoken_from: number;
  prompt?: string;
  cancel_reason?: string;
}

export interface ChatUserItem {
  kind: "user";
  id: string;
  text: string;
  ts: number;
  unanswered?: { reason: string; retryable: boolean };
}

export interface ChatReplyMarker {
  kind: "answer";
  id: string;
  answer_id: string;
}

export type ChatItem = ChatUserItem | ChatReplyMarker;

export interface PendingChat {
  id: string;
  text: string;
  sentOpen: boolean;
}

export interface LiveUsage {
  /** Null when the server sent no usable number: no countdown is shown then. */
  minutesRemaining: number | null;
  limitReached: boolean;
  reason: string;
}

export interface MockQuestion {
  questionId: string;
  text: string;
  isFollowUp: boolean;
  conceptDepth?: unknown;
  drillKind: string | null;
  negotiation: boolean;
  questionType?: string;
  speaker?: { persona?: string; [key: string]: unknown };
  oneWay?: { think_seconds?: number; answer_seconds?: number };
  index: number;
  total: number;
}

export interface MockLine {
  id: string;
  text: string;
  kind: string;
  speaker?: string;
}

export interface LiveState {
  connection: LiveConnectionStatus;
  connectionDetail: string | null;
  connectionInfo: LiveStatusInfo | null;
  state: string;
  settings: LiveSettings;
  requestedSettings: LiveSettings;
  userPaused: boolean;
  startedAt: number | null;
  turnOrder: string[];
  turns: Record<string, Turn>;
  questionOrder: string[];
  questions: Record<string, QuestionRecord>;
  answerOrder: string[];
  answers: Record<string, AnswerRecord>;
  currentQuestionId: string | null;
  currentAnswerId: string | null;
  viewedAnswerId: string | null;
  browseFromAnswerId: string | null;
  pinnedAnswerId: string | null;
  chat: ChatItem[];
  pendingChat: PendingChat[];
  mic: AudioStatusData;
  system: AudioStatusData;
  providers: Record<string, ProviderStatusData>;
  lastError: { code: string; message: string; [key: string]: unknown } | null;
  usage: LiveUsage | null;
  mock: MockQuestion | null;
  mockCompleted: boolean;
  mockSummary: Record<string, unknown> | null;
  mockLine: MockLine | null;
  mockThinking: boolean;
  /** The question for which `mock.next` went out: one per question, whatever sends it. */
  mockNextSentFor: string | null;
}

export type LocalAction =
  | { type: "local/connection"; status: LiveConnectionStatus; detail?: string; info?: LiveStatusInfo }
  | { type: "local/pin"; answer_id: string; pinned: boolean }
  | { type: "local/clear" }
  | { type: "local/view"; answer_id: string | null }
  | { type: "local/chat_sent"; id: string; text: string; ts: number }
  | { type: "local/settings"; settings: LiveSettings }
  | { type: "local/pause"; paused: boolean }
  | { type: "local/speaker"; turn_id: string; speaker: string }
  | { type: "local/dismiss_error" }
  | { type: "local/mock_next" };

/**
 * A server envelope as it arrived; the hook adds `receivedAt` (local time) so a message without
 * a usable `ts` can still start the session clock.
 */
export type ServerAction = LiveEnvelope<string, unknown> & { receivedAt?: number };

export type LiveAction = LocalAction | ServerAction;

export const CONNECTION_LOST_ERROR: AnswerError = Object.freeze({
  code: "connection_lost",
  message: "The connection dropped before this answer finished.",
  retryable: true,
}) as AnswerError;
export const CHAT_DROPPED_REASON = "The connection dropped before Velto replied.";
export const SCREENSHOT_QUESTION_TEXT = "📷 Screenshot";

export function initialLiveState(initialSettings: LiveSettings = {}): LiveState {
  return {
    connection: "closed",
    connectionDetail: null,
    connectionInfo: null,
    state: "idle",
    settings: { ...DEFAULT_LIVE_SETTINGS, ...initialSettings },
    requestedSettings: { ...initialSettings },
    userPaused: false,
    startedAt: null,
    turnOrder: [],
    turns: {},
    questionOrder: [],
    questions: {},
    answerOrder: [],
    answers: {},
    currentQuestionId: null,
    currentAnswerId: null,
    viewedAnswerId: null,
    browseFromAnswerId: null,
    pinnedAnswerId: null,
    chat: [],
    pendingChat: [],
    mic: { state: "idle" },
    system: { state: "idle" },
    providers: {},
    lastError: null,
    usage: null,
    mock: null,
    mockCompleted: false,
    mockSummary: null,
    mockLine: null,
    mockThinking: false,
    mockNextSentFor: null,
  };
}

function newAnswerRecord(answerId: string): AnswerRecord {
  return {
    answer_id: answerId,
    question_id: "",
    status: "streaming",
    answer: emptyAnswerPayload(),
    length: "standard",
    reasoning: "light",
    source: "auto",
    latency: null,
    error: null,
    has_content: false,
    spoken_from: 0,
  };
}

/** Defaults, under what the server reports, under what the user asked for. */
function mergedSettings(state: LiveState, server: LiveSettings | undefined): LiveSettings {
  return { ...DEFAULT_LIVE_SETTINGS, ...(server ?? {}), ...state.requestedSettings };
}

const own = <T>(record: Record<string, T>, key: string): T | undefined =>
  Object.prototype.hasOwnProperty.call(record, key) ? record[key] : undefined;

function withAnswer(state: LiveState, record: AnswerRecord): LiveState {
  return { ...state, answers: { ...state.answers, [record.answer_id]: record } };
}

function appendAnswer(state: LiveState, record: AnswerRecord): LiveState {
  const next = withAnswer(state, record);
  next.answerOrder = [...state.answerOrder, record.answer_id];
  next.currentAnswerId = record.answer_id;
  return next;
}

function failChat(state: LiveState, ids: ReadonlySet<string>, reason: string, retryable: boolean): ChatItem[] {
  return state.chat.map((item) =>
    item.kind === "user" && ids.has(item.id) ? { ...item, unanswered: { reason, retryable } } : item,
  );
}

function reduceLocal(state: LiveState, action: LocalAction): LiveState {
  switch (action.type) {
    case "local/connection": {
      let next: LiveState = {
        ...state,
        connection: action.status,
        connectionDetail: action.detail ?? null,
        connectionInfo: action.info ?? null,
      };
      if (action.status === "open") return next;
      if (action.status === "closed" && action.info?.code === "session_ended") next.state = "ended";
      // Work in flight when the connection goes is lost with it.
      const streaming = state.answerOrder.filter((id) => own(state.answers, id)?.status === "streaming");
      if (streaming.length > 0) {
        const answers = { ...next.answers };
        for (const id of streaming) answers[id] = { ...answers[id], status: "failed", error: { ...CONNECTION_LOST_ERROR } };
        next = { ...next, answers };
      }
      const lost = state.pendingChat.filter((p) => p.sentOpen);
      if (lost.length > 0) {
        const ids = new Set(lost.map((p) => p.id));
        next = {
          ...next,
          pendingChat: state.pendingChat.filter((p) => !p.sentOpen),
          chat: failChat(next, ids, CHAT_DROPPED_REASON, true),
        };
      }
      return next;
    }
    case "local/pin":
      if (action.pinned) {
        return own(state.answers, action.answer_id) ? { ...state, pinnedAnswerId: action.answer_id } : state;
      }
      return state.pinnedAnswerId === action.answer_id ? { ...state, pinnedAnswerId: null } : state;
    case "local/clear":
      return {
        ...state,
        currentQuestionId: null,
        currentAnswerId: null,
        pinnedAnswerId: null,
        viewedAnswerId: null,
        browseFromAnswerId: null,
      };
    case "local/view": {
      const viewed = action.answer_id !== null && own(state.answers, action.answer_id) ? action.answer_id : null;
      let browseFrom = state.browseFromAnswerId;
      if (viewed === null) browseFrom = null;
      else if (state.viewedAnswerId === null) browseFrom = state.currentAnswerId;
      return { ...state, viewedAnswerId: viewed, browseFromAnswerId: browseFrom };
    }
    case "local/chat_sent":
      return {
        ...state,
        chat: [...state.chat, { kind: "user", id: action.id, text: action.text, ts: action.ts }],
        pendingChat: [
          ...state.pendingChat,
          { id: action.id, text: action.text, sentOpen: state.connection === "open" },
        ],
      };
    case "local/settings":
      return {
        ...state,
        settings: { ...state.settings, ...action.settings },
        requestedSettings: { ...state.requestedSettings, ...action.settings },
      };
    case "local/pause": {
      if (state.state === "ended") return state;
      let sessionState = state.state;
      if (action.paused) sessionState = "paused";
      else if (state.state === "paused") sessionState = "listening";
      return { ...state, userPaused: action.paused, state: sessionState };
    }
    case "local/speaker": {
      const turn = own(state.turns, action.turn_id);
      if (!turn) return state;
      return { ...state, turns: { ...state.turns, [action.turn_id]: { ...turn, speaker: action.speaker } } };
    }
    case "local/dismiss_error":
      return { ...state, lastError: null };
    case "local/mock_next":
      return { ...state, mockNextSentFor: state.mock?.questionId ?? null };
  }
  return state;
}

function reduceServer(state: LiveState, msg: ServerMessage, receivedAt: number | undefined): LiveState {
  switch (msg.type) {
    case "session.started": {
      let startedAt = state.startedAt;
      if (startedAt === null) {
        startedAt = msg.ts ?? (typeof receivedAt === "number" && Number.isFinite(receivedAt) ? receivedAt : null);
      }
      return {
        ...state,
        state: state.userPaused ? "paused" : msg.data.state,
        settings: mergedSettings(state, msg.data.settings),
        startedAt,
      };
    }
    case "session.paused":
      return { ...state, userPaused: true, state: msg.data.state, settings: mergedSettings(state, msg.data.settings) };
    case "session.resumed":
      return { ...state, userPaused: false, state: msg.data.state, settings: mergedSettings(state, msg.data.settings) };
    case "session.ended":
      return { ...state, state: msg.data.state, settings: mergedSettings(state, msg.data.settings) };
    case "state.changed":
      return { ...state, state: state.userPaused && msg.data.state !== "ended" ? "paused" : msg.data.state };
    case "audio.mic_status":
      return { ...state, mic: msg.data };
    case "audio.system_status":
      return { ...state, system: msg.data };
    case "provider.status":
      return { ...state, providers: { ...state.providers, [msg.data.provider]: msg.data } };
    case "usage.status":
      return {
        ...state,
        usage: {
          minutesRemaining: msg.data.minutes_remaining ?? null,
          limitReached: msg.data.limit_reached === true,
          reason: msg.data.reason ?? "monthly",
        },
      };
    case "transcript.partial": {
      const d = msg.data;
      const existing = own(state.turns, d.turn_id);
      if (existing && (existing.final || (existing.text === d.text && existing.speaker === d.speaker))) return state;
      const turn: Turn = {
        turn_id: d.turn_id,
        speaker: d.speaker,
        text: d.text,
        final: false,
        start_ms: existing?.start_ms ?? null,
        end_ms: null,
      };
      return {
        ...state,
        turns: { ...state.turns, [d.turn_id]: turn },
        turnOrder: existing ? state.turnOrder : [...state.turnOrder, d.turn_id],
      };
    }
    case "transcript.final": {
      const d = msg.data;
      const existing = own(state.turns, d.turn_id);
      const turn: Turn = {
        turn_id: d.turn_id,
        speaker: d.speaker,
        text: d.text,
        final: true,
        start_ms: d.start_ms ?? null,
        end_ms: d.end_ms ?? null,
      };
      if (d.echo === true) turn.echo = true;
      return {
        ...state,
        turns: { ...state.turns, [d.turn_id]: turn },
        turnOrder: existing ? state.turnOrder : [...state.turnOrder, d.turn_id],
      };
    }
    case "question.detected": {
      const q = msg.data;
      const known = own(state.questions, q.question_id);
      return {
        ...state,
        questions: { ...state.questions, [q.question_id]: { ...q } },
        questionOrder: known ? state.questionOrder : [...state.questionOrder, q.question_id],
        currentQuestionId: q.question_id,
      };
    }
    case "question.updated": {
      const q = own(state.questions, msg.data.question_id);
      if (!q) return state;
      return { ...state, questions: { ...state.questions, [q.question_id]: { ...q, text: msg.data.text } } };
    }
    case "story.matched": {
      const q = own(state.questions, msg.data.question_id);
      if (!q) return state;
      return { ...state, questions: { ...state.questions, [q.question_id]: { ...q, story: { ...msg.data } } } };
    }
    case "answer.started": {
      const d = msg.data;
      const isChat = d.source === "chat";
      const hasMarker = state.chat.some((i) => i.kind === "answer" && i.answer_id === d.answer_id);
      const takesPrompt = isChat && !hasMarker;
      const taken = takesPrompt ? state.pendingChat[0] : undefined;
      const existing = own(state.answers, d.answer_id);
      const record: AnswerRecord = { ...(existing ?? newAnswerRecord(d.answer_id)) };
      record.question_id = d.question_id ?? "";
      record.length = d.length ?? "standard";
      if (d.size !== undefined) record.size = d.size;
      record.reasoning = d.reasoning ?? "light";
      record.source = d.source ?? "auto";
      record.spoken_from = existing ? existing.spoken_from : state.turnOrder.length;
      if (taken) record.prompt = taken.text;
      const next = withAnswer(state, record);
      if (!existing) next.answerOrder = [...state.answerOrder, d.answer_id];
      next.currentAnswerId = d.answer_id;
      if (isChat) next.currentQuestionId = null;
      else if (record.question_id && own(state.questions, record.question_id)) next.currentQuestionId = record.question_id;
      if (takesPrompt) {
        next.chat = [...state.chat, { kind: "answer", id: `a-${d.answer_id}`, answer_id: d.answer_id }];
        if (taken) next.pendingChat = state.pendingChat.slice(1);
      }
      return next;
    }
    case "answer.chunk": {
      const d = msg.data;
      const existing = own(state.answers, d.answer_id);
      if (existing && existing.status !== "streaming") return state;
      if (!existing) {
        return appendAnswer(state, { ...newAnswerRecord(d.answer_id), answer: d.partial, has_content: true });
      }
      return withAnswer(state, { ...existing, answer: d.partial, has_content: true });
    }
    case "answer.completed": {
      const d = msg.data;
      const existing = own(state.answers, d.answer_id);
      const done = { status: "complete" as const, answer: d.answer, latency: d.latency, has_content: true };
      if (!existing) return appendAnswer(state, { ...newAnswerRecord(d.answer_id), ...done });
      return withAnswer(state, { ...existing, ...done });
    }
    case "answer.cancelled": {
      const d = msg.data;
      const existing = own(state.answers, d.answer_id);
      if (!existing) return state;
      const next = withAnswer(state, { ...existing, status: "cancelled", cancel_reason: d.reason });
      if (d.reason === "cleared" && state.currentAnswerId === d.answer_id) {
        next.currentAnswerId = null;
        next.currentQuestionId = null;
      }
      if (state.pinnedAnswerId === d.answer_id && d.reason !== "superseded") next.pinnedAnswerId = null;
      return next;
    }
    case "answer.failed": {
      const existing = own(state.answers, msg.data.answer_id);
      if (!existing) return state;
      return withAnswer(state, { ...existing, status: "failed", error: { ...msg.data.error } });
    }
    case "mock.question": {
      const d = msg.data;
      const mock: MockQuestion = {
        questionId: d.question_id,
        text: d.text,
        isFollowUp: d.is_follow_up === true,
        drillKind: d.drill_kind ?? null,
        negotiation: d.negotiation === true,
        index: d.index ?? 0,
        total: d.total ?? 0,
      };
      if ("concept_depth" in d) mock.conceptDepth = d.concept_depth;
      if (d.question_type !== undefined) mock.questionType = d.question_type;
      if (d.speaker !== undefined) mock.speaker = d.speaker;
      if (d.one_way !== undefined) mock.oneWay = d.one_way;
      const line: MockLine = { id: d.question_id, text: d.text, kind: "question" };
      if (d.speaker && typeof d.speaker.persona === "string") line.speaker = d.speaker.persona;
      return { ...state, mock, mockLine: line, mockThinking: false };
    }
    case "mock.say":
      return { ...state, mockLine: { id: msg.data.say_id, text: msg.data.text, kind: msg.data.kind }, mockThinking: false };
    case "mock.thinking":
      return { ...state, mockThinking: true };
    case "mock.completed":
      return { ...state, mockCompleted: true, mockSummary: msg.data, mockThinking: false };
    case "error": {
      const d = msg.data;
      const next: LiveState = { ...state, lastError: d };
      const failsChat =
        d.code === "screenshot_expired" || (d.code === "invalid_event" && d.message.startsWith("chat.message"));
      if (failsChat && state.pendingChat.length > 0) {
        const oldest = state.pendingChat[0];
        next.pendingChat = state.pendingChat.slice(1);
        next.chat = failChat(state, new Set([oldest.id]), d.message, false);
      }
      return next;
    }
  }
  return state;
}

export function liveReducer(state: LiveState, action: LiveAction): LiveState {
  if (typeof action.type === "string" && action.type.startsWith("local/")) {
    return reduceLocal(state, action as LocalAction);
  }
  // A malformed message is dropped here rather than breaking the screen.
  const msg = checkServerMessage(action as ServerAction);
  if (!msg) return state;
  return reduceServer(state, msg, (action as ServerAction).receivedAt);
}

// ---- selectors ----

export function currentAnswer(s: LiveState): AnswerRecord | null {
  const id = s.pinnedAnswerId ?? s.viewedAnswerId ?? s.currentAnswerId;
  return id === null ? null : (own(s.answers, id) ?? null);
}

export function chatQuestion(answer: AnswerRecord): QuestionRecord {
  return {
    question_id: `chat:${answer.answer_id}`,
    turn_id: null,
    text: answer.prompt ?? "",
    type: answer.answer.type,
    confidence: 1,
    is_follow_up: false,
    source: "chat",
  };
}

export function currentQuestion(s: LiveState): QuestionRecord | null {
  const answer = currentAnswer(s);
  if ((s.pinnedAnswerId !== null || s.viewedAnswerId !== null) && answer) {
    if (answer.source === "chat") return chatQuestion(answer);
    return own(s.questions, answer.question_id) ?? null;
  }
  if (s.currentQuestionId !== null) return own(s.questions, s.currentQuestionId) ?? null;
  if (answer && answer.source === "chat") return chatQuestion(answer);
  return null;
}

export function latestScreenshotQuestion(s: LiveState): QuestionRecord | null {
  for (let i = s.questionOrder.length - 1; i >= 0; i -= 1) {
    const q = own(s.questions, s.questionOrder[i]);
    if (q && q.text === SCREENSHOT_QUESTION_TEXT) return q;
  }
  return null;
}

export type RetryTarget =
  | { via: "chat"; text: string }
  | { via: "answer"; text: string | undefined; screenshot: boolean };

export function retryTarget(s: LiveState, answer: AnswerRecord | null): RetryTarget | null {
  if (!answer) return null;
  if (answer.source === "chat") return answer.prompt ? { via: "chat", text: answer.prompt } : null;
  const question = answer.question_id ? own(s.questions, answer.question_id) : undefined;
  if (answer.source === "screenshot" || question?.text === SCREENSHOT_QUESTION_TEXT) {
    const latest = latestScreenshotQuestion(s);
    return latest && latest.question_id === answer.question_id
      ? { via: "answer", text: SCREENSHOT_QUESTION_TEXT, screenshot: true }
      : null;
  }
  return { via: "answer", text: question?.text, screenshot: false };
}

export function answerHistoryList(s: LiveState): string[] {
  const byKey = new Map<string, string>();
  for (const id of s.answerOrder) {
    const a = own(s.answers, id);
    if (!a || !a.has_content || a.status === "failed") continue;
    const key = a.question_id ? `q:${a.question_id}` : `a:${id}`;
    byKey.delete(key);
    byKey.set(key, id);
  }
  return [...byKey.values()];
}

/** Time since the session started, never negative (the server's clock may run ahead of ours). */
export function sessionElapsedMs(s: LiveState, now: number = Date.now()): number {
  if (s.startedAt === null) return 0;
  return Math.max(0, now - s.startedAt);
}

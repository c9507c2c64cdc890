// What the live frame says about the session: the status pill, the banner rows, the capture chip, the
// timer, the orb's state, the side panel rule and the end view.
import type { GlyphState } from "./code/glyph";
import type { CaptureHealth } from "./health";
import type { LiveState } from "./state";

export type Tone = "idle" | "live" | "busy" | "warn" | "error" | "done";

export interface PillStatus {
  label: string;
  tone: Tone;
  /** A pulsing dot, a still dot, or the activity glyph in a state. */
  motion: "pulse" | "none" | GlyphState;
}

type PillInput = Pick<LiveState, "connection" | "state" | "providers">;

const STATE_ROWS: Record<string, PillStatus> = {
  idle: { label: "Ready", tone: "idle", motion: "none" },
  listening: { label: "Listening", tone: "live", motion: "pulse" },
  speech_detected: { label: "Hearing speech", tone: "live", motion: "listening" },
  question_detected: { label: "Question detected", tone: "busy", motion: "none" },
  generating: { label: "Thinking…", tone: "busy", motion: "solving" },
  streaming: { label: "Answering", tone: "busy", motion: "composing" },
  answer_complete: { label: "Listening", tone: "live", motion: "pulse" },
  follow_up_detected: { label: "Follow-up detected", tone: "busy", motion: "none" },
  stt_reconnecting: { label: "Reconnecting audio…", tone: "warn", motion: "pulse" },
  ai_reconnecting: { label: "Reconnecting AI…", tone: "warn", motion: "pulse" },
  error: { label: "Error", tone: "error", motion: "none" },
  paused: { label: "Paused", tone: "idle", motion: "none" },
  ended: { label: "Ended", tone: "done", motion: "none" },
};

/** The first rule that applies: the connection, then the transcription provider, then the server state. */
export function statusPill({ connection, state, providers }: PillInput): PillStatus {
  if (connection === "connecting") return { label: "Connecting…", tone: "idle", motion: "pulse" };
  if (connection === "reconnecting") return { label: "Reconnecting…", tone: "warn", motion: "pulse" };
  if (connection === "closed" && state !== "ended") return { label: "Disconnected", tone: "error", motion: "none" };
  const stt = providers.stt?.state;
  const running = state !== "ended" && state !== "paused";
  if (stt === "connecting" && running) return { label: "Connecting audio…", tone: "idle", motion: "pulse" };
  if (stt === "disabled" && running) return { label: "Text practice", tone: "idle", motion: "none" };
  if (stt === "down" && state !== "ended") return { label: "Transcription unavailable", tone: "error", motion: "none" };
  // A state the table does not know reads as ready.
  return STATE_ROWS[state] ?? STATE_ROWS.idle!;
}

// ---- Banners ----

export type BannerAction = "reconnect" | "buyMinutes" | "buyMore" | "endOther" | "dismissError";

export interface BannerRow {
  key: string;
  tone: "error" | "warning" | "info";
  text: string;
  actions: BannerAction[];
  /** The other session named by a refused connection. */
  otherSessionId?: string;
}

const MINUTES = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The usage row: none without usage or, before the limit, without a number of minutes. */
export function usageBanner(usage: LiveState["usage"], ended: boolean): BannerRow | null {
  if (!usage) return null;
  if (usage.limitReached) {
    return usage.reason === "session"
      ? { key: "usage", tone: "warning", text: "This session reached the time limit and has ended. Start a new session to continue.", actions: [] }
      : {
          key: "usage",
          tone: "error",
          text: "You've run out of interview minutes, so the session has ended. Your transcript is saved with the session.",
          actions: ["buyMinutes"],
        };
  }
  const minutes = usage.minutesRemaining;
  if (ended || typeof minutes !== "number" || !Number.isFinite(minutes)) return null;
  const n = Math.max(1, Math.round(minutes));
  return usage.reason === "session"
    ? { key: "usage", tone: "info", text: `${MINUTES(n, "minute")} left in this session — it ends automatically at the time limit.`, actions: [] }
    : { key: "usage", tone: "info", text: `${MINUTES(n, "interview minute")} left — the session ends when they run out.`, actions: ["buyMore"] };
}

type BannerInput = Pick<
  LiveState,
  "connection" | "connectionDetail" | "connectionInfo" | "state" | "mic" | "system" | "providers" | "usage" | "lastError"
>;

/** `sessionId` is this screen's session: a refusal naming it is no other session to end. */
export function bannerRows(s: BannerInput, sessionId?: string): BannerRow[] {
  const rows: BannerRow[] = [];
  const ended = s.state === "ended";
  if (s.connection === "closed" && !ended && s.connectionDetail) {
    const info = s.connectionInfo;
    if (info?.code === "live_session_active" && info.sessionId && info.sessionId !== sessionId) {
      rows.push({ key: "connection", tone: "error", text: s.connectionDetail, actions: ["endOther"], otherSessionId: info.sessionId });
    } else if (info?.code === "http_402") {
      rows.push({ key: "connection", tone: "error", text: s.connectionDetail, actions: ["buyMinutes", "reconnect"] });
    } else rows.push({ key: "connection", tone: "error", text: s.connectionDetail, actions: ["reconnect"] });
  }
  if (s.mic.state === "error") rows.push({ key: "mic", tone: "error", text: s.mic.detail || "Microphone unavailable.", actions: [] });
  if (s.system.state === "error") {
    rows.push({ key: "system", tone: "warning", text: s.system.detail || "System audio unavailable — only your mic is being heard.", actions: [] });
  }
  const llm = s.providers.llm;
  if (llm && (llm.state === "down" || llm.state === "reconnecting")) {
    rows.push({ key: "llm", tone: "warning", text: llm.detail || "AI is temporarily unavailable — retrying.", actions: [] });
  }
  const stt = s.providers.stt;
  if (stt?.state === "down") rows.push({ key: "stt", tone: "error", text: stt.detail || "Transcription is down.", actions: [] });
  else if (stt?.state === "reconnecting") rows.push({ key: "stt", tone: "warning", text: stt.detail || "Transcription reconnecting…", actions: [] });
  const usage = usageBanner(s.usage, ended);
  if (usage) rows.push(usage);
  if (s.lastError) rows.push({ key: "error", tone: "error", text: s.lastError.message || s.lastError.code, actions: ["dismissError"] });
  return rows;
}

// ---- Capture chip, timer, orb ----


const CHIP_TEXT: Record<CaptureHealth, string> = {
  active: "Capture active",
  recovering: "Recovering device…",
  muted: "Capture muted",
  offline: "Not connected",
};

/** The chip's text and tooltip; paused and ended sessions read as muted. */
export function captureChip(health: CaptureHealth, state: string): { text: string; tip: string } {
  const shown: CaptureHealth = state === "paused" || state === "ended" ? "muted" : health;
  return { text: CHIP_TEXT[shown], tip: `Audio: ${shown}. Screen: on demand.` };
}

/** m:ss, or h:mm:ss from one hour on. */
export function formatSessionTime(ms: number): string {
  const total = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 1000) : 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

export type OrbState = "idle" | "listening" | "thinking" | "streaming";

export function orbState(state: string, textOnly: boolean, bargeIn: boolean): OrbState {
  if (textOnly) return "idle";
  if (bargeIn) return "listening";
  if (state === "generating" || state === "question_detected") return "thinking";
  if (state === "streaming") return "streaming";
  if (state === "listening" || state === "speech_detected" || state === "answer_complete") return "listening";
  return "idle";
}

// ---- Side panel ----

export const WIDE_PX = 768;

/** Whether the side panel is drawn: only expanded; in a wide window the stored state, else the local one. */
export function sidePanelOpen(mode: "compact" | "expanded", width: number, stored: boolean, local: boolean): boolean {
  if (mode !== "expanded") return false;
  return width >= WIDE_PX ? stored : local;
}

// ---- End view ----

export type EndKind = "minutes" | "time_limit" | "elsewhere" | "ended";

export const END_TEXTS: Record<EndKind, { title: string; body: string }> = {
  minutes: {
    title: "You're out of interview minutes",
    body: "So the session has ended. Your transcript and report are saved in History. Buy a pack to keep going: minutes land in your account as soon as the payment is approved.",
  },
  time_limit: {
    title: "This session reached its time limit",
    body: "So it has ended. Your transcript and report are saved in History. Start a new session to keep going.",
  },
  elsewhere: {
    title: "This session was ended elsewhere",
    body: "It was ended from another window or device, so there's nothing to reconnect to. Its transcript and report are saved in History.",
  },
  ended: { title: "This session has ended", body: "Its transcript and report are saved in History." },
};

/** The end view a session ended by the server shows, or null (not ended, ended by the user, or a practice round). */
export function endViewKind(s: Pick<LiveState, "state" | "usage" | "connectionInfo">, endingByUser: boolean, mock: boolean): EndKind | null {
  if (s.state !== "ended" || endingByUser) return null;
  if (s.usage?.limitReached) return s.usage.reason === "session" ? "time_limit" : "minutes";
  if (s.connectionInfo?.code === "session_ended") return "elsewhere";
  return mock ? null : "ended";
}

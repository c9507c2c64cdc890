import { describe, expect, it } from "vitest";
import { initialLiveState, type LiveState } from "./state";
import { bannerRows, captureChip, endViewKind, formatSessionTime, orbState, sidePanelOpen, statusPill, usageBanner } from "./status";

const live = (patch: Partial<LiveState>): LiveState => ({ ...initialLiveState(), connection: "open", ...patch });
const stt = (state: string) => ({ stt: { provider: "stt", state } });

describe("statusPill", () => {
  it.each([
    ["connecting beats the server state", { connection: "connecting", state: "listening" }, "Connecting…", "idle", "pulse"],
    ["reconnecting", { connection: "reconnecting", state: "streaming" }, "Reconnecting…", "warn", "pulse"],
    ["closed while the server says listening", { connection: "closed", state: "listening" }, "Disconnected", "error", "none"],
    ["closed and ended", { connection: "closed", state: "ended" }, "Ended", "done", "none"],
    ["stt connecting", { state: "listening", providers: stt("connecting") }, "Connecting audio…", "idle", "pulse"],
    ["stt connecting but paused", { state: "paused", providers: stt("connecting") }, "Paused", "idle", "none"],
    ["stt disabled", { state: "listening", providers: stt("disabled") }, "Text practice", "idle", "none"],
    ["stt down while paused", { state: "paused", providers: stt("down") }, "Transcription unavailable", "error", "none"],
    ["stt down once ended", { state: "ended", providers: stt("down") }, "Ended", "done", "none"],
    ["speech", { state: "speech_detected" }, "Hearing speech", "live", "listening"],
    ["generating", { state: "generating" }, "Thinking…", "busy", "solving"],
    ["streaming", { state: "streaming" }, "Answering", "busy", "composing"],
    ["answer complete reads as listening", { state: "answer_complete" }, "Listening", "live", "pulse"],
    ["an unknown state reads as ready", { state: "warming_up" }, "Ready", "idle", "none"],
  ] as const)("%s", (_name, patch, label, tone, motion) => {
    expect(statusPill(live(patch as Partial<LiveState>))).toEqual({ label, tone, motion });
  });
});

describe("bannerRows", () => {
  const rows = (patch: Partial<LiveState>) => bannerRows(live(patch), "s-1").map((r) => [r.key, r.text, r.actions.join("+")]);

  it("orders the rows and gives each its actions", () => {
    expect(
      rows({
        connection: "closed",
        connectionDetail: "Out of minutes",
        connectionInfo: { code: "http_402" },
        mic: { state: "error" },
        system: { state: "error", detail: "No monitor" },
        providers: { llm: { provider: "llm", state: "reconnecting" }, stt: { provider: "stt", state: "down" } },
        usage: { minutesRemaining: 0.4, limitReached: false, reason: "monthly" },
        lastError: { code: "x", message: "Something broke" },
      }),
    ).toEqual([
      ["connection", "Out of minutes", "buyMinutes+reconnect"],
      ["mic", "Microphone unavailable.", ""],
      ["system", "No monitor", ""],
      ["llm", "AI is temporarily unavailable — retrying.", ""],
      ["stt", "Transcription is down.", ""],
      ["usage", "1 interview minute left — the session ends when they run out.", "buyMore"],
      ["error", "Something broke", "dismissError"],
    ]);
  });

  it.each([
    ["another live session", { code: "live_session_active", sessionId: "s-9" }, "endOther"],
    ["another live session without its id", { code: "live_session_active" }, "reconnect"],
    ["a refusal naming this very session", { code: "live_session_active", sessionId: "s-1" }, "reconnect"],
    ["anything else", { code: "http_403" }, "reconnect"],
  ])("connection row: %s", (_name, info, action) => {
    expect(rows({ connection: "closed", connectionDetail: "Refused", connectionInfo: info })).toEqual([["connection", "Refused", action]]);
  });

  it("shows no connection row without a detail or once ended", () => {
    expect(rows({ connection: "closed" })).toEqual([]);
    expect(rows({ connection: "closed", connectionDetail: "gone", state: "ended" })).toEqual([]);
  });

  it.each([
    ["no usage", null, false, null],
    ["minutes missing: nothing about minutes", { minutesRemaining: null, limitReached: false, reason: "monthly" }, false, null],
    ["plural", { minutesRemaining: 12.6, limitReached: false, reason: "monthly" }, false, "13 interview minutes left — the session ends when they run out."],
    ["session limit", { minutesRemaining: 1, limitReached: false, reason: "session" }, false, "1 minute left in this session — it ends automatically at the time limit."],
    ["ended hides the countdown", { minutesRemaining: 5, limitReached: false, reason: "monthly" }, true, null],
    ["out of minutes", { minutesRemaining: null, limitReached: true, reason: "monthly" }, true, "You've run out of interview minutes, so the session has ended. Your transcript is saved with the session."],
    ["session time limit", { minutesRemaining: 0, limitReached: true, reason: "session" }, true, "This session reached the time limit and has ended. Start a new session to continue."],
  ] as const)("usage: %s", (_name, usage, ended, text) => {
    expect(usageBanner(usage, ended)?.text ?? null).toBe(text);
  });
});

describe("frame helpers", () => {
  it.each([
    [0, "0:00"],
    [59_999, "0:59"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [-5000, "0:00"],
    [Number.NaN, "0:00"],
  ])("formatSessionTime(%d) = %s", (ms, text) => {
    expect(formatSessionTime(ms)).toBe(text);
  });

  it.each([
    ["active", "listening", "Capture active", "Audio: active. Screen: on demand."],
    ["recovering", "listening", "Recovering device…", "Audio: recovering. Screen: on demand."],
    ["offline", "listening", "Not connected", "Audio: offline. Screen: on demand."],
    ["active", "paused", "Capture muted", "Audio: muted. Screen: on demand."],
    ["recovering", "ended", "Capture muted", "Audio: muted. Screen: on demand."],
  ] as const)("capture chip %s while %s", (health, state, text, tip) => {
    expect(captureChip(health, state)).toEqual({ text, tip });
  });

  it.each([
    ["generating", false, false, "thinking"],
    ["question_detected", false, false, "thinking"],
    ["streaming", false, false, "streaming"],
    ["answer_complete", false, false, "listening"],
    ["paused", false, false, "idle"],
    ["streaming", true, false, "idle"],
    ["paused", false, true, "listening"],
  ] as const)("orb for %s (text only %s, barge-in %s)", (state, textOnly, bargeIn, expected) => {
    expect(orbState(state, textOnly, bargeIn)).toBe(expected);
  });

  it.each([
    ["compact never draws it", "compact", 1200, true, true, false],
    ["wide follows the stored state", "expanded", 920, true, false, true],
    ["wide, stored closed", "expanded", 920, false, true, false],
    ["narrow starts closed whatever is stored", "expanded", 700, true, false, false],
    ["narrow, opened here", "expanded", 700, false, true, true],
  ] as const)("side panel: %s", (_name, mode, width, stored, local, open) => {
    expect(sidePanelOpen(mode, width, stored, local)).toBe(open);
  });

  it.each([
    ["running", { state: "listening" }, false, false, null],
    ["ended by the user", { state: "ended" }, true, false, null],
    ["out of minutes", { state: "ended", usage: { minutesRemaining: 0, limitReached: true, reason: "monthly" } }, false, false, "minutes"],
    ["session limit", { state: "ended", usage: { minutesRemaining: 0, limitReached: true, reason: "session" } }, false, false, "time_limit"],
    ["closed with 4009", { state: "ended", connectionInfo: { code: "session_ended" } }, false, false, "elsewhere"],
    ["a practice round ends quietly", { state: "ended" }, false, true, null],
    ["anything else", { state: "ended" }, false, false, "ended"],
  ] as const)("end view: %s", (_name, patch, ending, mock, kind) => {
    expect(endViewKind(live(patch as Partial<LiveState>), ending, mock)).toBe(kind);
  });
});

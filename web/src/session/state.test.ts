import { describe, expect, it } from "vitest";
import {
  answerHistoryList,
  currentAnswer,
  currentQuestion,
  initialLiveState,
  liveReducer,
  retryTarget,
  sessionElapsedMs,
  type LiveAction,
  type LiveState,
} from "./state";

let clock = 1_000;
const msg = (type: string, data: unknown, ts: number | undefined = (clock += 10)): LiveAction => ({ v: 1, type, ts, data });
const fold = (actions: LiveAction[], s: LiveState = initialLiveState()) => actions.reduce(liveReducer, s);

const open: LiveAction = { type: "local/connection", status: "open" };
const drop: LiveAction = { type: "local/connection", status: "reconnecting", detail: "connection lost (1006)" };
const started = (id: string, extra: Record<string, unknown> = {}) =>
  msg("answer.started", { answer_id: id, question_id: "", length: "standard", reasoning: "light", source: "auto", ...extra });
const chunk = (id: string, text: string) => msg("answer.chunk", { answer_id: id, partial: { direct_answer: text } });
const completed = (id: string, text: string) =>
  msg("answer.completed", { answer_id: id, answer: { direct_answer: text }, latency: { total_ms: 5 } });
const question = (id: string, text = `Question ${id}?`) =>
  msg("question.detected", { question_id: id, turn_id: null, text, type: "technical", confidence: 0.9, is_follow_up: false, source: "transcript" });
const chatSent = (id: string, text: string): LiveAction => ({ type: "local/chat_sent", id, text, ts: 1 });

describe("answer lifecycle", () => {
  it("a chunk replaces the whole payload, even with a shorter one", () => {
    const s = fold([started("a1"), chunk("a1", "a long answer so far"), chunk("a1", "short")]);
    expect(s.answers.a1.answer.direct_answer).toBe("short");
    expect(s.answers.a1.has_content).toBe(true);
  });

  it("after a dropped connection a late chunk is ignored but completion completes", () => {
    const failed = fold([open, started("a1"), chunk("a1", "part"), drop]);
    expect(failed.answers.a1).toMatchObject({
      status: "failed",
      error: { code: "connection_lost", message: "The connection dropped before this answer finished.", retryable: true },
    });
    expect(liveReducer(failed, chunk("a1", "more"))).toBe(failed);
    const done = liveReducer(failed, completed("a1", "final"));
    expect(done.answers.a1).toMatchObject({ status: "complete", answer: { direct_answer: "final" }, latency: { total_ms: 5 } });
  });

  it.each([
    ["chunk", chunk("x9", "hi")],
    ["completed", completed("x9", "hi")],
  ])("an unknown answer's %s makes a current record with no question", (_n, action) => {
    const s = fold([question("q1"), action]);
    expect(s.answerOrder).toEqual(["x9"]);
    expect(s.currentAnswerId).toBe("x9");
    expect(s.answers.x9).toMatchObject({ question_id: "", has_content: true, answer: { direct_answer: "hi", talking_points: [] } });
  });

  it.each<[string, string, boolean, { pinned: string | null; current: string | null; question: string | null }]>([
    ["superseded keeps the pin", "superseded", true, { pinned: "a1", current: "a1", question: "q1" }],
    ["stopped drops the pin", "stopped", true, { pinned: null, current: "a1", question: "q1" }],
    ["cleared on the current answer clears it", "cleared", false, { pinned: null, current: null, question: null }],
  ])("cancel: %s", (_n, reason, pin, want) => {
    let s = fold([question("q1"), started("a1", { question_id: "q1" }), chunk("a1", "x")]);
    if (pin) s = liveReducer(s, { type: "local/pin", answer_id: "a1", pinned: true });
    s = liveReducer(s, msg("answer.cancelled", { answer_id: "a1", reason }));
    expect(s.answers.a1).toMatchObject({ status: "cancelled", cancel_reason: reason });
    expect({ pinned: s.pinnedAnswerId, current: s.currentAnswerId, question: s.currentQuestionId }).toEqual(want);
  });

  it("cleared on an earlier answer leaves the current one", () => {
    const s = fold([started("a1"), started("a2"), msg("answer.cancelled", { answer_id: "a1", reason: "cleared" })]);
    expect(s.currentAnswerId).toBe("a2");
  });

  it("takes the question as current only when it is known", () => {
    const s = fold([question("q1"), started("a1", { question_id: "q-unknown" })]);
    expect(s.currentQuestionId).toBe("q1");
    expect(liveReducer(s, started("a2", { question_id: "q1" })).currentQuestionId).toBe("q1");
  });

  it("keeps spoken_from and status of an existing record when started comes again", () => {
    const s = fold([
      msg("transcript.final", { turn_id: "t1", speaker: "candidate", text: "hi" }),
      started("a1"),
      msg("transcript.final", { turn_id: "t2", speaker: "candidate", text: "more" }),
      completed("a1", "x"),
      started("a1", { size: "long" }),
    ]);
    expect(s.answers.a1).toMatchObject({ spoken_from: 1, status: "complete", size: "long" });
    expect(s.answerOrder).toEqual(["a1"]);
  });
});

describe("pause and session state", () => {
  it.each<[string, LiveAction[], string, boolean]>([
    ["pause holds over state.changed", [{ type: "local/pause", paused: true }, msg("state.changed", { state: "listening" })], "paused", true],
    ["ended wins over pause", [{ type: "local/pause", paused: true }, msg("state.changed", { state: "ended" })], "ended", true],
    ["resume from paused listens", [{ type: "local/pause", paused: true }, { type: "local/pause", paused: false }], "listening", false],
    ["resume leaves another state", [msg("state.changed", { state: "streaming" }), { type: "local/pause", paused: false }], "streaming", false],
    ["started while paused stays paused", [{ type: "local/pause", paused: true }, msg("session.started", { state: "listening" })], "paused", true],
    ["server pause", [msg("session.paused", { state: "paused" })], "paused", true],
    ["server resume", [{ type: "local/pause", paused: true }, msg("session.resumed", { state: "listening" })], "listening", false],
    ["a final close with session_ended", [{ type: "local/connection", status: "closed", info: { code: "session_ended" } }], "ended", false],
  ])("%s", (_n, actions, state, paused) => {
    const s = fold(actions);
    expect(s.state).toBe(state);
    expect(s.userPaused).toBe(paused);
  });

  it("a pause after the end changes nothing", () => {
    const ended = fold([msg("session.ended", { state: "ended" })]);
    expect(liveReducer(ended, { type: "local/pause", paused: true })).toBe(ended);
  });

  it("keeps the first start time across reconnects and falls back to local time without ts", () => {
    const s = fold([msg("session.started", { state: "listening" }, 5_000), msg("session.started", { state: "listening" }, 9_000)]);
    expect(s.startedAt).toBe(5_000);
    const noTs = fold([{ v: 1, type: "session.started", data: { state: "listening" }, receivedAt: 7_000 }]);
    expect(noTs.startedAt).toBe(7_000);
    expect(sessionElapsedMs(noTs, 6_000)).toBe(0);
    expect(sessionElapsedMs(noTs, 8_500)).toBe(1_500);
  });

  it("puts defaults under the server's settings and the user's requests over them", () => {
    let s = initialLiveState({ length: "short" });
    s = liveReducer(s, { type: "local/settings", settings: { thinking: "high" } });
    s = liveReducer(s, msg("session.started", { state: "listening", settings: { length: "detailed", style: "story", thinking: "off" } }));
    expect(s.settings).toEqual({ auto_answer: true, length: "short", style: "story", response_timing: "balanced", thinking: "high" });
    expect(s.requestedSettings).toEqual({ length: "short", thinking: "high" });
  });
});

describe("chat", () => {
  it("a drop fails messages sent while open and keeps those sent offline", () => {
    const s = fold([chatSent("u-offline", "first"), open, chatSent("u-open", "second"), drop]);
    expect(s.pendingChat).toEqual([{ id: "u-offline", text: "first", sentOpen: false }]);
    expect(s.chat).toEqual([
      { kind: "user", id: "u-offline", text: "first", ts: 1 },
      { kind: "user", id: "u-open", text: "second", ts: 1, unanswered: { reason: "The connection dropped before Velto replied.", retryable: true } },
    ]);
  });

  it("one reply marker and one prompt for a chat answer started twice", () => {
    const s = fold([open, chatSent("u1", "one"), chatSent("u2", "two"), started("c1", { source: "chat" }), started("c1", { source: "chat" })]);
    expect(s.chat.filter((i) => i.kind === "answer")).toEqual([{ kind: "answer", id: "a-c1", answer_id: "c1" }]);
    expect(s.pendingChat.map((p) => p.id)).toEqual(["u2"]);
    expect(s.answers.c1.prompt).toBe("one");
    expect(s.currentQuestionId).toBeNull();
  });

  it.each<[string, Record<string, string>, boolean]>([
    ["screenshot_expired", { code: "screenshot_expired", message: "The screenshot expired." }, true],
    ["invalid chat event", { code: "invalid_event", message: "chat.message: text too long" }, true],
    ["another invalid event", { code: "invalid_event", message: "answer.request: bad size" }, false],
    ["another error", { code: "rate_limited", message: "Slow down" }, false],
  ])("error %s", (_n, data, failsOldest) => {
    const s = fold([open, chatSent("u1", "one"), chatSent("u2", "two"), msg("error", data)]);
    expect(s.lastError).toEqual(data);
    expect(s.pendingChat.map((p) => p.id)).toEqual(failsOldest ? ["u2"] : ["u1", "u2"]);
    const first = s.chat[0];
    expect(first.kind === "user" && first.unanswered).toEqual(failsOldest ? { reason: data.message, retryable: false } : undefined);
    expect(liveReducer(s, { type: "local/dismiss_error" }).lastError).toBeNull();
  });
});

describe("transcript", () => {
  const partial = (id: string, text: string, speaker = "interviewer") => msg("transcript.partial", { turn_id: id, speaker, text });
  const final = (id: string, text: string) => msg("transcript.final", { turn_id: id, speaker: "interviewer", text, start_ms: 10, end_ms: 20 });

  it("a final replaces its partial in place and keeps the order", () => {
    const s = fold([partial("t1", "How"), partial("t2", "Also"), final("t1", "How are you?")]);
    expect(s.turnOrder).toEqual(["t1", "t2"]);
    expect(s.turns.t1).toEqual({ turn_id: "t1", speaker: "interviewer", text: "How are you?", final: true, start_ms: 10, end_ms: 20 });
  });

  it("ignores a partial after the final and a repeated partial", () => {
    const s = fold([final("t1", "Done.")]);
    expect(liveReducer(s, partial("t1", "Do"))).toBe(s);
    const p = fold([partial("t2", "Hi")]);
    expect(liveReducer(p, partial("t2", "Hi"))).toBe(p);
    expect(liveReducer(p, partial("t2", "Hi", "candidate")).turns.t2.speaker).toBe("candidate");
  });

  it("marks echo turns and corrects speakers of known turns only", () => {
    let s = fold([msg("transcript.final", { turn_id: "t1", speaker: "candidate", text: "x", echo: true })]);
    expect(s.turns.t1.echo).toBe(true);
    s = liveReducer(s, { type: "local/speaker", turn_id: "t1", speaker: "interviewer" });
    expect(s.turns.t1.speaker).toBe("interviewer");
    expect(liveReducer(s, { type: "local/speaker", turn_id: "nope", speaker: "candidate" })).toBe(s);
  });
});

describe("malformed messages leave the state unchanged", () => {
  const base = fold([open, question("q1"), started("a1", { question_id: "q1" }), chunk("a1", "x")]);
  it.each<[string, LiveAction]>([
    ["chunk with partial null", msg("answer.chunk", { answer_id: "a1", partial: null })],
    ["chunk with data a list", msg("answer.chunk", [])],
    ["completed without answer", msg("answer.completed", { answer_id: "a1" })],
    ["started without id", msg("answer.started", { question_id: "q1" })],
    ["partial without turn id", msg("transcript.partial", { speaker: "candidate", text: "x" })],
    ["final with text a number", msg("transcript.final", { turn_id: "t1", speaker: "candidate", text: 4 })],
    ["question without id", msg("question.detected", { text: "x" })],
    ["session.started without state", msg("session.started", { settings: {} })],
    ["state.changed with state null", msg("state.changed", { state: null })],
    ["mock.question with data a list", msg("mock.question", [])],
    ["another version", { v: 2, type: "state.changed", data: { state: "ended" } } as unknown as LiveAction],
    ["a client type", msg("session.start", { settings: {} })],
  ])("%s", (_n, action) => {
    expect(liveReducer(base, action)).toBe(base);
  });

  it("stores no countdown for usage without minutes", () => {
    expect(fold([msg("usage.status", { limit_reached: true })]).usage).toEqual({ minutesRemaining: null, limitReached: true, reason: "monthly" });
    expect(fold([msg("usage.status", { minutes_remaining: 4, limit_reached: false, reason: "session" })]).usage).toEqual({
      minutesRemaining: 4,
      limitReached: false,
      reason: "session",
    });
  });
});

describe("selectors", () => {
  it("history keeps one entry per question, at its latest answer, and skips empty or failed answers", () => {
    const s = fold([
      open,
      question("q1"),
      started("a1", { question_id: "q1" }),
      chunk("a1", "x"),
      started("a2"),
      chunk("a2", "no question"),
      started("a3", { question_id: "q1" }),
      chunk("a3", "again"),
      started("a4", { question_id: "q2" }), // no content
      started("a5", { question_id: "q3" }),
      chunk("a5", "x"),
      msg("answer.failed", { answer_id: "a5", error: { code: "llm_down", message: "Down", retryable: true } }),
    ]);
    expect(answerHistoryList(s)).toEqual(["a2", "a3"]);
  });

  it("pins only known answers and the pin wins over view and current", () => {
    const s = fold([started("a1"), chunk("a1", "x"), started("a2"), chunk("a2", "y")]);
    expect(liveReducer(s, { type: "local/pin", answer_id: "zzz", pinned: true })).toBe(s);
    const viewed = liveReducer(s, { type: "local/view", answer_id: "a1" });
    expect(viewed.browseFromAnswerId).toBe("a2");
    expect(currentAnswer(viewed)?.answer_id).toBe("a1");
    const pinned = liveReducer(viewed, { type: "local/pin", answer_id: "a2", pinned: true });
    expect(currentAnswer(pinned)?.answer_id).toBe("a2");
    const stopped = liveReducer(viewed, { type: "local/view", answer_id: null });
    expect([stopped.viewedAnswerId, stopped.browseFromAnswerId]).toEqual([null, null]);
  });

  it("gives a chat reply its chat question", () => {
    const s = fold([open, chatSent("u1", "What is CAP?"), started("c1", { source: "chat" }), chunk("c1", "x")]);
    expect(currentQuestion(s)).toMatchObject({ question_id: "chat:c1", text: "What is CAP?", source: "chat", turn_id: null });
  });

  it.each<[string, LiveAction[], string, unknown]>([
    ["chat with prompt", [open, chatSent("u1", "Why?"), started("c1", { source: "chat" })], "c1", { via: "chat", text: "Why?" }],
    ["chat without prompt", [started("c1", { source: "chat" })], "c1", null],
    ["plain answer", [question("q1", "Tell me about you"), started("a1", { question_id: "q1" })], "a1", { via: "answer", text: "Tell me about you", screenshot: false }],
    ["answer of an unknown question", [started("a1", { question_id: "q9" })], "a1", { via: "answer", text: undefined, screenshot: false }],
    [
      "latest screenshot",
      [question("s1", "📷 Screenshot"), question("s2", "📷 Screenshot"), started("a2", { question_id: "s2", source: "screenshot" })],
      "a2",
      { via: "answer", text: "📷 Screenshot", screenshot: true },
    ],
    [
      "older screenshot",
      [question("s1", "📷 Screenshot"), started("a1", { question_id: "s1", source: "screenshot" }), question("s2", "📷 Screenshot")],
      "a1",
      null,
    ],
  ])("retry target: %s", (_n, actions, id, want) => {
    const s = fold(actions);
    expect(retryTarget(s, s.answers[id])).toEqual(want);
  });
});

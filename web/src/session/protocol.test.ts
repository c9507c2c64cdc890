import { describe, expect, it } from "vitest";
import {
  answerRequestData,
  chatMessageData,
  checkServerMessage,
  firstChars,
  isLiveEnvelope,
  makeEnvelope,
  mockAnswerData,
  mockVoiceData,
  packAudioFrame,
  parseEnvelope,
  sessionStartData,
  settingsUpdateData,
  devSimulateData,
} from "./protocol";

describe("envelope check", () => {
  it.each<[string, unknown, boolean]>([
    ["a server message", { v: 1, type: "state.changed", ts: 1, data: { state: "listening" } }, true],
    ["data as a list", { v: 1, type: "mock.thinking", ts: 1, data: [] }, true],
    ["no ts", { v: 1, type: "mock.thinking", data: {} }, true],
    ["v as text", { v: "1", type: "mock.thinking", ts: 1, data: {} }, false],
    ["another version", { v: 2, type: "mock.thinking", ts: 1, data: {} }, false],
    ["unknown type", { v: 1, type: "answer.exploded", ts: 1, data: {} }, false],
    ["a client-only type", { v: 1, type: "session.start", ts: 1, data: {} }, false],
    ["data null", { v: 1, type: "mock.thinking", ts: 1, data: null }, false],
    ["data missing", { v: 1, type: "mock.thinking", ts: 1 }, false],
    ["data a text", { v: 1, type: "mock.thinking", ts: 1, data: "x" }, false],
    ["null", null, false],
    ["a list", [1, "mock.thinking"], false],
  ])("%s", (_name, value, ok) => {
    expect(isLiveEnvelope(value)).toBe(ok);
    expect(parseEnvelope(JSON.stringify(value)) !== undefined).toBe(ok);
  });

  it.each(["", "{", "not json", "1"])("parseEnvelope(%j) gives nothing", (text) => {
    expect(parseEnvelope(text)).toBeUndefined();
  });

  it("serialises with the keys in wire order", () => {
    expect(JSON.stringify(makeEnvelope("session.pause", {}, 1700000000123))).toBe(
      '{"v":1,"type":"session.pause","ts":1700000000123,"data":{}}',
    );
  });
});

describe("client data builders", () => {
  const long = "x".repeat(5000);
  // Emoji are two UTF-16 units: a cut by units would leave half a pair.
  const emoji = "😀".repeat(200);
  it.each<[string, unknown, unknown]>([
    ["blank question, no options", answerRequestData("   "), {}],
    ["no question at all", answerRequestData(), {}],
    ["long and simpler", answerRequestData(undefined, { size: "long", simpler: true }), { size: "long", simpler: true }],
    ["simpler false is left out", answerRequestData(" Why? ", { simpler: false }), { question_text: "Why?" }],
    ["blank chat", chatMessageData(" \n\t "), null],
    ["chat is trimmed", chatMessageData("  hi  "), { text: "hi" }],
    ["blank mock answer", mockAnswerData("   "), null],
    ["mock answer cut to 4000", mockAnswerData(long), { text: "x".repeat(4000) }],
    ["mock answer cut by character", mockAnswerData("😀".repeat(4001)), { text: "😀".repeat(4000) }],
    ["voice detail cut to 120", mockVoiceData("stalled", "l1", "d".repeat(200)), { event: "stalled", line_id: "l1", detail: "d".repeat(120) }],
    ["voice detail cut by character", mockVoiceData("blocked", "l1", emoji), { event: "blocked", line_id: "l1", detail: "😀".repeat(120) }],
    ["empty voice detail left out", mockVoiceData("started", "l2", ""), { event: "started", line_id: "l2" }],
    ["one settings key", settingsUpdateData("length", "short"), { length: "short" }],
    ["start carries the settings asked", sessionStartData({ style: "story" }), { settings: { style: "story" } }],
    ["simulate without speed", devSimulateData("demo"), { fixture: "demo" }],
    ["simulate with speed", devSimulateData("demo", 4), { fixture: "demo", speed: 4 }],
  ])("%s", (_name, got, want) => {
    expect(got).toStrictEqual(want);
  });

  it("never leaves a lone surrogate at a cut", () => {
    const cut = firstChars("a" + "😀".repeat(130), 120);
    expect(Array.from(cut)).toHaveLength(120);
    expect(cut).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/);
  });
});

describe("packAudioFrame", () => {
  it("copies only the view's bytes after the channel byte", () => {
    const backing = new Uint8Array(4000).fill(0xee);
    const view = backing.subarray(100, 1700);
    for (let i = 0; i < view.length; i += 1) view[i] = i % 251;
    const frame = packAudioFrame(1, view);
    expect(frame.byteLength).toBe(1601);
    expect(frame.buffer.byteLength).toBe(1601);
    expect(frame[0]).toBe(1);
    expect(Array.from(frame.subarray(1))).toEqual(Array.from(view));
    expect(packAudioFrame(0, view)[0]).toBe(0);
  });
});

describe("per-type check of server data", () => {
  const env = (type: string, data: unknown, ts?: number) => ({ v: 1 as const, type, ts, data });
  it.each<[string, ReturnType<typeof env>]>([
    ["chunk with partial null", env("answer.chunk", { answer_id: "a1", partial: null })],
    ["chunk with data a list", env("answer.chunk", [])],
    ["chunk without answer id", env("answer.chunk", { partial: {} })],
    ["completed with answer a list", env("answer.completed", { answer_id: "a1", answer: [] })],
    ["partial with turn id missing", env("transcript.partial", { speaker: "candidate", text: "hi" })],
    ["question with numeric id", env("question.detected", { question_id: 7, text: "q" })],
    ["state.changed without state", env("state.changed", {})],
    ["provider without name", env("provider.status", { state: "down" })],
    ["failed without error", env("answer.failed", { answer_id: "a1" })],
    ["error without code", env("error", { message: "x" })],
  ])("drops %s", (_name, e) => {
    expect(checkServerMessage(e)).toBeUndefined();
  });

  it("keeps valid data and fills what the card reads", () => {
    const msg = checkServerMessage(env("answer.chunk", { answer_id: "a1", partial: { direct_answer: "Yes", key_points: "x" } }));
    expect(msg?.type).toBe("answer.chunk");
    if (msg?.type !== "answer.chunk") return;
    expect(msg.data.partial.direct_answer).toBe("Yes");
    expect(msg.data.partial.talking_points).toEqual([]);
    expect(msg.data.partial).not.toHaveProperty("key_points");
    expect(msg.ts).toBeUndefined();
  });

  it("leaves a missing countdown as null rather than a number", () => {
    const msg = checkServerMessage(env("usage.status", { limit_reached: false }, 5));
    expect(msg).toMatchObject({ ts: 5, data: { minutes_remaining: null, limit_reached: false } });
  });
});

// @vitest-environment node
// The stand-in backend's long talk, which the memory benchmark plays to the real program: its lines,
// its streamed answers and its end, on a fake clock.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { playLongTalk } from "../../../test/fake-backend/live-long.mjs";

type Sent = { type: string; data: Record<string, unknown>; at: number };

function play(options: Parameters<typeof playLongTalk>[2]) {
  const sent: Sent[] = [];
  const t0 = Date.now();
  playLongTalk(
    (type, data) => sent.push({ type, data, at: Date.now() - t0 }),
    (ms, fn) => void setTimeout(fn, ms),
    options,
  );
  return sent;
}
const of = (sent: Sent[], type: string) => sent.filter((m) => m.type === type);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("long talk", () => {
  it("sends a final line every half second with speakers taking turns, and a 300-word answer in 25 chunks every 30 s", () => {
    const sent = play({ forMs: 65_000 });
    vi.advanceTimersByTime(70_000);
    const lines = of(sent, "transcript.final");
    expect(lines.length).toBe(129);
    expect(lines.slice(0, 4).map((m) => m.data.speaker)).toEqual(["interviewer", "candidate", "interviewer", "candidate"]);
    expect(new Set(lines.map((m) => m.data.turn_id)).size).toBe(lines.length);
    expect(lines.every((m, i) => m.at === (i + 1) * 500)).toBe(true);

    expect(of(sent, "question.detected").map((m) => m.at)).toEqual([30_000, 60_000]);
    const first = (m: Sent) => m.data.answer_id === "long-a1";
    expect(of(sent, "answer.chunk").filter(first)).toHaveLength(25);
    const done = of(sent, "answer.completed").filter(first);
    expect(done).toHaveLength(1);
    const answer = done[0].data.answer as { direct_answer: string };
    expect(answer.direct_answer.split(" ")).toHaveLength(300);
    expect(of(sent, "answer.completed")).toHaveLength(2);
  });

  it("sends nothing after its end, and nothing but the statuses with sound alone", () => {
    const sent = play({ forMs: 10_000 });
    vi.advanceTimersByTime(120_000);
    expect(Math.max(...sent.map((m) => m.at))).toBeLessThanOrEqual(10_000);
    expect(of(sent, "question.detected")).toHaveLength(0);

    const quiet = play({ lineMs: 0 });
    vi.advanceTimersByTime(120_000);
    expect(quiet.map((m) => m.type)).toEqual(["audio.mic_status", "audio.system_status", "provider.status", "usage.status"]);
  });
});

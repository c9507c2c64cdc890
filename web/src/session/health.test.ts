import { describe, expect, it } from "vitest";
import {
  AudioHealthTracker,
  captureHealth,
  captureMessages,
  evaluateHealth,
  frameLevel,
  type CaptureSource,
  type HealthState,
} from "./health";

describe("frame level", () => {
  it.each([
    [0, 0],
    [-1, 0],
    [Number.NaN, 0],
    [0.001, 0],
    [0.0001, 0],
    [0.01, 1 / 3],
    [0.1, 2 / 3],
    [1, 1],
    [4, 1],
  ])("rms %s gives %s", (rms, level) => {
    expect(frameLevel(rms)).toBeCloseTo(level, 10);
  });
});

// Feeds frames every 50 ms from `from` to `to` (exclusive) at `rms`.
function feed(t: AudioHealthTracker, from: number, to: number, rms: number) {
  for (let at = from; at < to; at += 50) t.feed(rms, at);
}

describe("health state", () => {
  const at = (t: AudioHealthTracker, source: CaptureSource, now: number, over: { on?: boolean; paused?: boolean } = {}) =>
    evaluateHealth(t, source, { on: true, paused: false, now, ...over }).state;

  const rows: Array<[string, CaptureSource, (t: AudioHealthTracker) => number, HealthState]> = [
    ["no frame yet", "mic", () => 0, "waiting"],
    ["quiet frames for 44.9 s", "mic", (t) => (feed(t, 0, 44_950, 0.005), 44_900), "quiet"],
    ["quiet frames for 45 s", "mic", (t) => (feed(t, 0, 45_050, 0.005), 45_000), "silent"],
    ["the other side quiet for 45 s", "system", (t) => (feed(t, 0, 45_050, 0.005), 45_000), "quiet"],
    ["the other side quiet for 75 s", "system", (t) => (feed(t, 0, 75_050, 0.005), 75_000), "silent"],
    ["a 2.1 s gap after frames", "mic", (t) => (feed(t, 0, 1000, 0.2), 950 + 2100), "waiting"],
    ["a 2 s gap is not yet a gap", "mic", (t) => (feed(t, 0, 1000, 0.005), 950 + 2000), "quiet"],
    ["one loud frame, 1.5 s later", "mic", (t) => (feed(t, 0, 3000, 0.002), t.feed(0.01, 3000), feed(t, 3050, 4550, 0.002), 4500), "hearing"],
    ["one loud frame, 1.55 s later", "mic", (t) => (t.feed(0.5, 0), feed(t, 50, 1600, 0.002), 1550), "quiet"],
    ["sound 50 s ago, quiet since", "mic", (t) => (t.feed(0.5, 0), feed(t, 50, 50_050, 0.001), 50_000), "silent"],
  ];
  it.each(rows)("%s", (_name, source, play, state) => {
    const t = new AudioHealthTracker();
    const now = play(t);
    expect(at(t, source, now)).toBe(state);
  });

  it("off and paused win over what the frames say", () => {
    const t = new AudioHealthTracker();
    feed(t, 0, 1000, 0.3);
    expect(at(t, "mic", 950, { on: false })).toBe("off");
    expect(at(t, "mic", 950, { paused: true })).toBe("paused");
    expect(at(t, "mic", 950)).toBe("hearing");
  });

  it("gives advice for waiting and silent only, per source", () => {
    const t = new AudioHealthTracker();
    expect(evaluateHealth(t, "mic", { on: true, paused: false, now: 0 }).advice).toBe(
      "No sound is arriving from your microphone. Check it's plugged in and allowed.",
    );
    expect(evaluateHealth(t, "system", { on: true, paused: false, now: 0 }).advice).toBe(
      "No sound is arriving from the shared audio. Share the meeting again if it stopped.",
    );
    feed(t, 0, 80_050, 0.001);
    expect(evaluateHealth(t, "system", { on: true, paused: false, now: 80_000 }).advice).toMatch(/^Nothing heard from the interviewer's audio/);
    expect(evaluateHealth(t, "system", { on: false, paused: false, now: 80_000 }).advice).toBeNull();
  });

  it("level rises at once, falls by the blend, and shows to one decimal only while heard", () => {
    const t = new AudioHealthTracker();
    t.feed(1, 0);
    expect(t.level).toBe(1);
    t.feed(0.01, 50); // frame level 1/3
    expect(t.level).toBeCloseTo(0.85 + 0.15 / 3, 10);
    expect(evaluateHealth(t, "mic", { on: true, paused: false, now: 60 }).level).toBe(0.9);
    expect(evaluateHealth(t, "mic", { on: true, paused: true, now: 60 }).level).toBe(0);
    t.feed(1, 100);
    expect(t.level).toBe(1);
    t.reset();
    expect([t.onAt, t.lastFrameAt, t.lastSoundAt, t.level]).toEqual([null, null, null, 0]);
  });
});

describe("capture messages and health", () => {
  const none = { mic: null, system: null };
  it.each([
    ["nothing", {}, none, false, []],
    ["in order, duplicates once", { start: "A", mic: "B", system: "A" }, none, false, ["A", "B"]],
    ["advice stands in for a missing message", { system: "S" }, { mic: "mic advice", system: "sys advice" }, false, ["mic advice", "S"]],
    ["empty texts are skipped", { start: "", mic: null }, { mic: "", system: "x" }, false, ["x"]],
    ["nothing once ended", { start: "A" }, { mic: "m", system: null }, true, []],
  ])("%s", (_n, messages, advice, ended, list) => {
    expect(captureMessages(messages, advice, ended)).toEqual(list);
  });

  it.each([
    ["open", "recovering", "active", "recovering"],
    ["open", "active", "muted", "active"],
    ["open", "muted", "active", "active"],
    ["open", "muted", "muted", "muted"],
    ["reconnecting", "active", "active", "offline"],
    ["closed", "recovering", "muted", "offline"],
  ] as const)("%s with %s and %s is %s", (connection, mic, system, health) => {
    expect(captureHealth(connection, mic, system)).toBe(health);
  });
});

import { describe, expect, it } from "vitest";
import {
  addFrame,
  appendLog,
  diagnosticsReport,
  emptyStats,
  LOG_MAX,
  logEntry,
  maskNames,
  summarize,
  type ChannelSummary,
  type LogEntry,
} from "./audioTest";

// Frames at the given times (ms after the start) and levels, summarised at `now`.
function measure(frames: Array<[number, number]>, now: number, source: "mic" | "system" = "mic"): ChannelSummary {
  let s = emptyStats();
  for (const [at, rms] of frames) s = addFrame(s, rms, at);
  return summarize(s, 0, now, source);
}

/** Frames every `every` ms from `from` (inclusive) to `to` (exclusive), at `rms` or rms(i). */
function steady(from: number, to: number, rms: number | ((i: number) => number), every = 50): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (let t = from, i = 0; t < to; t += every, i++) out.push([t, typeof rms === "number" ? rms : rms(i)]);
  return out;
}

describe("the audio test's verdicts", () => {
  it.each<[string, Array<[number, number]>, number, string]>([
    ["stopped at 1.5 s: still measuring", steady(0, 1500, 0.1), 1500, "waiting"],
    ["nothing at 3 s", [], 3000, "no_audio"],
    ["20 frames a second of near silence", steady(0, 10_000, 0.001), 10_000, "silent"],
    ["a good level", steady(0, 5000, 0.05), 5000, "ok"],
    ["a one-second hole still open", steady(0, 4000, 0.05), 5000, "dropouts"],
    ["the last frame exactly 1000 ms old", steady(0, 4050, 0.05), 5000, "dropouts"],
    ["the last frame 999 ms old", steady(0, 4050, 0.05), 4999, "ok"],
    ["one closed hole of a second: delivery 0.9", [...steady(0, 4000, 0.05), ...steady(5000, 10_000, 0.05)], 10_000, "ok"],
    [
      "three short gaps",
      [...steady(0, 1000, 0.05), ...steady(1300, 2000, 0.05), ...steady(2300, 3000, 0.05), ...steady(3300, 6000, 0.05)],
      6000,
      "dropouts",
    ],
    [
      "two short gaps",
      [...steady(0, 1000, 0.05), ...steady(1300, 2000, 0.05), ...steady(2300, 6000, 0.05)],
      6000,
      "ok",
    ],
    ["a frame every 70 ms: delivery 0.71", steady(0, 7000, 0.05, 70), 7000, "dropouts"],
    ["delivery exactly 0.8", steady(0, 5000, 0.05, 62.5), 5000, "ok"],
    ["30 % of frames at 0.6", steady(0, 5000, (i) => (i % 10 < 3 ? 0.6 : 0.05)), 5000, "too_loud"],
    ["20 % of frames at 0.6 is not too loud", steady(0, 5000, (i) => (i % 10 < 2 ? 0.6 : 0.05)), 5000, "ok"],
    ["a share of 0.954 reads 0.95, which is not over 0.95", steady(0, 25_000, (i) => (i < 477 ? 0.001 : 0.1)), 25_000, "ok"],
    ["a share of 0.96 is silent", steady(0, 25_000, (i) => (i < 480 ? 0.001 : 0.1)), 25_000, "silent"],
  ])("%s", (_name, frames, now, verdict) => {
    expect(measure(frames, now).verdict).toBe(verdict);
  });

  it("figures: seconds, delivery, gaps, shares and levels", () => {
    const s = measure([...steady(0, 1000, 0.1), ...steady(1400, 2000, 0.001)], 2040);
    expect(s).toEqual({
      seconds: 2,
      frames: 32,
      delivery: 0.8,
      dropouts: 1,
      longestGapMs: 450,
      silentShare: 0.38,
      loudShare: 0,
      peakDbfs: -20,
      averageDbfs: -24,
      verdict: "ok",
      advice: "Your microphone sounds good.",
    });
    expect(measure([], 30).delivery).toBeNull();
    expect(measure(steady(0, 3000, 0), 3000)).toMatchObject({ silentShare: 1, peakDbfs: null, averageDbfs: null, verdict: "silent" });
    expect(measure([[0, 1]], 40)).toMatchObject({ peakDbfs: 0, averageDbfs: 0 });
  });

  it.each([
    ["mic", "silent", "Your microphone is silent. Check it isn't muted (in your system's sound settings or on the headset) and speak while testing."],
    ["system", "silent", "Nothing is playing. Play something in the meeting app (or the source you chose) while testing."],
    ["system", "no_audio", "No audio is arriving from the interviewer's audio. Check that the device is plugged in and not used exclusively by another app."],
    ["system", "too_loud", "The interviewer's audio is very loud and may distort. Lower its input or output volume."],
  ] as const)("advice for %s %s", (source, verdict, text) => {
    const frames: Record<string, Array<[number, number]>> = {
      silent: steady(0, 3000, 0.001),
      no_audio: [],
      too_loud: steady(0, 3000, 0.9),
    };
    expect(measure(frames[verdict]!, 3000, source)).toMatchObject({ verdict, advice: text });
  });
});

describe("the diagnostics report", () => {
  it.each([
    ["Team's Headset", "[name]'s Headset"],
    ["Anna’s Mic", "[name]'s Mic"],
    ["Headset X2", "Headset X2"],
    ["it's", "[name]'s"],
    ["x-Team's", "[name]'s"],
    ["Anna's AirPods and Bob’s Mic", "[name]'s AirPods and [name]'s Mic"],
    ["Monitor of Ann's (2)", "Monitor of [name]'s (2)"],
    ["Team'sHeadset", "Team'sHeadset"],
    ["Jörg's Mikrofon", "[name]'s Mikrofon"],
  ])("masks %j", (text, masked) => {
    expect(maskNames(text)).toBe(masked);
  });

  it("keeps 50 events; a failed start is logged past them", () => {
    let log: LogEntry[] = [];
    for (let i = 0; i < 51; i++) log = appendLog(log, logEntry(0, i * 100, 0, "status", `active: dev ${i}`));
    expect(log).toHaveLength(LOG_MAX);
    expect(log.at(-1)!.detail).toBe("active: dev 49");
    log = appendLog(log, { t: 0, channel: "mic", kind: "error", detail: "no device" }, true);
    expect(log).toHaveLength(51);
    expect(logEntry(1000, 3449, 1, "error", "x")).toEqual({ t: 2.4, channel: "system", kind: "error", detail: "x" });
  });

  it("writes its keys in order, masks names and details, and leaves an untested side null", () => {
    const mic = measure(steady(0, 3000, 0.05), 3000);
    const text = diagnosticsReport({
      generatedAt: new Date("2026-03-01T10:00:00Z"),
      appVersion: null,
      userAgent: "Mozilla/5.0 (X11; Linux x86_64)",
      micLabel: "Sam's Headset",
      listenTo: "output: Sam's Speakers",
      devices: [{ name: "Sam's Headset", isDefault: true }],
      outputs: [{ name: "Speakers", isDefault: true }],
      mic,
      system: null,
      events: [{ t: 1.2, channel: "mic", kind: "status", detail: "lost: Sam's Headset" }],
    });
    expect(text.startsWith('{\n  "report": "velto-audio-diagnostics",\n')).toBe(true);
    const report = JSON.parse(text);
    expect(Object.keys(report)).toEqual([
      "report",
      "generated_at",
      "contains",
      "app_version",
      "platform",
      "selection",
      "devices",
      "channels",
      "events",
    ]);
    expect(report).toMatchObject({
      generated_at: "2026-03-01T10:00:00.000Z",
      contains: "measurements and device settings only: no audio, transcripts, account details or keys",
      app_version: null,
      platform: "Mozilla/5.0 (X11; Linux x86_64)",
      selection: { mic: "[name]'s Headset", listen_to: "output: [name]'s Speakers" },
      devices: { mics: [{ name: "[name]'s Headset", default: true }], outputs: [{ name: "Speakers", default: true }] },
      channels: { mic, system: null },
      events: [{ t: 1.2, channel: "mic", kind: "status", detail: "lost: [name]'s Headset" }],
    });
    expect(text).not.toContain("Sam");
  });
});

import { act, renderHook } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../api/client";
import { voiceCacheKey } from "./cache";
import { isTransient, meansGone } from "./natural";
import { naturalChoice, useNaturalVoice, type VoiceStatus } from "./naturalVoice";
import { appliedSpeed, playbackRate } from "./speed";

const status = (over: Partial<VoiceStatus> = {}): VoiceStatus => ({
  available: true,
  can_choose: true,
  voices: [{ id: "aria" }, { id: "bram" }, { id: "cleo" }],
  default_voice: "bram",
  ...over,
});

describe("natural voice choice", () => {
  it.each([
    ["the stored voice first when the user may choose", status(), "cleo", "brisk", { voices: ["cleo", "aria", "bram"], pace: "brisk" }],
    ["the default voice when the stored one is not offered", status(), "zed", "slower", { voices: ["bram", "aria", "cleo"], pace: "slower" }],
    ["the first voice when the default is missing", status({ default_voice: "zed" }), null, null, { voices: ["aria", "bram", "cleo"], pace: "normal" }],
    ["'device' when the user may choose: no list, the pace kept", status(), "device", "brisk", { voices: [], pace: "brisk" }],
    ["without choosing, the stored voice and pace are ignored", status({ can_choose: false }), "cleo", "brisk", { voices: ["bram", "aria", "cleo"], pace: "normal" }],
    ["without choosing, 'device' is ignored too", status({ can_choose: false }), "device", null, { voices: ["bram", "aria", "cleo"], pace: "normal" }],
    ["unavailable and not choosing: the system voice", status({ available: false, can_choose: false }), null, null, null],
    ["unavailable but choosing: an empty list", status({ available: false }), "cleo", "brisk", { voices: [], pace: "brisk" }],
    ["voices without ids are skipped", status({ voices: [{ name: "x" }, "y", { id: "dee" }], default_voice: null, can_choose: false }), null, null, { voices: ["dee"], pace: "normal" }],
  ])("%s", (_n, s, voice, pace, expected) => {
    expect(naturalChoice(s, voice, pace)).toEqual(expected);
  });
});

describe("useNaturalVoice", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    localStorage.clear();
  });

  it("is pending until the status arrives, then keeps it for ten minutes per client", async () => {
    const client = { voiceStatus: vi.fn(() => Promise.resolve(status())) };
    const first = renderHook(() => useNaturalVoice(client, true));
    expect(first.result.current).toBe("pending");
    await act(async () => {});
    expect(first.result.current).toEqual({ voices: ["bram", "aria", "cleo"], pace: "normal" });
    // A second screen at once: no request, no pending.
    const second = renderHook(() => useNaturalVoice(client, true));
    expect(second.result.current).not.toBe("pending");
    vi.advanceTimersByTime(600_001);
    renderHook(() => useNaturalVoice(client, true));
    expect(client.voiceStatus).toHaveBeenCalledTimes(2);
  });

  it("gives up waiting after 2.5 s, does not keep a failure, and is none when not enabled", async () => {
    const slow = { voiceStatus: vi.fn(() => new Promise<VoiceStatus>(() => {})) };
    const waiting = renderHook(() => useNaturalVoice(slow, true));
    await act(async () => void vi.advanceTimersByTime(2499));
    expect(waiting.result.current).toBe("pending");
    await act(async () => void vi.advanceTimersByTime(1));
    expect(waiting.result.current).toBeNull();

    const failing = { voiceStatus: vi.fn(() => Promise.reject(new ApiError(500, "x"))) };
    const f = renderHook(() => useNaturalVoice(failing, true));
    await act(async () => {});
    expect(f.result.current).toBeNull();
    renderHook(() => useNaturalVoice(failing, true));
    expect(failing.voiceStatus).toHaveBeenCalledTimes(2);

    const off = { voiceStatus: vi.fn(() => Promise.resolve(status())) };
    expect(renderHook(() => useNaturalVoice(off, false)).result.current).toBeNull();
    expect(off.voiceStatus).not.toHaveBeenCalled();
  });
});

describe("speeds", () => {
  it.each([
    ["1.12", 1.12],
    ["1", 1],
    [null, 1],
    ["", 1],
    ["abc", 1],
    ["0", 1],
    ["-1", 1],
    ["Infinity", 1],
  ])("X-Velto-Speed %j reads as %d", (header, speed) => {
    expect(appliedSpeed(header)).toBe(speed);
  });

  it("plays at the wanted speed over the applied one", () => {
    expect(playbackRate(1.12, 1)).toBeCloseTo(1.12);
    expect(playbackRate(1.12, 1.12)).toBe(1);
    expect(playbackRate(0.88, 1.1)).toBeCloseTo(0.8);
  });
});

describe("voice cache key", () => {
  it("never names two different clips alike", () => {
    const long = "a".repeat(300);
    const keys = [
      voiceCacheKey("aria", 1, `${long} first ending`),
      voiceCacheKey("aria", 1, `${long} second ending`),
      voiceCacheKey("aria", 1.12, "Okay."),
      voiceCacheKey("aria", 1, "Okay."),
      voiceCacheKey("aria/1", 1, "Okay."),
      voiceCacheKey("aria", 1, "1/Okay."),
    ];
    expect(new Set(keys).size).toBe(keys.length);
    expect(voiceCacheKey("aria", 1.12, "Got it? Yes & no #1")).toMatch(/^https:\/\/[^/]+\/voice\/aria\/1\.12\/Got%20it%3F%20Yes%20%26%20no%20%231$/);
  });
});

describe("which speak failures are retried or end the natural voice", () => {
  it.each([
    ["no answer", new ApiError(0, "x", "offline"), true, false],
    ["a network TypeError", new TypeError("Failed to fetch"), true, false],
    ["500", new ApiError(500, "x"), true, false],
    ["502", new ApiError(502, "x"), true, false],
    ["504", new ApiError(504, "x"), true, false],
    ["503", new ApiError(503, "x"), false, false],
    ["a time-out", new ApiError(0, "x", "timeout"), false, false],
    ["401", new ApiError(401, "x"), false, true],
    ["403", new ApiError(403, "x"), false, true],
    ["allowance used", new ApiError(429, "x", "voice_allowance_used"), false, true],
    ["voice off", new ApiError(400, "x", "voice_off"), false, true],
    ["422", new ApiError(422, "x", "validation_error"), false, false],
  ])("%s", (_n, error, transient, gone) => {
    expect(isTransient(error)).toBe(transient);
    expect(meansGone(error)).toBe(gone);
  });
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { playClip, resetSharedAudio, silentWav, unlockAudio } from "./clipPlayer";
import { fakeEnv } from "./fakeAudio";

describe("the unlock sound", () => {
  it("is a 364-byte silent PCM WAV, byte for byte", () => {
    const w = silentWav();
    const head = [
      ..."RIFF".split("").map((c) => c.charCodeAt(0)),
      0x64, 0x01, 0, 0, // 356
      ..."WAVEfmt ".split("").map((c) => c.charCodeAt(0)),
      16, 0, 0, 0, 1, 0, 1, 0, // chunk size 16, PCM, mono
      0x40, 0x1f, 0, 0, // 8000 Hz
      0x80, 0x3e, 0, 0, // 16000 bytes per second
      2, 0, 16, 0, // block align 2, 16 bits
      ..."data".split("").map((c) => c.charCodeAt(0)),
      0x40, 0x01, 0, 0, // 320
    ];
    expect(w.length).toBe(364);
    expect([...w.slice(0, 44)]).toEqual(head);
    expect(w.slice(44).every((b) => b === 0)).toBe(true);
  });
});

describe("playing a clip", () => {
  let clock = 0;
  const env = fakeEnv(() => clock);
  const blob = new Blob([new Uint8Array(10)], { type: "audio/mpeg" });
  const calls = () => ({ onBlocked: vi.fn(), onStalled: vi.fn(), onPlaying: vi.fn() });

  beforeEach(() => {
    vi.useFakeTimers();
    clock = 0;
    env.made.length = 0;
    resetSharedAudio();
  });
  afterEach(() => vi.useRealTimers());

  const tick = async (ms: number, move = 0) => {
    for (let t = 0; t < ms; t += 250) {
      clock += 250;
      for (const a of env.made) a.advance(move * 0.25);
      await vi.advanceTimersByTimeAsync(250);
    }
  };

  it("plays at the rate asked for and ends; the borrowed element goes back", async () => {
    unlockAudio(env);
    await vi.advanceTimersByTimeAsync(1000);
    const on = calls();
    const done = playClip({ blob, rate: 1.12, signal: new AbortController().signal, text: "Hi.", offset: 0, env, ...on });
    await vi.advanceTimersByTimeAsync(0);
    const el = env.made[0]!;
    expect(el.playbackRate).toBe(1.12);
    expect(on.onPlaying).toHaveBeenCalledTimes(1);
    await tick(2000, 1);
    await done;
    expect(env.made).toHaveLength(1);
    // Free again: the next clip borrows the same element.
    void playClip({ blob, rate: 1, signal: new AbortController().signal, text: "Hi.", offset: 0, env, ...calls() });
    await vi.advanceTimersByTimeAsync(0);
    expect(env.made).toHaveLength(1);
  });

  it("moves to a fresh element at the first stall and fails at the second", async () => {
    const on = calls();
    const done = playClip({ blob, rate: 1, signal: new AbortController().signal, text: "Hi.", offset: 0, env, ...on });
    const failed = done.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(0);
    await tick(500, 1);
    // Stuck at 0.5 s: reported after 1.5 s without movement, then carried on elsewhere from there.
    await tick(1500, 0);
    expect(on.onStalled).toHaveBeenCalledTimes(1);
    expect(on.onStalled).toHaveBeenCalledWith("at 0.5s of 2.0s");
    expect(env.made).toHaveLength(2);
    expect(env.made[1]!.currentTime).toBe(0.5);
    expect(env.made[0]!.paused).toBe(true);
    await tick(1750, 0);
    expect(await failed).toBe("The voice stalled.");
    expect(on.onStalled).toHaveBeenCalledTimes(2);
  });

  it("waits for a gesture when refused one, and fails on any other refusal", async () => {
    const on = calls();
    unlockAudio(env);
    await vi.advanceTimersByTimeAsync(1000);
    env.made[0]!.mode = "block";
    const done = playClip({ blob, rate: 1, signal: new AbortController().signal, text: "Hi.", offset: 0, env, ...on });
    await vi.advanceTimersByTimeAsync(0);
    expect(on.onBlocked).toHaveBeenCalledTimes(1);
    expect(on.onPlaying).not.toHaveBeenCalled();
    env.made[0]!.mode = "play";
    unlockAudio(env);
    await vi.advanceTimersByTimeAsync(0);
    expect(on.onPlaying).toHaveBeenCalledTimes(1);
    await tick(2000, 1);
    await done;

    env.made[0]!.mode = "fail";
    const failed = playClip({ blob, rate: 1, signal: new AbortController().signal, text: "Hi.", offset: 0, env, ...calls() });
    await expect(failed).rejects.toThrow("The voice couldn't play.");
  });

  it("stops at once when cancelled", async () => {
    const controller = new AbortController();
    const done = playClip({ blob, rate: 1, signal: controller.signal, text: "Hi.", offset: 0, env, ...calls() });
    await vi.advanceTimersByTimeAsync(0);
    controller.abort();
    await expect(done).rejects.toMatchObject({ name: "AbortError" });
    expect(env.made[0]!.paused).toBe(true);
  });
});

import { act, renderHook } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { frame, pcmOf } from "../../test/audio";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { base64ToBytes, type CaptureStartResult } from "../native/bridge";
import type { LaunchOptions } from "./launch";
import type { CaptureChannel } from "./protocol";
import { useCaptureBridge } from "./useCaptureBridge";

let shell: FakeShell;
let clock: number;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell = installFakeShell();
  clock = 1000;
});
afterEach(() => {
  uninstallFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

class Sink {
  sent: Array<[CaptureChannel, Uint8Array]> = [];
  sendAudioBytes(channel: CaptureChannel, bytes: Uint8Array) {
    this.sent.push([channel, bytes]);
    return true;
  }
}

interface Props {
  launch: LaunchOptions;
  state: string;
  connection: "open" | "reconnecting" | "closed" | "connecting";
  sink: Sink | null;
}

function mount(launch: LaunchOptions, over: Partial<Props> = {}) {
  const speaking = { current: false };
  const sink = new Sink();
  const hook = renderHook((p: Props) => useCaptureBridge(p.launch, p.sink, { state: p.state, connection: p.connection }, speaking, { now: () => clock }), {
    initialProps: { launch, state: "listening", connection: "open", sink, ...over } as Props,
  });
  const props = () => ({ launch, state: "listening", connection: "open", sink, ...over }) as Props;
  return { hook, result: hook.result, sink, speaking, props };
}

const flush = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const starts = () => shell.callsOf("start_capture");
const stops = () => shell.callsOf("stop_capture").map((a) => a.captureId);
const push = (...events: unknown[]) => act(() => shell.push("start_capture", ...events));
const ok = (over: Partial<CaptureStartResult> = {}): CaptureStartResult => ({ mic: true, system: true, micError: null, systemError: null, ...over });

describe("the start result", () => {
  const both: LaunchOptions = { systemAudio: true, systemProcessId: 42, systemProcessExe: "zoom" };
  const rows: Array<[string, LaunchOptions, CaptureStartResult, string, string, string[]]> = [
    ["both work", both, ok(), "active", "active", []],
    [
      "meeting audio failed",
      both,
      ok({ system: false, systemError: "System audio: Entity killed" }),
      "active",
      "muted",
      ["Couldn't start the meeting audio. Check it's connected, then click Retry. Microphone capture is available; meeting audio is not."],
    ],
    [
      "both failed",
      both,
      ok({ mic: false, system: false, micError: 'device "usb" not found', systemError: "App audio: zoom isn't running" }),
      "muted",
      "muted",
      [
        "Couldn't find that microphone. Check it's plugged in or pick another one, then click Retry. No working meeting-audio capture is confirmed.",
        "That app isn't running. Open it, then click Retry, or pick “Default output” under Listen to. Check both audio sources before continuing.",
      ],
    ],
    [
      "the microphone failed",
      both,
      ok({ mic: false, micError: "Device or resource busy: in use" }),
      "muted",
      "active",
      ["Another app is holding the microphone for itself. Close that app (or turn off its exclusive mode), then click Retry. Meeting audio capture is available."],
    ],
    ["microphone only", { systemAudio: false }, ok({ system: false }), "active", "muted", []],
  ];
  it.each(rows)("%s", async (_name, launch, result, mic, system, messages) => {
    shell.answer("start_capture", result);
    const { result: r } = mount(launch);
    expect([r.current.mic, r.current.system, r.current.restarting]).toEqual(["recovering", launch.systemAudio ? "recovering" : "muted", true]);
    await flush();
    expect([r.current.mic, r.current.system, r.current.restarting]).toEqual([mic, system, false]);
    // Frames keep the pills out of "no audio" so only the start's texts are listed.
    push(frame(0, 3000), frame(1, 3000));
    act(() => void vi.advanceTimersByTime(250));
    expect(r.current.messages).toEqual(messages);
  });

  it("sends only the launch's fields, with the default microphone as none", async () => {
    mount({ systemAudio: true, micDeviceId: "", systemDevice: "default" });
    await flush();
    const { onEvent, ...args } = shell.wireArgs("start_capture")[0]!;
    expect(args).toEqual({ captureId: expect.any(Number), micDeviceId: null, systemAudio: true, systemProcessId: null, systemProcessExe: null, systemDevice: "default" });
    expect(onEvent).toMatch(/^__CHANNEL__:\d+$/);
  });

  it("a rejected start mutes both and shows the mapped text", async () => {
    shell.reject("start_capture", "Velto is restarting to finish an update.");
    const { result } = mount({ systemAudio: true });
    await flush();
    expect([result.current.mic, result.current.system]).toEqual(["muted", "muted"]);
    expect(result.current.messages[0]).toBe("Velto is restarting to finish an update. It's back in a moment.");
    expect(result.current.captureHealth).toBe("muted");
  });

  it("the result overrides the states of earlier events", async () => {
    shell.answer("start_capture", ok({ system: false, systemError: "System audio: timeout" }), { delayMs: 10 });
    const { result } = mount({ systemAudio: true });
    await flush();
    push({ kind: "status", channel: 1, state: "active", device: "System audio" });
    expect(result.current.system).toBe("active");
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
    expect(result.current.system).toBe("muted");
  });

  it("without system audio the meeting audio is not selected and does not mute the health", async () => {
    shell.answer("start_capture", ok({ system: false }));
    const { result } = mount({ systemAudio: false });
    await flush();
    expect(result.current.meeting).toBe("not_selected");
    expect(result.current.health.system.state).toBe("off");
    expect(result.current.captureHealth).toBe("active");
  });
});

describe("capture events", () => {
  it("a lost source recovers with its text, and an active status clears it", async () => {
    shell.answer("start_capture", ok());
    const { result } = mount({ systemAudio: true });
    await flush();
    push(frame(0, 3000));
    push({ kind: "status", channel: 1, state: "lost", device: "System audio" });
    expect(result.current.system).toBe("recovering");
    expect(result.current.captureHealth).toBe("recovering");
    expect(result.current.messages).toContain("Interviewer audio disconnected (System audio) — reconnecting…");
    push({ kind: "status", channel: 1, state: "active", device: "System audio" });
    expect(result.current.system).toBe("active");
    expect(result.current.messages.some((m) => m.includes("disconnected"))).toBe(false);
  });

  it("an error event mutes its source with the meeting-audio wording on channel 1", async () => {
    shell.answer("start_capture", ok());
    const { result } = mount({ systemAudio: true });
    await flush();
    push({ kind: "error", channel: 1, message: "Stream failed: not found" });
    expect(result.current.system).toBe("muted");
    expect(result.current.messages).toContain("Couldn't find that audio device. Check it's plugged in or pick another one, then click Retry.");
  });

  it("forwards each frame's decoded samples unless paused, ended or the app speaks", async () => {
    shell.answer("start_capture", ok());
    const { hook, result, sink, speaking, props } = mount({ systemAudio: true });
    await flush();
    const a = frame(0, 1234);
    const b = frame(1, -77);
    push(a, b);
    expect(sink.sent).toEqual([
      [0, base64ToBytes(a.pcm)],
      [1, base64ToBytes(b.pcm)],
    ]);
    expect(sink.sent[0]![1].byteLength).toBe(1600);
    expect(result.current.micAmplitude()).toBeCloseTo(1234 / 32768, 10);

    speaking.current = true;
    push(frame(0, 500));
    speaking.current = false;
    hook.rerender({ ...props(), state: "paused" });
    push(frame(0, 500), frame(1, 500));
    expect(sink.sent).toHaveLength(2);
    // The trackers still hear them: the pills say paused, not "no audio".
    act(() => void vi.advanceTimersByTime(250));
    expect(result.current.health.mic.state).toBe("paused");

    hook.rerender({ ...props(), state: "listening" });
    push(frame(0, 500));
    expect(sink.sent).toHaveLength(3);
    hook.rerender({ ...props(), sink: null });
    // A new socket restarts capture; with none, frames go nowhere.
    expect(starts()).toHaveLength(2);
  });

  it("a damaged frame is skipped", async () => {
    shell.answer("start_capture", ok());
    const { sink } = mount({ systemAudio: false });
    await flush();
    push({ kind: "frame", channel: 0, pcm: "%%%", rms: 0.2 }, frame(0, 9));
    expect(sink.sent.map(([, bytes]) => bytes.byteLength)).toEqual([1600]);
  });
});

describe("starts, restarts and stops", () => {
  it("two quick restarts start once; a later restart drops the old capture's events", async () => {
    shell.answer("start_capture", ok(), { delayMs: 50 });
    const { result, sink } = mount({ systemAudio: true });
    act(() => {
      result.current.start();
      result.current.start();
    });
    expect(starts()).toHaveLength(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
    const old = shell.channelOf("start_capture")!;
    act(() => result.current.start());
    expect(starts()).toHaveLength(2);
    expect(starts()[1]!.captureId).toBe((starts()[0]!.captureId as number) + 1);
    expect(result.current.restarting).toBe(true);
    act(() => shell.push(old, frame(0, 100), { kind: "error", channel: 0, message: "gone" }));
    expect(sink.sent).toHaveLength(0);
    expect(result.current.mic).toBe("recovering");
    await act(async () => void (await vi.advanceTimersByTimeAsync(50)));
    expect([result.current.mic, result.current.restarting]).toEqual(["active", false]);
  });

  it("unmounting mid-start stops that id and ignores its result", async () => {
    shell.answer("start_capture", ok(), { delayMs: 100 });
    const { hook } = mount({ systemAudio: true });
    const id = starts()[0]!.captureId;
    hook.unmount();
    expect(stops()).toEqual([id]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    expect(starts()).toHaveLength(1);
  });

  it("an equal launch keeps the capture; another one restarts it", async () => {
    shell.answer("start_capture", ok());
    const { hook, props } = mount({ systemAudio: true, systemDevice: "default" });
    await flush();
    hook.rerender({ ...props(), launch: { systemDevice: "default", systemAudio: true } });
    expect(starts()).toHaveLength(1);
    const first = starts()[0]!.captureId;
    hook.rerender({ ...props(), launch: { systemAudio: false } });
    expect(stops()).toEqual([first]);
    expect(starts()).toHaveLength(2);
    expect(starts()[1]!.systemAudio).toBe(false);
  });

  it("stops when the session ends, empties the messages, and ignores a failed stop", async () => {
    shell.answer("start_capture", ok({ mic: false, micError: "in use" }));
    shell.reject("stop_capture", "no session");
    const { hook, result, props } = mount({ systemAudio: false });
    await flush();
    expect(result.current.messages).not.toEqual([]);
    const id = starts()[0]!.captureId;
    hook.rerender({ ...props(), state: "ended" });
    await flush();
    expect(stops()).toEqual([id]);
    expect(result.current.ended).toBe(true);
    expect(result.current.messages).toEqual([]);
    act(() => result.current.start());
    expect(starts()).toHaveLength(1);
  });

  it("the user's end stops at once and stops forwarding", async () => {
    shell.answer("start_capture", ok());
    const { result, sink } = mount({ systemAudio: false });
    await flush();
    act(() => result.current.end());
    expect(stops()).toEqual([starts()[0]!.captureId]);
    push(frame(0, 100));
    expect(sink.sent).toHaveLength(0);
    expect(result.current.ended).toBe(true);
  });
});

describe("the pills", () => {
  it("waiting, hearing, quiet and silent on the injected clock; advice reaches the messages", async () => {
    shell.answer("start_capture", ok());
    const { result } = mount({ systemAudio: true });
    await flush();
    act(() => void vi.advanceTimersByTime(250));
    expect(result.current.health.mic.state).toBe("waiting");
    expect(result.current.messages).toEqual([
      "No sound is arriving from your microphone. Check it's plugged in and allowed.",
      "No sound is arriving from the shared audio. Share the meeting again if it stopped.",
    ]);

    const tick = (ms: number, rms: number) => {
      for (let t = 0; t < ms; t += 50) {
        clock += 50;
        push({ kind: "frame", channel: 0, pcm: pcmOf(1, 4), rms }, { kind: "frame", channel: 1, pcm: pcmOf(1, 4), rms });
      }
      act(() => void vi.advanceTimersByTime(250));
    };
    tick(500, 0.5);
    expect(result.current.health.mic).toEqual({ state: "hearing", level: 0.9, advice: null });
    expect(result.current.messages).toEqual([]);
    tick(2000, 0.002);
    expect(result.current.health.mic.state).toBe("quiet");
    tick(43_500, 0.002);
    expect([result.current.health.mic.state, result.current.health.system.state]).toEqual(["silent", "quiet"]);
    expect(result.current.messages[0]).toMatch(/^Your mic hasn't picked anything up/);
    tick(30_000, 0.002);
    expect(result.current.health.system.state).toBe("silent");

    // No frames for over 2 s.
    clock += 2100;
    act(() => void vi.advanceTimersByTime(250));
    expect(result.current.health.mic.state).toBe("waiting");
  });

  it("a pill that turns on again starts measuring afresh", async () => {
    shell.answer("start_capture", ok());
    const { result } = mount({ systemAudio: false });
    await flush();
    clock += 50_000;
    push(frame(0, 33));
    act(() => void vi.advanceTimersByTime(250));
    expect(result.current.health.mic.state).toBe("quiet");
    push({ kind: "status", channel: 0, state: "lost", device: "USB" });
    expect(result.current.health.mic.state).toBe("off");
    push({ kind: "status", channel: 0, state: "active", device: "USB" });
    expect(result.current.health.mic.state).toBe("waiting");
  });
});

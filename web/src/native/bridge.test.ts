import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import * as bridge from "./bridge";
import { audioErrorText, base64ToBytes, captureStatusText } from "./bridge";

const fixture = (
  JSON.parse(readFileSync(`${process.cwd()}/../tests/fixtures/command-args.json`, "utf8")) as {
    commands: Record<string, Record<string, unknown>>;
  }
).commands;

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  uninstallFakeShell();
  vi.restoreAllMocks();
});

describe("audioErrorText", () => {
  const MIC_DENIED =
    "Microphone unavailable: Microphone access is off for Velto. Switch it on in System Settings › Privacy & Security › Microphone, then start the session again.";
  const MIC_RESTRICTED =
    "Microphone unavailable: This Mac blocks microphone access for Velto, which a profile or Screen Time restriction controls rather than Velto.";
  const SCK_DENIED =
    "Velto isn't allowed to record this Mac's screen, which is how macOS shares another app's sound. Open System Settings > Privacy & Security > Screen & System Audio Recording, switch Velto on, then start the session again.";
  const retryMic = "Couldn't start the microphone. Check it's connected, then click Retry.";
  const retryMeeting = "Couldn't start the meeting audio. Check it's connected, then click Retry.";

  it.each<[string, unknown, bridge.AudioErrorSource | undefined, string]>([
    // rule 1, whatever else the text says
    ["restart during an update install", "Velto is restarting to finish an update.", undefined, "Velto is restarting to finish an update. It's back in a moment."],
    ["restart wins over not found", 'device "X" not found while restarting to finish an update', "meeting", "Velto is restarting to finish an update. It's back in a moment."],
    // rule 2: shown as they are
    ["microphone permission off", MIC_DENIED, undefined, MIC_DENIED],
    ["microphone restricted", MIC_RESTRICTED, undefined, MIC_RESTRICTED],
    [
      "temporary copy hint",
      "Microphone unavailable: no default microphone Velto is running from a temporary copy that macOS makes",
      undefined,
      "Microphone unavailable: no default microphone Velto is running from a temporary copy that macOS makes",
    ],
    // rules 3-5: Windows codes and words
    ["access denied, mic", "0x80070005", undefined, "macOS is blocking the microphone. Turn Velto on in System Settings → Privacy & Security → Microphone, then click Retry."],
    ["access denied, meeting", "Access is denied.", "meeting", "macOS refused access to the meeting audio. Click Retry, or pick “Default output” under Listen to."],
    ["chosen microphone missing", 'Microphone unavailable: device "X" not found', undefined, "Couldn't find that microphone. Check it's plugged in or pick another one, then click Retry."],
    ["no device, meeting", "0x88890004", "meeting", "Couldn't find that audio device. Check it's plugged in or pick another one, then click Retry."],
    ["in use", "Microphone unavailable: device in use", undefined, "Another app is holding the microphone for itself. Close that app (or turn off its exclusive mode), then click Retry."],
    ["exclusive, subject from text", "System audio is held in EXCLUSIVE mode", undefined, "Another app is holding the meeting audio for itself. Close that app (or turn off its exclusive mode), then click Retry."],
    // rule 6
    ["device list failure as the setup prefixes it", "Couldn't list audio devices: Connection refused", undefined, "Couldn't read your audio devices. Click Retry, or restart Velto."],
    ["listing apps", "could not list audio apps", undefined, "Couldn't read your audio devices. Click Retry, or restart Velto."],
    // rules 7-8
    ["app audio not running", "App audio: the chosen app isn't running", undefined, "That app isn't running. Open it, then click Retry, or pick “Default output” under Listen to."],
    ["order matters for rule 7", "isn't running: app audio", undefined, "Couldn't listen to that app. Pick “Default output” under Listen to, or restart the meeting app."],
    ["app audio other", "app audio tap failed", undefined, "Couldn't listen to that app. Pick “Default output” under Listen to, or restart the meeting app."],
    // the native error event when the followed app quits mid-session
    ["followed app quit", "Lost the app audio: that app isn't running any more, so Velto can't hear it.", "meeting", "That app isn't running. Open it, then click Retry, or pick “Default output” under Listen to."],
    // rule 9
    ["screen recording refused, meeting source", SCK_DENIED, "meeting", retryMeeting],
    ["chosen app gone", "That app isn't running any more, so Velto can't hear it. Pick another app, or let Velto listen to all system audio.", "meeting", retryMeeting],
    ["SCK error", "ScreenCaptureKit error -3805: The stream failed", "meeting", retryMeeting],
    ["sound server gone", "Connection terminated", "meeting", retryMeeting],
    ["microphone stream start failure", "Couldn't start audio: Failed to start audio unit: -50", undefined, retryMic],
    ["audio thread exit", "audio thread exited unexpectedly", undefined, retryMic],
    ["stopped before start", "Audio capture was stopped before it started.", undefined, retryMic],
    ["subject from 'interviewer'", "Interviewer stream dropped", undefined, retryMeeting],
    ["subject is a prefix test only", "the system audio stopped", undefined, retryMic],
    ["an Error value", new Error("no default microphone"), undefined, retryMic],
  ])("%s", (_name, error, source, expected) => {
    expect(audioErrorText(error, undefined, source)).toBe(expected);
  });

  it("replaces both spellings of the action wording", () => {
    expect(audioErrorText("weird", "try again")).toBe("Couldn't start the microphone. Check it's connected, then try again.");
    expect(audioErrorText("0x80070005", "try again", "meeting")).toBe(
      "macOS refused access to the meeting audio. Try again, or pick “Default output” under Listen to.",
    );
    expect(audioErrorText("list audio devices failed", "press Test")).toBe(
      "Couldn't read your audio devices. Press Test, or restart Velto.",
    );
  });

  it("writes the raw text to the console", () => {
    audioErrorText("raw failure");
    expect(console.warn).toHaveBeenCalledWith("Audio:", "raw failure");
  });
});

describe("captureStatusText", () => {
  it.each([
    [{ channel: 0, state: "lost", device: "USB Mic" }, "Microphone disconnected (USB Mic) — reconnecting…"],
    [{ channel: 1, state: "lost", device: "System audio" }, "Interviewer audio disconnected (System audio) — reconnecting…"],
    [{ channel: 1, state: "lost", device: "" }, "Interviewer audio disconnected — reconnecting…"],
    [{ channel: 2, state: "lost" }, "Interviewer audio disconnected — reconnecting…"],
    [{ channel: 1, state: "active", device: "System audio" }, null],
  ])("%j", (event, expected) => {
    expect(captureStatusText(event)).toBe(expected);
  });
});

describe("wrappers", () => {
  const request = { sessionId: "sess-1", requestId: "req-1" };
  const region = { x: 10, y: 20.5, width: 300, height: 200 };
  const calls: Array<[string, () => Promise<unknown>]> = [
    ["list_audio_devices", () => bridge.listAudioDevices()],
    ["list_output_devices", () => bridge.listOutputDevices()],
    ["list_audio_apps", () => bridge.listAudioApps()],
    ["app_icon", () => bridge.appIcon(4242)],
    ["start_capture", () => bridge.startCapture({ captureId: 1000001, systemAudio: true, onEvent: () => {} })],
    ["stop_capture", () => bridge.stopCapture(1000001)],
    ["open_region_selector", () => bridge.openRegionSelector()],
    ["capture_screen", () => bridge.captureScreen()],
    ["capture_region", () => bridge.captureRegion({ ...region, extra: 1 } as typeof region)],
    ["capture_scrolling", () => bridge.captureScrolling(region)],
    ["google_sign_in", () => bridge.googleSignIn("https://api.example.com")],
    ["google_sign_in_cancel", () => bridge.googleSignInCancel()],
    ["save_token", () => bridge.saveToken("tok_example")],
    ["load_token", () => bridge.loadToken()],
    ["clear_token", () => bridge.clearToken()],
    ["begin_region_request", () => bridge.beginRegionRequest(request)],
    ["current_region_request", () => bridge.currentRegionRequest()],
    ["check_region_request", () => bridge.checkRegionRequest(request)],
    ["clear_region_request", () => bridge.clearRegionRequest(request)],
    ["check_update", () => bridge.checkUpdate("https://api.example.com")],
    ["download_update", () => bridge.downloadUpdate(() => {})],
    ["install_update", () => bridge.installUpdate()],
    ["reveal_region_selector", () => bridge.revealRegionSelector()],
    ["region_selector_backdrop", () => bridge.regionSelectorBackdrop()],
  ];
  const fallbacks: Record<string, unknown> = { list_output_devices: [], list_audio_apps: [], app_icon: null };

  const normalise = (args: Record<string, unknown>, expected: Record<string, unknown>) =>
    Object.fromEntries(
      Object.entries(args).map(([k, v]) => {
        if (typeof v === "string" && /^__CHANNEL__:\d+$/.test(v)) return [k, expected[k]];
        if (k === "attempt" && typeof v === "string") return [k, expected[k]];
        return [k, v];
      }),
    );

  it("cover every app command of the fixture but the three invoked directly", () => {
    const direct = ["quit_app", "set_window_privacy", "window_privacy_status"];
    expect(new Set([...calls.map(([c]) => c), ...direct])).toEqual(new Set(Object.keys(fixture)));
  });

  it.each(calls)("%s sends exactly the fixture's arguments", async (cmd, call) => {
    await call();
    const sent = shell.wireArgs(cmd);
    expect(sent).toHaveLength(1);
    expect(normalise(sent[0]!, fixture[cmd]!)).toStrictEqual(fixture[cmd]);
    expect(Object.keys(sent[0]!)).toEqual(Object.keys(fixture[cmd]!));
  });

  it.each(calls)("%s on a rejection", async (cmd, call) => {
    shell.reject(cmd, `native failure of ${cmd}`);
    if (cmd in fallbacks) await expect(call()).resolves.toStrictEqual(fallbacks[cmd]);
    else await expect(call()).rejects.toBe(`native failure of ${cmd}`);
  });

  it("resolve with the command's result", async () => {
    shell.answer("list_output_devices", [{ id: "default", name: "All system audio", isDefault: true, isCommunications: false }]);
    shell.answer("app_icon", "data:image/png;base64,AAAA");
    await expect(bridge.listOutputDevices()).resolves.toHaveLength(1);
    await expect(bridge.appIcon(1)).resolves.toBe("data:image/png;base64,AAAA");
  });

  it("startCapture sends the optionals given and treats an empty microphone id as none", async () => {
    await bridge.startCapture({
      captureId: 7,
      micDeviceId: "",
      systemAudio: true,
      systemProcessId: 812,
      systemProcessExe: "org.example.Meet",
      onEvent: () => {},
    });
    await bridge.startCapture({ captureId: 8, micDeviceId: "USB Mic", systemAudio: false, onEvent: () => {} });
    const [a, b] = shell.wireArgs("start_capture");
    expect(a).toMatchObject({ micDeviceId: null, systemProcessId: 812, systemProcessExe: "org.example.Meet", systemDevice: null });
    expect(b).toMatchObject({ captureId: 8, micDeviceId: "USB Mic", systemAudio: false });
  });

  it("revealRegionSelector passes the keyboard flag", async () => {
    await bridge.revealRegionSelector(true);
    expect(shell.wireArgs("reveal_region_selector")).toEqual([{ keyboard: true }]);
  });

  it("googleSignIn makes a fresh version-4 UUID per call", async () => {
    await bridge.googleSignIn("https://a");
    await bridge.googleSignIn("https://a");
    const [a, b] = shell.wireArgs("google_sign_in").map((x) => x.attempt as string);
    const v4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
    expect(a).toMatch(v4);
    expect(b).toMatch(v4);
    expect(a).not.toBe(b);
  });

  it("deliver a channel's messages to the caller in order", async () => {
    const seen: number[] = [];
    const progress: unknown[] = [];
    await bridge.startCapture({ captureId: 1, systemAudio: false, onEvent: (e) => seen.push((e as { rms: number }).rms) });
    await bridge.downloadUpdate((e) => progress.push(e));
    shell.push(
      "start_capture",
      ...Array.from({ length: 1000 }, (_, i) => ({ kind: "frame", channel: 0, pcm: "", rms: i })),
    );
    shell.push("download_update", { kind: "downloading", downloaded: 10, total: null }, { kind: "verifying" });
    expect(seen).toEqual(Array.from({ length: 1000 }, (_, i) => i));
    expect(progress).toEqual([{ kind: "downloading", downloaded: 10, total: null }, { kind: "verifying" }]);
  });

  it("reject with a string when no shell is present", async () => {
    uninstallFakeShell();
    await expect(bridge.loadToken()).rejects.toBeTypeOf("string");
    await expect(bridge.startCapture({ captureId: 1, systemAudio: false, onEvent: () => {} })).rejects.toBeTypeOf("string");
    await expect(bridge.listAudioApps()).resolves.toEqual([]);
  });
});

describe("capture ids and platform", () => {
  it("count up from a random base chosen per load", async () => {
    vi.resetModules();
    vi.spyOn(Math, "random").mockReturnValue(0.123456789);
    const first = await import("./bridge");
    expect([first.nextCaptureId(), first.nextCaptureId(), first.nextCaptureId()]).toEqual([
      123456789001, 123456789002, 123456789003,
    ]);
    vi.resetModules();
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    const reloaded = await import("./bridge");
    expect(reloaded.nextCaptureId()).toBe(500000000001);
  });

  it("stay below 2^53 with the largest base", async () => {
    vi.resetModules();
    vi.spyOn(Math, "random").mockReturnValue(0.9999999999);
    const m = await import("./bridge");
    expect(Number.isSafeInteger(m.nextCaptureId())).toBe(true);
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)", true],
    ["something MAC something", true],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15", false],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", false],
    ["", false],
    [undefined, false],
  ])("IS_MAC for %j is %s", async (ua, expected) => {
    expect(bridge.isMacUserAgent(ua)).toBe(expected);
    vi.resetModules();
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(ua as string);
    const m = await import("./bridge");
    expect(m.IS_MAC).toBe(expected);
  });
});

describe("base64ToBytes", () => {
  it("round-trips a 1,600-byte frame", () => {
    const bytes = Uint8Array.from({ length: 1600 }, (_, i) => (i * 37 + 11) & 0xff);
    const text = Buffer.from(bytes).toString("base64");
    expect(text).toHaveLength(2136);
    expect(base64ToBytes(text)).toEqual(bytes);
  });

  it.each([
    ["", []],
    ["AA==", [0]],
    ["//8=", [255, 255]],
    ["AQID", [1, 2, 3]],
  ])("%j", (text, expected) => {
    expect([...base64ToBytes(text)]).toEqual(expected);
  });
});

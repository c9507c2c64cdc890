// Page-side wrappers of the app commands, shared by the main and selector pages. Each returns the
// invoke promise as it is (rejecting with the native side's one error text) unless noted.
import { createChannel, invoke } from "./native";

// ---- Types of the command results and stream messages ----

export interface AudioDevice {
  id: string;
  name: string;
  isDefault: boolean;
  isCommunications: boolean;
}

export interface AudioApp {
  pid: number;
  exe: string;
  name: string;
  active: boolean;
}

export type AudioEvent =
  | { kind: "frame"; channel: number; pcm: string; rms: number }
  | { kind: "status"; channel: number; state: "active" | "lost"; device: string }
  | { kind: "error"; channel: number; message: string };

export interface CaptureStartResult {
  mic: boolean;
  system: boolean;
  micError: string | null;
  systemError: string | null;
}

export interface CaptureRegion {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface CaptureResult {
  pngBase64: string;
  width: number;
  height: number;
}

export interface ScrollCaptureResult extends CaptureResult {
  screens: number;
  stop: "blocked" | "unchanged" | "end" | "limit" | "mouse" | "lost";
  detail: string;
}

export interface SelectorRequest {
  sessionId: string;
  requestId: string;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  notes: string | null;
  date: string | null;
}

export type DownloadEvent = { kind: "downloading"; downloaded: number; total: number | null } | { kind: "verifying" };

export interface WindowPrivacyEntry {
  label: string;
  requested: boolean;
  mode: "excluded" | "off" | null;
  error: string | null;
}

export interface PrivacyStatus {
  platform: string;
  temporaryCapture: boolean;
  windows: WindowPrivacyEntry[];
}

export interface GoogleSignInResult {
  code: string;
  verifier: string;
}

export interface StartCaptureOptions {
  captureId: number;
  micDeviceId?: string | null;
  systemAudio: boolean;
  systemProcessId?: number | null;
  systemProcessExe?: string | null;
  systemDevice?: string | null;
  onEvent: (event: AudioEvent) => void;
}

// ---- Platform flag, capture ids, event names ----

export function isMacUserAgent(userAgent: string | null | undefined): boolean {
  return /mac/i.test(userAgent ?? "");
}

export const IS_MAC: boolean = isMacUserAgent(typeof navigator === "undefined" ? null : navigator.userAgent);

// A fresh random base per page load keeps ids of a reloaded page apart from the previous load's.
let captureIdValue = Math.floor(Math.random() * 1_000_000_000) * 1000;

export function nextCaptureId(): number {
  captureIdValue += 1;
  return captureIdValue;
}

export const REGION_CAPTURED_EVENT = "region-captured";
export const REGION_SELECTOR_CLOSED_EVENT = "region-selector-closed";
export const REGION_CAPTURE_FAILED_EVENT = "velto:region-capture-failed";

// ---- Wrappers, one per app command ----

export const listAudioDevices = () => invoke<AudioDevice[]>("list_audio_devices");

export const listOutputDevices = () => invoke<AudioDevice[]>("list_output_devices").catch((): AudioDevice[] => []);

export const listAudioApps = () => invoke<AudioApp[]>("list_audio_apps").catch((): AudioApp[] => []);

// `exe` keeps the icon of an unrelated process of this host off a sandboxed application's tile.
export const appIcon = (pid: number, exe?: string) =>
  invoke<string | null>("app_icon", exe ? { pid, exe } : { pid }).catch(() => null);

export function startCapture(options: StartCaptureOptions): Promise<CaptureStartResult> {
  return invoke<CaptureStartResult>("start_capture", {
    captureId: options.captureId,
    // "" is what the store keeps for "System default": the native side must see no device at all.
    micDeviceId: options.micDeviceId ? options.micDeviceId : null,
    systemAudio: options.systemAudio,
    systemProcessId: options.systemProcessId ?? null,
    systemProcessExe: options.systemProcessExe ?? null,
    systemDevice: options.systemDevice ?? null,
    onEvent: createChannel<AudioEvent>(options.onEvent),
  });
}

export const stopCapture = (captureId?: number | null) => invoke<null>("stop_capture", { captureId: captureId ?? null });

export const openRegionSelector = () => invoke<null>("open_region_selector");

export const captureScreen = () => invoke<CaptureResult>("capture_screen");

const rect = (r: CaptureRegion) => ({ x: r.x, y: r.y, width: r.width, height: r.height });

export const captureRegion = (region: CaptureRegion) => invoke<CaptureResult>("capture_region", rect(region));

export const captureScrolling = (region: CaptureRegion) =>
  invoke<ScrollCaptureResult>("capture_scrolling", rect(region));

export const googleSignIn = (apiUrl: string) =>
  invoke<GoogleSignInResult>("google_sign_in", { apiUrl, attempt: crypto.randomUUID() });

export const googleSignInCancel = () => invoke<null>("google_sign_in_cancel");

export const saveToken = (token: string) => invoke<null>("save_token", { token });

export const loadToken = () => invoke<string | null>("load_token");

export const clearToken = () => invoke<null>("clear_token");

const req = (r: SelectorRequest): SelectorRequest => ({ sessionId: r.sessionId, requestId: r.requestId });

export const beginRegionRequest = (request: SelectorRequest) =>
  invoke<null>("begin_region_request", { request: req(request) });

export const currentRegionRequest = () => invoke<SelectorRequest | null>("current_region_request");

export const checkRegionRequest = (request: SelectorRequest) =>
  invoke<null>("check_region_request", { request: req(request) });

export const clearRegionRequest = (request: SelectorRequest) =>
  invoke<null>("clear_region_request", { request: req(request) });

export const checkUpdate = (apiUrl: string) => invoke<UpdateInfo | null>("check_update", { apiUrl });

export const downloadUpdate = (onEvent: (event: DownloadEvent) => void) =>
  invoke<null>("download_update", { onEvent: createChannel<DownloadEvent>(onEvent) });

export const installUpdate = () => invoke<null>("install_update");

export const setWindowPrivacy = (shield: boolean, hideFromTaskbar: boolean) =>
  invoke<PrivacyStatus>("set_window_privacy", { shield, hideFromTaskbar });

export const windowPrivacyStatus = () => invoke<PrivacyStatus>("window_privacy_status");

export const revealRegionSelector = (keyboard = false) => invoke<null>("reveal_region_selector", { keyboard });

// The picture of the screen taken as the selector opened, where its window cannot be see-through; null
// where it can.
export const regionSelectorBackdrop = () => invoke<CaptureResult | null>("region_selector_backdrop");

// ---- Helpers ----

// Standard Base64 with padding to bytes, one byte per decoded character.
export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

type StatusEvent = { channel: number; state: string; device?: string | null };

export function captureStatusText(event: StatusEvent): string | null {
  if (event.state !== "lost") return null;
  const subject = event.channel === 0 ? "Microphone" : "Interviewer audio";
  const device = event.device ? ` (${event.device})` : "";
  return `${subject} disconnected${device} — reconnecting…`;
}

export type AudioErrorSource = "microphone" | "meeting";

type Subject = "the microphone" | "the meeting audio";

const RULES: Array<[RegExp, (subject: Subject, raw: string) => string]> = [
  [/restarting to finish an update/i, () => "Velto is restarting to finish an update. It's back in a moment."],
  [
    /microphone access is off for velto|blocks microphone access for velto|running from a temporary copy|running from the disk image/i,
    (_s, raw) => raw,
  ],
  [
    /0x80070005|access is denied/i,
    (s) =>
      s === "the microphone"
        ? "macOS is blocking the microphone. Turn Velto on in System Settings → Privacy & Security → Microphone, then click Retry."
        : "macOS refused access to the meeting audio. Click Retry, or pick “Default output” under Listen to.",
  ],
  [
    /no device|0x80070490|0x88890004|not found/i,
    (s) =>
      `Couldn't find ${s === "the microphone" ? "that microphone" : "that audio device"}. Check it's plugged in or pick another one, then click Retry.`,
  ],
  [
    /0x8889000a|in use|exclusive/i,
    (s) => `Another app is holding ${s} for itself. Close that app (or turn off its exclusive mode), then click Retry.`,
  ],
  [/list audio (devices|apps)/i, () => "Couldn't read your audio devices. Click Retry, or restart Velto."],
  [
    /app audio[\s\S]*isn't running/i,
    () => "That app isn't running. Open it, then click Retry, or pick “Default output” under Listen to.",
  ],
  [/app audio/i, () => "Couldn't listen to that app. Pick “Default output” under Listen to, or restart the meeting app."],
];

function rawText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

// The user text for a capture or device-list failure. `action` replaces "click Retry" for screens
// whose button has another name.
export function audioErrorText(error: unknown, action = "click Retry", source?: AudioErrorSource): string {
  const raw = rawText(error);
  console.warn("Audio:", raw);
  const subject: Subject =
    source === "meeting" || /^(system audio|app audio|interviewer)/i.test(raw) ? "the meeting audio" : "the microphone";
  const rule = RULES.find(([pattern]) => pattern.test(raw));
  const text = rule ? rule[1](subject, raw) : `Couldn't start ${subject}. Check it's connected, then click Retry.`;
  const capitalised = action.charAt(0).toUpperCase() + action.slice(1);
  return text.split("click Retry").join(action).split("Click Retry").join(capitalised);
}

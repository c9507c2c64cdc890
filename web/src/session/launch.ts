// Launch options: what a live session captures, handed from the setup screen to the live screen,
// stored as the last launch and rebuilt from it when a past session is resumed or a drill starts.
//
// Offers: LaunchOptions, LastLaunch, AudioChoices, cleanLaunch, launchKey, usesInterviewerAudio,
// readAudioChoices, storeLastLaunch, buildResumeLaunch.

import type { AudioApp } from "../native/bridge";
import { SETTING_KEYS, localStore, type LocalStore } from "../prefs/settings";
import { findChosenApp } from "./sources";

/** The arguments of `start_capture` without the capture id and channel. */
export interface LaunchOptions {
  systemAudio: boolean;
  /** Absent means the system's default microphone; never "". */
  micDeviceId?: string;
  systemProcessId?: number;
  systemProcessExe?: string;
  /** "default", "communications" or an output id; the native capture does not read it. */
  systemDevice?: string;
}

export interface LastLaunch extends LaunchOptions {
  sessionId: string;
}

export interface AudioChoices {
  micDeviceId?: string;
  output?: string;
  last?: LastLaunch;
}

const isText = (v: unknown): v is string => typeof v === "string" && v !== "";
const isPid = (v: unknown): v is number => typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= 0xffffffff;

/**
 * The launch options in `value` with every field of the wrong type left out, so a damaged store can
 * never reach `start_capture` with an argument it refuses. An empty microphone id means the default.
 */
export function cleanLaunch(value: unknown): LaunchOptions {
  const o = value && typeof value === "object" ? (value as Record<string, unknown>) : {};
  const out: LaunchOptions = { systemAudio: o.systemAudio === true };
  if (isText(o.micDeviceId)) out.micDeviceId = o.micDeviceId;
  if (isPid(o.systemProcessId)) out.systemProcessId = o.systemProcessId;
  if (isText(o.systemProcessExe)) out.systemProcessExe = o.systemProcessExe;
  if (isText(o.systemDevice)) out.systemDevice = o.systemDevice;
  return out;
}

/** Equal for launch options that capture the same, whatever object holds them. */
export function launchKey(launch: LaunchOptions): string {
  const l = cleanLaunch(launch);
  return JSON.stringify([l.systemAudio, l.micDeviceId, l.systemProcessId, l.systemProcessExe, l.systemDevice]);
}

/** Phone or room, and mock interviews, hear the microphone only. */
export const usesInterviewerAudio = (type: string | null | undefined) => type !== "phone" && type !== "mock";

function getItem(store: LocalStore, key: string): string | null {
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}

export function readAudioChoices(store: LocalStore = localStore): AudioChoices {
  const choices: AudioChoices = {};
  const mic = getItem(store, SETTING_KEYS.micDeviceId);
  if (isText(mic)) choices.micDeviceId = mic;
  const output = getItem(store, SETTING_KEYS.outputSource);
  if (isText(output)) choices.output = output;
  const text = getItem(store, SETTING_KEYS.lastLaunch);
  if (text !== null) {
    try {
      const parsed: unknown = JSON.parse(text);
      const o = parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
      if (o && typeof o.sessionId === "string" && typeof o.systemAudio === "boolean") {
        choices.last = { sessionId: o.sessionId, ...cleanLaunch(o) };
      }
    } catch {
      // unreadable: no last launch
    }
  }
  return choices;
}

/** Written every time a live session starts; `sessionId` comes first. */
export function storeLastLaunch(sessionId: string, launch: LaunchOptions, store: LocalStore = localStore): void {
  try {
    store.setItem(SETTING_KEYS.lastLaunch, JSON.stringify({ sessionId, ...cleanLaunch(launch) }));
  } catch {
    // the next resume falls back to the stored choices
  }
}

/** The launch options of a session that is resumed (or drilled, with an empty application list). */
export function buildResumeLaunch(
  session: { id: string; type?: string | null },
  choices: AudioChoices,
  apps: readonly AudioApp[],
): LaunchOptions {
  const last = choices.last && choices.last.sessionId === session.id ? choices.last : undefined;
  const mic = last ? last.micDeviceId : choices.micDeviceId;
  const withMic = (l: LaunchOptions): LaunchOptions => (mic ? { ...l, micDeviceId: mic } : l);

  if (!usesInterviewerAudio(session.type) || (last && !last.systemAudio)) return withMic({ systemAudio: false });

  if (last?.systemProcessExe) {
    const found = findChosenApp(apps, last.systemProcessId, last.systemProcessExe);
    const pid = found?.pid ?? last.systemProcessId;
    if (pid) {
      return withMic({ systemAudio: true, systemProcessId: pid, systemProcessExe: found?.exe ?? last.systemProcessExe });
    }
  }

  const device =
    last && !last.systemProcessExe
      ? last.systemDevice
      : choices.output?.startsWith("out:")
        ? choices.output.slice(4)
        : undefined;
  return withMic(device ? { systemAudio: true, systemDevice: device } : { systemAudio: true });
}

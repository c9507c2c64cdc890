// What the other side of a call is heard from, as pure functions over the device and application
// lists: the "listen to" source text, finding a chosen application again when its process id changed,
// the check before a session starts, and the names that summaries show.
//
// Offers: MEETING_APPS, BROWSER_APPS, exeName, appKey, isMeetingApp, isBrowserApp, appSourcePid, sourceApp,
// findChosenApp, checkChosenApp, chooseListenApp, micName, sourceName, DEFAULT_OUTPUT_SOURCE.
//
// Source text: "out:default", "out:communications", "out:<output id>", or "app:<pid>". Sandboxed
// applications can declare one process id between them, so the chosen application's `exe` goes
// beside an "app:" source to tell them apart.

import type { AudioApp, AudioDevice } from "../native/bridge";

export const DEFAULT_OUTPUT_SOURCE = "out:default";

// The file names these programs' Linux builds and Debian packages run under, as the sound server
// reports them (the process binary of the playing stream).
export const MEETING_APPS: readonly string[] = [
  "zoom",
  "teams",
  "teams-for-linux",
  "ciscocollabhost",
  "skypeforlinux",
  "slack",
  "discord",
  "discordptb",
  "discordcanary",
];

export const BROWSER_APPS: readonly string[] = [
  "firefox",
  "firefox-esr",
  "firefox-bin",
  "chrome",
  "chromium",
  "chromium-browser",
  "msedge",
  "brave",
  "opera",
  "vivaldi",
  "vivaldi-bin",
];

/** The last segment of an `exe` after "/" or "\", lower-cased: how two applications are compared. */
export function exeName(exe: string | null | undefined): string {
  const text = typeof exe === "string" ? exe : "";
  return text.slice(Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\")) + 1).toLowerCase();
}

/** One tile's key: the pid alone may name several sandboxed applications. */
export const appKey = (app: Pick<AudioApp, "pid" | "exe">) => `${app.pid}:${app.exe}`;

export const isMeetingApp = (app: Pick<AudioApp, "exe">) => MEETING_APPS.includes(exeName(app.exe));
export const isBrowserApp = (app: Pick<AudioApp, "exe">) => BROWSER_APPS.includes(exeName(app.exe));

/** The process id of an "app:<pid>" source, else null. */
export function appSourcePid(source: string): number | null {
  const m = /^app:(\d+)$/.exec(source);
  if (!m) return null;
  const pid = Number(m[1]);
  return Number.isSafeInteger(pid) && pid > 0 ? pid : null;
}

/**
 * The application of an "app:<pid>" source in `list`: with `exe`, the one of that pid and exe name;
 * else the first with that pid.
 */
export function sourceApp(list: readonly AudioApp[], source: string, exe?: string | null): AudioApp | null {
  const pid = appSourcePid(source);
  if (pid === null) return null;
  const withPid = list.filter((a) => a.pid === pid);
  return (exe ? withPid.find((a) => exeName(a.exe) === exeName(exe)) : undefined) ?? withPid[0] ?? null;
}

/**
 * The chosen application in `list`: the one with that pid and the same exe name, else the first
 * playing one with that exe name, else the first with it. Without an exe only the pid can match.
 */
export function findChosenApp(
  list: readonly AudioApp[],
  pid: number | null | undefined,
  exe: string | null | undefined,
): AudioApp | null {
  if (!exe) return list.find((a) => a.pid === pid) ?? null;
  const name = exeName(exe);
  const same = list.filter((a) => exeName(a.exe) === name);
  return same.find((a) => a.pid === pid) ?? same.find((a) => a.active) ?? same[0] ?? null;
}

export type ChosenAppCheck =
  | { status: "gone" }
  | { status: "idle"; app: AudioApp; playing: AudioApp }
  | { status: "ok"; app: AudioApp };

/** Before a start: the chosen application is gone, idle while another one plays, or fine. */
export function checkChosenApp(
  list: readonly AudioApp[],
  pid: number | null | undefined,
  exe: string | null | undefined,
): ChosenAppCheck {
  const app = findChosenApp(list, pid, exe);
  if (!app) return { status: "gone" };
  if (!app.active) {
    const playing = list.find((a) => a.active && a !== app);
    if (playing) return { status: "idle", app, playing };
  }
  return { status: "ok", app };
}

export interface ListenSourceInput {
  /** The new application list. */
  apps: readonly AudioApp[];
  /** The list before it. */
  previous: readonly AudioApp[];
  /** The source now shown. */
  source: string;
  /** The `exe` of the application an "app:" source names. */
  exe?: string | null;
  /** Whether the user picked `source` on this screen. */
  picked: boolean;
  /** The stored "out:" source. */
  storedOutput: string;
}

/** The source after a new application list arrived, and the application in it that it names. */
export function chooseListenApp({ apps, previous, source, exe, picked, storedOutput }: ListenSourceInput): {
  source: string;
  app: AudioApp | null;
} {
  const output = (s: string) => ({ source: s, app: null });
  if (!picked) {
    const meeting = apps.find((a) => a.active && isMeetingApp(a));
    return meeting ? { source: `app:${meeting.pid}`, app: meeting } : output(storedOutput);
  }
  const pid = appSourcePid(source);
  if (pid === null) return output(source.startsWith("out:") ? source : storedOutput);
  const known = sourceApp(previous, source, exe) ?? sourceApp(apps, source, exe);
  const found = known ? findChosenApp(apps, pid, known.exe) : null;
  return found ? { source: `app:${found.pid}`, app: found } : output(storedOutput);
}

/** The microphone's name: the chosen device's, else the default device's, else the first one's. */
export function micName(devices: readonly AudioDevice[], micId: string | null | undefined): string | null {
  const chosen = micId ? devices.find((d) => d.id === micId) : undefined;
  return (chosen ?? devices.find((d) => d.isDefault) ?? devices[0])?.name ?? null;
}

/** What the other side is heard from, in words. */
export function sourceName(
  source: string,
  apps: readonly AudioApp[],
  outputs: readonly AudioDevice[],
  exe?: string | null,
): string {
  if (appSourcePid(source) !== null) return sourceApp(apps, source, exe)?.name ?? "The chosen app";
  if (source === "out:communications") return "Call audio";
  const id = source.startsWith("out:") ? source.slice(4) : "";
  const output = id === "default" || id === "" ? outputs.find((o) => o.isDefault) : outputs.find((o) => o.id === id);
  return output?.name ?? "Default output";
}

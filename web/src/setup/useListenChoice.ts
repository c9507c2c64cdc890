// The state of the setup's "Who should Velto hear?" step: the microphone and the other side's source,
// the device and application lists (refreshed on entry, on focus and on "Refresh"; the microphones
// again every 3 s while none are found), application icons (one request per application), and the
// launch options these choices make. ListenStep draws it; the setup screen reads the rest.
//
// Offers: useListenChoice, ListenChoice, ListenCommands, DEVICE_RETRY_MS.
//
// On this platform system audio is the default output's monitor (or one application), whatever output
// is named: the only output source offered is "out:default", and the step starts from it.

import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import {
  appIcon,
  audioErrorText,
  listAudioApps,
  listAudioDevices,
  listOutputDevices,
  type AudioApp,
  type AudioDevice,
} from "../native/bridge";
import { SETTING_KEYS, localStore, type LocalStore } from "../prefs/settings";
import { cleanLaunch, usesInterviewerAudio, type LaunchOptions } from "../session/launch";
import {
  appKey,
  appSourcePid,
  chooseListenApp,
  DEFAULT_OUTPUT_SOURCE,
  micName,
  sourceApp,
  sourceName,
} from "../session/sources";

export interface ListenCommands {
  listAudioDevices: () => Promise<AudioDevice[]>;
  listAudioApps: () => Promise<AudioApp[]>;
  listOutputDevices: () => Promise<AudioDevice[]>;
  appIcon: (pid: number, exe?: string) => Promise<string | null>;
}

export interface ListenChoiceOptions {
  store?: LocalStore;
  /** The user picked a source (the setup screen clears its start warning). */
  onPick?: () => void;
  commands?: Partial<ListenCommands>;
}

export interface ListenChoice {
  /** The session type can hear the other side at all (not phone, not mock). */
  usesInterviewerAudio: boolean;
  /** The "Hear the interviewer" switch: on at every visit, never stored. */
  hearOther: boolean;
  setHearOther: (on: boolean) => void;
  /** The other side is captured: the type uses it and the switch is on. */
  capturesOther: boolean;
  source: string;
  /** `exe`: the application's, for an "app:" source (several applications can share a pid). */
  pickSource: (source: string, exe?: string) => void;
  /** Sets the source back to the stored output (the chosen app is gone) without marking a pick. */
  resetToStoredOutput: () => void;
  /** "" is the system's default microphone. */
  micId: string;
  pickMic: (id: string) => void;
  devices: AudioDevice[];
  outputs: AudioDevice[];
  apps: AudioApp[];
  /** Icons by `appKey`: a data URL, or null when there is none (the tile shows a letter). */
  icons: Readonly<Record<string, string | null>>;
  /** The microphones have been listed once (with or without success). */
  devicesListed: boolean;
  /** The device-list failure, for the screen's error line; null after a later success. */
  listError: string | null;
  chosenApp: AudioApp | null;
  micName: string | null;
  sourceName: string;
  refresh: () => Promise<void>;
  /** Lists the applications again for the start check; a non-empty list replaces the shown one as is. */
  relistApps: () => Promise<AudioApp[]>;
  launch: () => LaunchOptions;
}

export const DEVICE_RETRY_MS = 3000;

function setItem(store: LocalStore, key: string, value: string): void {
  try {
    store.setItem(key, value);
  } catch {
    // the choice still holds for this visit
  }
}

function storedMic(store: LocalStore): string {
  try {
    return store.getItem(SETTING_KEYS.micDeviceId) ?? "";
  } catch {
    return "";
  }
}

// Each list keeps only the answer of its latest request, so a focus refresh and the start check can
// overlap without an older answer landing last.
function useLatest() {
  const n = useRef(0);
  return () => {
    const mine = ++n.current;
    return () => mine === n.current;
  };
}

export function useListenChoice(type: string, options: ListenChoiceOptions = {}): ListenChoice {
  const store = options.store ?? localStore;
  const commands: ListenCommands = {
    listAudioDevices,
    listAudioApps,
    listOutputDevices,
    appIcon,
    ...options.commands,
  };
  const cmd = useRef(commands);
  cmd.current = commands;
  const onPick = useRef(options.onPick);
  onPick.current = options.onPick;

  const [hearOther, setHearOther] = useState(true);
  const [source, setSource] = useState(DEFAULT_OUTPUT_SOURCE);
  const [micId, setMicId] = useState(() => storedMic(store));
  const [devices, setDevices] = useState<AudioDevice[]>([]);
  const [devicesListed, setDevicesListed] = useState(false);
  const [deviceAttempts, setDeviceAttempts] = useState(0);
  const [outputs, setOutputs] = useState<AudioDevice[]>([]);
  const [apps, setApps] = useState<AudioApp[]>([]);
  const [icons, setIcons] = useState<Record<string, string | null>>({});
  const [listError, setListError] = useState<string | null>(null);

  const alive = useRef(true);
  const appsRef = useRef<AudioApp[]>([]);
  const sourceRef = useRef(source);
  const [sourceExe, setSourceExe] = useState<string | null>(null);
  const sourceExeRef = useRef<string | null>(null);
  const picked = useRef(false);
  const requested = useRef(new Set<string>());
  const latestDevices = useLatest();
  const latestApps = useLatest();
  const latestOutputs = useLatest();

  const changeSource = (next: string, exe: string | null = null) => {
    sourceRef.current = next;
    sourceExeRef.current = exe;
    setSource(next);
    setSourceExe(exe);
  };

  const requestIcons = (list: readonly AudioApp[]) => {
    for (const app of list) {
      const key = appKey(app);
      if (requested.current.has(key)) continue;
      requested.current.add(key);
      cmd.current.appIcon(app.pid, app.exe || undefined).then(
        (url) => alive.current && setIcons((m) => ({ ...m, [key]: typeof url === "string" && url ? url : null })),
        () => alive.current && setIcons((m) => ({ ...m, [key]: null })),
      );
    }
  };

  const showApps = (list: AudioApp[]) => {
    appsRef.current = list;
    setApps(list);
    requestIcons(list);
  };

  const listDevices = async () => {
    const isLatest = latestDevices();
    try {
      const list = await cmd.current.listAudioDevices();
      if (!alive.current || !isLatest()) return;
      setDevices(Array.isArray(list) ? list : []);
      setListError(null);
    } catch (err) {
      if (!alive.current || !isLatest()) return;
      setListError(audioErrorText(`Couldn't list audio devices: ${err}`, "come back to this screen"));
    }
    setDevicesListed(true);
    setDeviceAttempts((n) => n + 1);
  };

  const refresh = useCallback(async () => {
    await listDevices();
    const isLatestApps = latestApps();
    const list = await cmd.current.listAudioApps().catch((): AudioApp[] => []);
    if (alive.current && isLatestApps()) {
      const next = Array.isArray(list) ? list : [];
      const chosen = chooseListenApp({
        apps: next,
        previous: appsRef.current,
        source: sourceRef.current,
        exe: sourceExeRef.current,
        picked: picked.current,
        storedOutput: DEFAULT_OUTPUT_SOURCE,
      });
      changeSource(chosen.source, chosen.app?.exe ?? null);
      showApps(next);
    }
    const isLatestOutputs = latestOutputs();
    const outs = await cmd.current.listOutputDevices().catch((): AudioDevice[] => []);
    if (alive.current && isLatestOutputs()) setOutputs(Array.isArray(outs) ? outs : []);
  }, []);

  const relistApps = useCallback(async () => {
    const isLatestApps = latestApps();
    const list = await cmd.current.listAudioApps().catch((): AudioApp[] => []);
    const next = Array.isArray(list) ? list : [];
    if (alive.current && isLatestApps() && next.length > 0) showApps(next);
    return next;
  }, []);

  useEffect(() => {
    alive.current = true;
    void refresh();
    const onFocus = () => void refresh();
    window.addEventListener("focus", onFocus);
    return () => {
      alive.current = false;
      window.removeEventListener("focus", onFocus);
    };
  }, []);

  // No microphone yet (or the listing failed): look again every few seconds.
  useEffect(() => {
    if (!devicesListed || devices.length > 0) return;
    const timer = setTimeout(() => void listDevices(), DEVICE_RETRY_MS);
    return () => clearTimeout(timer);
  }, [devicesListed, devices.length, deviceAttempts]);

  const pickSource = useCallback((next: string, exe?: string) => {
    picked.current = true;
    changeSource(next, next.startsWith("app:") ? (exe ?? null) : null);
    onPick.current?.();
    if (next.startsWith("out:")) setItem(store, SETTING_KEYS.outputSource, next);
  }, []);

  const resetToStoredOutput = useCallback(() => changeSource(DEFAULT_OUTPUT_SOURCE), []);

  const pickMic = useCallback((id: string) => {
    setMicId(id);
    setItem(store, SETTING_KEYS.micDeviceId, id);
  }, []);

  const uses = usesInterviewerAudio(type);
  const capturesOther = uses && hearOther;
  const pid = appSourcePid(source);
  const chosenApp = sourceApp(apps, source, sourceExe);

  const launch = (): LaunchOptions => {
    const l: Record<string, unknown> = { systemAudio: capturesOther, micDeviceId: micId };
    if (capturesOther && pid !== null) {
      l.systemProcessId = pid;
      l.systemProcessExe = chosenApp?.exe;
    } else if (capturesOther) {
      l.systemDevice = source.slice("out:".length);
    }
    return cleanLaunch(l);
  };

  return {
    usesInterviewerAudio: uses,
    hearOther,
    setHearOther,
    capturesOther,
    source,
    pickSource,
    resetToStoredOutput,
    micId,
    pickMic,
    devices,
    outputs,
    apps,
    icons,
    devicesListed,
    listError,
    chosenApp,
    micName: micName(devices, micId),
    sourceName: sourceName(source, apps, outputs, sourceExe),
    refresh,
    relistApps,
    launch,
  };
}

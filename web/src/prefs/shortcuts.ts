// Global shortcuts: system-wide key combinations that drive Velto while another program has the focus.
//
// What this module offers (the settings screen and the live screen build on it):
// - the model: `GLOBAL_SHORTCUT_ACTIONS` (registration and display order), `DEFAULT_GLOBAL_SHORTCUTS`,
//   `GLOBAL_SHORTCUT_LABELS`; `loadGlobalShortcuts`, `isGlobalShortcutsEnabled`, `saveGlobalShortcuts`
//   (stores, then fires "velto:shortcuts-changed", which re-registers everything);
// - the key editor's helpers: `comboFromKeyEvent`, `formatCombo`, `shortcutWarning`;
// - the outcome: `failedGlobalShortcuts()` (accelerators the last completed registration could not take)
//   and `useFailedGlobalShortcuts()`, which re-renders when a registration run publishes a new set;
// - `pauseGlobalShortcuts()`: unregisters every shortcut until the returned resume is called, so a key
//   recorder in the page can see combinations that are otherwise grabbed system-wide;
// - `useGlobalShortcutRegistration()` (mounted once by `App`) and `useGlobalShortcut(handler)`, which
//   hears each press as an action name ("velto:shortcut").
import { useEffect, useState } from "preact/hooks";
import { useLatest } from "../kit/hooks";
import { globalShortcut, type ShortcutMessage } from "../native/native";
import { settings } from "./settings";

export const SHORTCUT_EVENT = "velto:shortcut";
export const SHORTCUTS_CHANGED_EVENT = "velto:shortcuts-changed";

export const GLOBAL_SHORTCUT_ACTIONS = [
  "toggleWindow",
  "answer",
  "screenshot",
  "prevAnswer",
  "nextAnswer",
  "copyAnswer",
  "togglePause",
  "moreTransparent",
  "lessTransparent",
] as const;

export type GlobalShortcutAction = (typeof GLOBAL_SHORTCUT_ACTIONS)[number];
export type GlobalShortcutMap = Record<GlobalShortcutAction, string>;

export const DEFAULT_GLOBAL_SHORTCUTS: Readonly<GlobalShortcutMap> = {
  toggleWindow: "CommandOrControl+Shift+1",
  answer: "CommandOrControl+Alt+Space",
  screenshot: "CommandOrControl+Shift+2",
  prevAnswer: "CommandOrControl+Alt+PageUp",
  nextAnswer: "CommandOrControl+Alt+PageDown",
  copyAnswer: "CommandOrControl+Shift+3",
  togglePause: "CommandOrControl+Shift+4",
  moreTransparent: "CommandOrControl+Alt+Down",
  lessTransparent: "CommandOrControl+Alt+Up",
};

export const GLOBAL_SHORTCUT_LABELS: Readonly<GlobalShortcutMap> = {
  toggleWindow: "Show / hide Velto",
  answer: "Answer now",
  screenshot: "Screenshot a region",
  prevAnswer: "Previous answer",
  nextAnswer: "Next answer",
  copyAnswer: "Copy the answer",
  togglePause: "Pause / resume listening",
  moreTransparent: "More transparent",
  lessTransparent: "Less transparent",
};

// Defaults of earlier versions, in the order the migration visits them.
const OLD_DEFAULTS: ReadonlyArray<[GlobalShortcutAction, string]> = [
  ["toggleWindow", "CommandOrControl+Shift+O"],
  ["answer", "CommandOrControl+Shift+Enter"],
  ["prevAnswer", "CommandOrControl+Alt+Left"],
  ["nextAnswer", "CommandOrControl+Alt+Right"],
  ["copyAnswer", "CommandOrControl+Shift+Y"],
  ["togglePause", "CommandOrControl+Alt+P"],
];

const isAction = (name: string): name is GlobalShortcutAction =>
  (GLOBAL_SHORTCUT_ACTIONS as readonly string[]).includes(name);

// A stored old default gives way to the current one, unless another action already holds the current
// one (its effective value as the copy stands at that moment).
export function migrateShortcutOverrides(stored: Record<string, string>): Record<string, string> {
  const copy = { ...stored };
  for (const [action, old] of OLD_DEFAULTS) {
    if (copy[action] !== old) continue;
    const target = DEFAULT_GLOBAL_SHORTCUTS[action];
    const taken = GLOBAL_SHORTCUT_ACTIONS.some(
      (other) => other !== action && (copy[other] ?? DEFAULT_GLOBAL_SHORTCUTS[other]) === target,
    );
    if (!taken) delete copy[action];
  }
  return copy;
}

// The defaults overlaid with the stored (migrated) map; the migration is not written back.
export function loadGlobalShortcuts(): GlobalShortcutMap {
  const map: GlobalShortcutMap = { ...DEFAULT_GLOBAL_SHORTCUTS };
  for (const [action, accel] of Object.entries(migrateShortcutOverrides(settings.globalShortcuts.get()))) {
    if (isAction(action)) map[action] = accel;
  }
  return map;
}

export function isGlobalShortcutsEnabled(): boolean {
  return settings.globalShortcutsEnabled.get();
}

export function saveGlobalShortcuts(map: Partial<GlobalShortcutMap>, enabled: boolean): void {
  settings.globalShortcuts.set({ ...map });
  settings.globalShortcutsEnabled.set(enabled);
  window.dispatchEvent(new Event(SHORTCUTS_CHANGED_EVENT));
}

// ---- The key editor ----

type KeyLike = Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

const MODIFIER_KEYS = ["Control", "Meta", "Shift", "Alt", "AltGraph", "OS"];
const ARROWS: Record<string, string> = { ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down" };

function keyName(e: KeyLike): { name: string; types: boolean } | null {
  const arrow = ARROWS[e.key] ?? ARROWS[e.code];
  if (arrow) return { name: arrow, types: false };
  if (e.key === " " || e.code === "Space") return { name: "Space", types: true };
  // The physical key, so the combination does not depend on the layout or on Shift.
  const digit = /^Digit(\d)$/.exec(e.code);
  if (digit) return { name: digit[1]!, types: true };
  const letter = /^Key([A-Z])$/.exec(e.code);
  if (letter) return { name: letter[1]!, types: true };
  if ([...e.key].length === 1) return { name: e.key.toUpperCase(), types: true };
  if (!e.key || e.key === "Unidentified" || e.key === "Dead" || e.key === "Process") return null;
  return { name: e.key, types: false };
}

// The accelerator a key press records, or null while it is not a usable combination: a modifier alone,
// no modifier, or Shift alone with a key that types (grabbing Shift+A would take capital A from every
// program on the desktop).
export function comboFromKeyEvent(e: KeyLike): string | null {
  if (MODIFIER_KEYS.includes(e.key)) return null;
  const mods: string[] = [];
  if (e.ctrlKey || e.metaKey) mods.push("CommandOrControl");
  if (e.altKey) mods.push("Alt");
  if (e.shiftKey) mods.push("Shift");
  if (mods.length === 0) return null;
  const key = keyName(e);
  if (!key) return null;
  if (key.types && mods.length === 1 && mods[0] === "Shift") return null;
  return [...mods, key.name].join("+");
}

const DISPLAY: Record<string, string> = {
  CommandOrControl: "Ctrl",
  Left: "←",
  Right: "→",
  Up: "↑",
  Down: "↓",
  PageUp: "PgUp",
  PageDown: "PgDn",
};

export function formatCombo(accelerator: string): string {
  return accelerator
    .split("+")
    .map((part) => DISPLAY[part] ?? part)
    .join("+");
}

// The warning a settings row shows for an action: a combination shared with another action, else one
// the last registration could not take while shortcuts are on.
export function shortcutWarning(
  action: GlobalShortcutAction,
  map: GlobalShortcutMap,
  enabled: boolean,
  failed: ReadonlySet<string>,
): "Used twice" | "Taken by another app" | null {
  const accel = map[action];
  if (GLOBAL_SHORTCUT_ACTIONS.some((other) => other !== action && map[other] === accel)) return "Used twice";
  if (enabled && failed.has(accel)) return "Taken by another app";
  return null;
}

// ---- Registration ----

interface Run {
  cancelled: boolean;
  registered: string[];
}

let failed: ReadonlySet<string> = new Set();
const failedListeners = new Set<() => void>();
let queue: Promise<void> = Promise.resolve();
let current: Run | null = null;
let installed = 0;
let pauses = 0;

export function failedGlobalShortcuts(): ReadonlySet<string> {
  return failed;
}

function publishFailed(next: ReadonlySet<string>): void {
  failed = next;
  failedListeners.forEach((f) => f());
}

const ignore = () => {};

// Every register and unregister call goes through this one chain, so a new run's unregister-all
// never interleaves with an older run's registrations.
function enqueue(job: () => Promise<void>): Promise<void> {
  queue = queue.then(job).catch((err) => console.error("Global shortcuts:", err));
  return queue;
}

function dispatchPress(action: GlobalShortcutAction) {
  return (message: ShortcutMessage) => {
    if (message?.state === "Pressed") window.dispatchEvent(new CustomEvent(SHORTCUT_EVENT, { detail: action }));
  };
}

async function registrationRun(run: Run): Promise<void> {
  if (run.cancelled) return;
  await globalShortcut.unregisterAll().catch(ignore);
  if (!isGlobalShortcutsEnabled()) {
    if (!run.cancelled) publishFailed(new Set());
    return;
  }
  const map = loadGlobalShortcuts();
  const refused = new Set<string>();
  for (const action of GLOBAL_SHORTCUT_ACTIONS) {
    if (run.cancelled) return;
    const accel = map[action].trim();
    if (!accel) continue;
    try {
      await globalShortcut.register([accel], dispatchPress(action));
      run.registered.push(accel);
    } catch (err) {
      refused.add(accel);
      console.warn(`Global shortcut ${accel} unavailable`, err);
    }
  }
  if (!run.cancelled) publishFailed(refused);
}

// Cancels the run in force and queues the unregistering of what it registered. The list is read when
// the job runs, so registrations that finish after the cancel are undone too.
function retire(): void {
  const run = current;
  current = null;
  if (!run) return;
  run.cancelled = true;
  enqueue(async () => {
    for (const accel of run.registered.splice(0)) await globalShortcut.unregister([accel]).catch(ignore);
  });
}

function reregister(): Promise<void> {
  retire();
  if (installed === 0 || pauses > 0) return queue;
  const run: Run = { cancelled: false, registered: [] };
  current = run;
  return enqueue(() => registrationRun(run));
}

// Unregisters everything until the returned function is called (once; later calls do nothing). Pauses
// nest: registration comes back when the last one ends, with whatever was saved meanwhile.
export function pauseGlobalShortcuts(): () => void {
  pauses += 1;
  if (pauses === 1) {
    retire();
    enqueue(() => globalShortcut.unregisterAll().then(ignore, ignore));
  }
  let resumed = false;
  return () => {
    if (resumed) return;
    resumed = true;
    pauses -= 1;
    if (pauses === 0) void reregister();
  };
}

export function useGlobalShortcutRegistration(): void {
  useEffect(() => {
    installed += 1;
    const onChange = () => void reregister();
    window.addEventListener(SHORTCUTS_CHANGED_EVENT, onChange);
    void reregister();
    return () => {
      window.removeEventListener(SHORTCUTS_CHANGED_EVENT, onChange);
      installed -= 1;
      if (installed === 0) retire();
    };
  }, []);
}

// The latest handler hears each press while the caller is mounted.
export function useGlobalShortcut(handler: (action: GlobalShortcutAction) => void): void {
  const latest = useLatest(handler);
  useEffect(() => {
    const onPress = (e: Event) => {
      const action = (e as CustomEvent<unknown>).detail;
      if (typeof action === "string" && isAction(action)) latest.current(action);
    };
    window.addEventListener(SHORTCUT_EVENT, onPress);
    return () => window.removeEventListener(SHORTCUT_EVENT, onPress);
  }, []);
}

export function useFailedGlobalShortcuts(): ReadonlySet<string> {
  const [set, setSet] = useState(failed);
  useEffect(() => {
    const update = () => setSet(failed);
    failedListeners.add(update);
    update();
    return () => void failedListeners.delete(update);
  }, []);
  return set;
}


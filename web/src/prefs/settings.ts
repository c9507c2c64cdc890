// The one settings store of the web UI: the webview's local storage behind a wrapper that never
// throws. A write the storage refuses is kept in memory for the life of the page.

export interface LocalStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
  keys(): string[];
}

type StorageLike = Pick<Storage, "getItem" | "setItem" | "removeItem" | "key" | "length">;

export function createLocalStore(getStorage: () => StorageLike | null | undefined): LocalStore {
  // Only failed writes land here; reads and successful writes never fill it.
  const memory = new Map<string, string>();

  const storage = (): StorageLike | null => {
    try {
      return getStorage() ?? null;
    } catch {
      return null;
    }
  };

  return {
    getItem(key) {
      if (memory.has(key)) return memory.get(key)!;
      try {
        return storage()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      const s = storage();
      if (s) {
        try {
          s.setItem(key, value);
          memory.delete(key);
          return;
        } catch {
          // quota, private mode: fall through to memory
        }
      }
      memory.set(key, value);
    },
    removeItem(key) {
      memory.delete(key);
      try {
        storage()?.removeItem(key);
      } catch {
        // ignored
      }
    },
    keys() {
      const all = new Set(memory.keys());
      try {
        const s = storage();
        if (s) {
          for (let i = 0; i < s.length; i++) {
            const k = s.key(i);
            if (k !== null) all.add(k);
          }
        }
      } catch {
        // ignored
      }
      return [...all];
    },
  };
}

export const localStore: LocalStore = createLocalStore(() =>
  typeof window === "undefined" ? null : window.localStorage,
);

// ---- Typed accessors, one per key ----

export interface Setting<T> {
  readonly key: string;
  get(): T;
  set(value: T): void;
  remove(): void;
}

function textSetting<T extends string>(
  store: LocalStore,
  key: string,
  values: readonly T[] | null,
  fallback: T,
): Setting<T> {
  return {
    key,
    get: () => {
      const v = store.getItem(key);
      if (v === null) return fallback;
      return values === null || (values as readonly string[]).includes(v) ? (v as T) : fallback;
    },
    set: (value) => store.setItem(key, value),
    remove: () => store.removeItem(key),
  };
}

function optionalText(store: LocalStore, key: string): Setting<string | null> {
  return {
    key,
    get: () => store.getItem(key),
    set: (value) => (value === null ? store.removeItem(key) : store.setItem(key, value)),
    remove: () => store.removeItem(key),
  };
}

// A flag compares with the one value its key names: a default-on flag is off only for `off`, a
// default-off flag is on only for `on`.
function flagSetting(store: LocalStore, key: string, on: string, off: string, defaultOn: boolean): Setting<boolean> {
  return {
    key,
    get: () => {
      const v = store.getItem(key);
      return defaultOn ? v !== off : v === on;
    },
    set: (value) => store.setItem(key, value ? on : off),
    remove: () => store.removeItem(key),
  };
}

function jsonSetting<T>(store: LocalStore, key: string, read: (parsed: unknown) => T, fallback: () => T): Setting<T> {
  return {
    key,
    get: () => {
      const v = store.getItem(key);
      if (v === null) return fallback();
      try {
        return read(JSON.parse(v));
      } catch {
        return fallback();
      }
    },
    set: (value) => store.setItem(key, JSON.stringify(value)),
    remove: () => store.removeItem(key),
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function objectOf(v: unknown): Record<string, unknown> {
  if (!isObject(v)) throw new Error("not an object");
  return v;
}

const oneOf = <T extends string>(v: unknown, values: readonly T[], fallback: T): T =>
  typeof v === "string" && (values as readonly string[]).includes(v) ? (v as T) : fallback;

const inRange = (v: unknown, min: number, max: number, fallback: number) =>
  typeof v === "number" && v >= min && v <= max ? v : fallback;

export interface WindowPrivacyPrefs {
  shield: boolean;
  hideFromTaskbar: boolean;
  chosen: boolean;
}

export interface AnswerShape {
  length: "auto" | "short" | "standard" | "detailed";
  style: "natural" | "concise" | "story";
  autoAnswer: boolean;
}

export interface TeleprompterPrefs {
  fontSize: number;
  width: number;
  speed: number;
}

export const SETTING_KEYS = {
  theme: "velto.theme",
  design: "velto.design",
  glass: "velto.glass",
  alwaysOnTop: "velto.desktop.alwaysOnTop",
  closeAction: "velto.closeAction",
  windowPrivacy: "velto.windowPrivacy",
  globalShortcuts: "velto.globalShortcuts",
  globalShortcutsEnabled: "velto.globalShortcutsEnabled",
  apiUrl: "velto.apiUrl",
  onboarded: "velto.desktop.onboarded",
  promoSeen: "velto.desktop.promo.seen",
  promoHidden: "velto.desktop.promo.hidden",
  lastLaunch: "velto.lastLaunch",
  micDeviceId: "velto.micDeviceId",
  outputSource: "velto.outputSource",
  workspaceId: "velto.workspaceId",
  callConsentNote: "velto.desktop.callConsentNote",
  responseTiming: "velto.responseTiming",
  thinking: "velto.thinking",
  codingLanguage: "velto.codingLanguage",
  experience: "velto.experience",
  answerShape: "velto.answerShape",
  liveLanguage: "velto.liveLanguage",
  answerLanguage: "velto.answerLanguage",
  panelMode: "velto.desktop.panelMode",
  sidePanel: "velto.sidePanel",
  hotkeys: "velto.hotkeys",
  liveSettingsOpen: "velto.liveSettingsOpen",
  teleprompter: "velto.teleprompter",
  readAloudRate: "velto.readAloud.rate",
  readAloudVoice: "velto.readAloud.voice",
  interviewerVoice: "velto.interviewerVoice",
  interviewerPace: "velto.interviewerPace",
  interviewerMuted: "velto.interviewerMuted",
  adaptiveNext: "velto.adaptiveNext",
  turnCue: "velto.turnCue",
  codeWrap: "velto.codeWrap",
  videoTranscript: "velto.videoTranscript",
  scrollCapture: "velto.scrollCapture",
} as const;

// Accessors for every key. `velto.design` and `velto.glass` have their own readers in appearance.ts,
// and `velto.liveSettingsOpen` depends on the window width: those stay raw here.
export function createSettings(store: LocalStore) {
  const K = SETTING_KEYS;
  return {
    theme: textSetting(store, K.theme, ["light", "dark", "system"] as const, "light"),
    design: optionalText(store, K.design),
    glass: optionalText(store, K.glass),
    alwaysOnTop: flagSetting(store, K.alwaysOnTop, "true", "false", true),
    closeAction: textSetting(store, K.closeAction, ["ask", "tray", "quit"] as const, "ask"),
    windowPrivacy: jsonSetting<WindowPrivacyPrefs>(
      store,
      K.windowPrivacy,
      (v) => {
        const o = objectOf(v);
        return { shield: o.shield === true, hideFromTaskbar: o.hideFromTaskbar === true, chosen: o.chosen === true };
      },
      () => ({ shield: false, hideFromTaskbar: false, chosen: false }),
    ),
    globalShortcuts: jsonSetting<Record<string, string>>(
      store,
      K.globalShortcuts,
      (v) => Object.fromEntries(Object.entries(objectOf(v)).filter((e): e is [string, string] => typeof e[1] === "string")),
      () => ({}),
    ),
    globalShortcutsEnabled: flagSetting(store, K.globalShortcutsEnabled, "true", "false", true),
    apiUrl: optionalText(store, K.apiUrl),
    onboarded: optionalText(store, K.onboarded),
    promoSeen: {
      key: K.promoSeen,
      get: () => {
        const n = Number.parseInt(store.getItem(K.promoSeen) ?? "", 10);
        return Number.isFinite(n) && n >= 0 ? n : 0;
      },
      set: (value: number) => store.setItem(K.promoSeen, String(value)),
      remove: () => store.removeItem(K.promoSeen),
    } satisfies Setting<number>,
    promoHidden: jsonSetting<string[]>(
      store,
      K.promoHidden,
      (v) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []),
      () => [],
    ),
    lastLaunch: jsonSetting<Record<string, unknown> | null>(store, K.lastLaunch, (v) => objectOf(v), () => null),
    micDeviceId: textSetting<string>(store, K.micDeviceId, null, ""),
    outputSource: {
      key: K.outputSource,
      get: () => {
        const v = store.getItem(K.outputSource);
        return v !== null && v.startsWith("out:") ? v : "out:default";
      },
      set: (value: string) => store.setItem(K.outputSource, value),
      remove: () => store.removeItem(K.outputSource),
    } satisfies Setting<string>,
    workspaceId: optionalText(store, K.workspaceId),
    callConsentNote: optionalText(store, K.callConsentNote),
    responseTiming: textSetting(store, K.responseTiming, ["quick", "balanced", "patient"] as const, "balanced"),
    thinking: textSetting(store, K.thinking, ["off", "low", "high", "max"] as const, "off"),
    codingLanguage: optionalText(store, K.codingLanguage),
    experience: textSetting(store, K.experience, ["auto", "fresher", "junior", "mid", "senior"] as const, "auto"),
    answerShape: jsonSetting<AnswerShape>(
      store,
      K.answerShape,
      (v) => {
        const o = objectOf(v);
        return {
          length: oneOf(o.length, ["auto", "short", "standard", "detailed"] as const, "auto"),
          style: oneOf(o.style, ["natural", "concise", "story"] as const, "natural"),
          autoAnswer: typeof o.autoAnswer === "boolean" ? o.autoAnswer : true,
        };
      },
      () => ({ length: "auto", style: "natural", autoAnswer: true }),
    ),
    liveLanguage: textSetting<string>(store, K.liveLanguage, null, "en"),
    answerLanguage: textSetting<string>(store, K.answerLanguage, null, ""),
    panelMode: textSetting(store, K.panelMode, ["compact", "expanded"] as const, "compact"),
    sidePanel: flagSetting(store, K.sidePanel, "open", "closed", true),
    hotkeys: jsonSetting<Record<string, unknown>>(store, K.hotkeys, (v) => objectOf(v), () => ({})),
    liveSettingsOpen: optionalText(store, K.liveSettingsOpen),
    teleprompter: jsonSetting<TeleprompterPrefs>(
      store,
      K.teleprompter,
      (v) => {
        const o = objectOf(v);
        // A value out of its range would draw huge text or scroll by NaN: it falls back on its own.
        return { fontSize: inRange(o.fontSize, 18, 48, 28), width: inRange(o.width, 40, 100, 70), speed: inRange(o.speed, 5, 80, 20) };
      },
      () => ({ fontSize: 28, width: 70, speed: 20 }),
    ),
    readAloudRate: {
      key: K.readAloudRate,
      get: () => {
        const n = Number(store.getItem(K.readAloudRate));
        return [0.75, 1, 1.25, 1.5].includes(n) ? n : 1;
      },
      set: (value: number) => store.setItem(K.readAloudRate, String(value)),
      remove: () => store.removeItem(K.readAloudRate),
    } satisfies Setting<number>,
    readAloudVoice: optionalText(store, K.readAloudVoice),
    interviewerVoice: optionalText(store, K.interviewerVoice),
    interviewerPace: textSetting(store, K.interviewerPace, ["slower", "normal", "brisk"] as const, "normal"),
    interviewerMuted: flagSetting(store, K.interviewerMuted, "1", "0", false),
    adaptiveNext: flagSetting(store, K.adaptiveNext, "on", "off", true),
    turnCue: flagSetting(store, K.turnCue, "on", "off", false),
    codeWrap: flagSetting(store, K.codeWrap, "on", "off", false),
    videoTranscript: flagSetting(store, K.videoTranscript, "open", "closed", true),
    scrollCapture: flagSetting(store, K.scrollCapture, "1", "0", false),
  };
}

export type Settings = ReturnType<typeof createSettings>;

export const settings: Settings = createSettings(localStore);

// Window privacy in the web UI: the user's choice (keep the windows out of screen captures, hide from
// the taskbar), sent to the native side at start and on every change, and what the system confirms.
//
// What this module offers (home, the live screen and the settings screen build on it):
// - the store: `applyWindowPrivacyOnce` (start-up), `applyWindowPrivacy`, `chooseWindowPrivacy(patch)`
//   (stores the choice and applies it), `reapplyWindowPrivacy`, `refreshPrivacyStatus`,
//   `getWindowPrivacy()`;
// - `useWindowPrivacy()`: the choice, the change function and the whole store, re-rendered on every
//   change; while any component uses it the status is polled (every 5 s and on focus, while visible);
// - `privacyStatusText(store)`: the one status sentence with its tone;
// - the views `WindowPrivacyPanel` (settings), `PrivacyChoiceCard` (home), `PrivacyStatusLine` (live).
//
// Applies are chained so they reach the native side in order, and a result (or a poll) that an apply
// started after has superseded is dropped: the status shown always belongs to the latest choice.
import { useEffect, useState } from "preact/hooks";
import { Button } from "../kit/Button";
import { SectionHeader } from "../kit/display";
import { errorText } from "../kit/format";
import { setWindowPrivacy, windowPrivacyStatus, type PrivacyStatus } from "../native/bridge";
import { settings, type WindowPrivacyPrefs } from "./settings";
import "./privacy.css";

export type { WindowPrivacyPrefs };

export interface WindowPrivacyStore {
  prefs: WindowPrivacyPrefs;
  status: PrivacyStatus | null;
  busy: boolean;
  error: string | null;
}

export const PRIVACY_POLL_MS = 5000;

let store: WindowPrivacyStore = { prefs: settings.windowPrivacy.get(), status: null, busy: false, error: null };
let sequence = 0;
let chain: Promise<void> = Promise.resolve();
let polling = false;
let appliedOnce = false;
const listeners = new Set<() => void>();

function update(patch: Partial<WindowPrivacyStore>): void {
  store = { ...store, ...patch };
  listeners.forEach((f) => f());
}

export function getWindowPrivacy(): WindowPrivacyStore {
  return store;
}

export function applyWindowPrivacy(choice: WindowPrivacyPrefs): Promise<void> {
  const mine = ++sequence;
  update({ prefs: choice, busy: true, status: null, error: null });
  const done = chain
    .then(() => setWindowPrivacy(choice.shield, choice.hideFromTaskbar))
    .then(
      (status) => {
        if (mine === sequence) update({ status, busy: false });
      },
      (err) => {
        if (mine === sequence) update({ busy: false, status: null, error: errorText(err) });
      },
    );
  chain = done;
  return done;
}

// The stored choice, once per page: the native flags start off at every launch.
export function applyWindowPrivacyOnce(): void {
  if (appliedOnce) return;
  appliedOnce = true;
  void applyWindowPrivacy(settings.windowPrivacy.get());
}

export function chooseWindowPrivacy(patch: Partial<Omit<WindowPrivacyPrefs, "chosen">>): Promise<void> {
  const next: WindowPrivacyPrefs = { ...store.prefs, ...patch, chosen: true };
  settings.windowPrivacy.set(next);
  return applyWindowPrivacy(next);
}

export function reapplyWindowPrivacy(): Promise<void> {
  return applyWindowPrivacy(store.prefs);
}

export async function refreshPrivacyStatus(): Promise<void> {
  if (store.busy || polling) return;
  polling = true;
  const at = sequence;
  try {
    const status = await windowPrivacyStatus();
    if (at === sequence) update({ status, error: null });
  } catch (err) {
    if (at === sequence) update({ status: null, error: errorText(err) });
  } finally {
    polling = false;
  }
}

// One poller for all the components that show the state.
let users = 0;
let stopPolling: (() => void) | null = null;

function startPolling(): () => void {
  const poll = () => {
    if (document.visibilityState === "visible") void refreshPrivacyStatus();
  };
  const timer = setInterval(poll, PRIVACY_POLL_MS);
  window.addEventListener("focus", poll);
  return () => {
    clearInterval(timer);
    window.removeEventListener("focus", poll);
  };
}

// A mounted component that shows the privacy state: `heard` runs on every change of the store (and
// once at mount), and the status is polled while at least one is mounted.
function usePrivacyUser(heard: () => void): void {
  useEffect(() => {
    listeners.add(heard);
    applyWindowPrivacyOnce();
    if (users++ === 0) stopPolling = startPolling();
    heard();
    return () => {
      listeners.delete(heard);
      if (--users === 0) {
        stopPolling?.();
        stopPolling = null;
      }
    };
  }, []);
}

export function useWindowPrivacy(): {
  prefs: WindowPrivacyPrefs;
  choose: typeof chooseWindowPrivacy;
  store: WindowPrivacyStore;
} {
  const [, setTick] = useState(0);
  usePrivacyUser(() => setTick((n) => n + 1));
  return { prefs: store.prefs, choose: chooseWindowPrivacy, store };
}

const privacyLineShown = () => store.prefs.shield || !!store.error;

/**
 * Whether a screen shows the privacy line (the shield is on, or the last apply or poll failed). Its
 * caller re-renders only when that changes, not at every poll; the line itself follows the store.
 */
export function usePrivacyLineShown(): boolean {
  const [shown, setShown] = useState(privacyLineShown);
  usePrivacyUser(() => setShown(privacyLineShown()));
  return shown;
}

// ---- The status sentence ----

export type PrivacyTone = "neutral" | "warning" | "success";

const PLATFORM_NAMES: Record<string, string> = { macos: "macOS", windows: "Windows" };

export const PRIVACY_TEXTS = {
  applying: "Applying window privacy…",
  failed: "Privacy settings could not be applied. Capture protection is not confirmed.",
  unchecked: "Capture protection has not been checked.",
  unverifiable: "Capture exclusion cannot be verified on this platform. The sharing tool may still show Velto.",
} as const;

// The first rule that matches wins.
export function privacyStatusText(s: WindowPrivacyStore): { tone: PrivacyTone; text: string } {
  if (s.busy) return { tone: "neutral", text: PRIVACY_TEXTS.applying };
  if (s.error) return { tone: "warning", text: PRIVACY_TEXTS.failed };
  if (!s.status) return { tone: "warning", text: PRIVACY_TEXTS.unchecked };
  const platform = PLATFORM_NAMES[s.status.platform];
  if (!platform) return { tone: "warning", text: PRIVACY_TEXTS.unverifiable };
  const windows = Array.isArray(s.status.windows) ? s.status.windows : [];
  const main = windows.find((w) => w.label === "main");
  const unconfirmed = windows.some(
    (w) =>
      w.error ||
      w.mode === null ||
      (w.mode as string) === "unsupported" ||
      w.mode !== (w.requested ? "excluded" : "off"),
  );
  if (!main || unconfirmed) {
    return { tone: "warning", text: `${platform} has not confirmed the requested capture protection for every Velto window.` };
  }
  if (main.requested && !s.prefs.shield && s.status.temporaryCapture) {
    return {
      tone: "neutral",
      text: `${platform} reports temporary capture exclusion while Velto captures. Your saved shield choice resumes afterward.`,
    };
  }
  if (main.requested === s.prefs.shield) {
    return s.prefs.shield
      ? { tone: "success", text: `${platform} reports capture exclusion enabled. This does not verify your meeting’s shared view.` }
      : { tone: "neutral", text: "Privacy shield is off. Velto’s main window can appear in screen shares." };
  }
  return { tone: "warning", text: "Capture protection differs from your saved choice. Retry applying it." };
}

export function shieldDescription(status: PrivacyStatus | null): string {
  return status?.platform === "macos"
    ? "Asks macOS to leave Velto’s windows out of screen shares and recordings. Some capture tools don't honour it, and it doesn't hide Velto from Activity Monitor, other programs or anyone who can see your screen."
    : "Requests that the operating system exclude Velto’s windows from supported screenshots and screen recordings. Some capture tools don't honour it, and it doesn't hide Velto from anyone who can see your screen.";
}

const canVerify = (status: PrivacyStatus | null) => !status || status.platform in PLATFORM_NAMES;

// ---- Views ----

function StatusText({ s }: { s: WindowPrivacyStore }) {
  const { tone, text } = privacyStatusText(s);
  return <p class={`privacy-status-text is-${tone}`}>{text}</p>;
}

export function PrivacyStatusBox({ s }: { s: WindowPrivacyStore }) {
  return (
    <div class="privacy-status" role="status">
      <StatusText s={s} />
      {s.error && <p class="privacy-status-error">{s.error}</p>}
      <p class="privacy-status-note">
        Share only the intended application window, and check the recipient’s view before relying on exclusion. Cursor
        movements and scrolling can still be visible.
      </p>
      <Button variant="secondary" size="sm" disabled={s.busy} onClick={() => void reapplyWindowPrivacy()}>
        Reapply and check privacy
      </Button>
    </div>
  );
}

function Check({
  label,
  description,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  description: string;
  checked: boolean;
  disabled: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label class="privacy-check">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.currentTarget.checked)} />
      <span>
        <span class="privacy-check-label">{label}</span>
        <span class="privacy-check-description">{description}</span>
      </span>
    </label>
  );
}

export function WindowPrivacyPanel() {
  const { prefs, choose, store: s } = useWindowPrivacy();
  const mac = s.status?.platform === "macos";
  return (
    <section class="privacy-panel" aria-labelledby="privacy-panel-title">
      <SectionHeader
        title={<span id="privacy-panel-title">Window privacy</span>}
        line="Your choice, on this computer. The status below reports what the operating system confirms."
      />
      <Check
        label="Privacy shield"
        description={shieldDescription(s.status)}
        checked={prefs.shield}
        disabled={s.busy}
        onChange={(shield) => void choose({ shield })}
      />
      <Check
        label={mac ? "Hide the Dock icon" : "Hide from the taskbar"}
        description={
          mac
            ? "Velto stays in the menu bar instead, and loses its menu bar menus while hidden. Off: it keeps its Dock icon like any app."
            : "Velto stays in the system tray instead. Off: it shows in the taskbar like any app."
        }
        checked={prefs.hideFromTaskbar}
        disabled={s.busy}
        onChange={(hideFromTaskbar) => void choose({ hideFromTaskbar })}
      />
      <PrivacyStatusBox s={s} />
    </section>
  );
}

export function PrivacyChoiceCard() {
  const { prefs, choose, store: s } = useWindowPrivacy();
  if (prefs.chosen) return s.error ? <PrivacyStatusBox s={s} /> : null;
  return (
    <section class="velto-card privacy-choice" aria-labelledby="privacy-choice-title">
      <h2 id="privacy-choice-title" class="privacy-choice-title">
        Keep Velto's window out of screenshots and recordings?
      </h2>
      <p class="privacy-choice-line">{shieldDescription(s.status)} You can change this any time in Settings.</p>
      {/* Where the system cannot confirm exclusion, say so before the user relies on it. */}
      {!canVerify(s.status) && <p class="privacy-status-text is-warning">{PRIVACY_TEXTS.unverifiable}</p>}
      <div class="privacy-choice-actions">
        <Button disabled={s.busy} onClick={() => void choose({ shield: true })}>
          Turn on the privacy shield
        </Button>
        <Button variant="secondary" disabled={s.busy} onClick={() => void choose({ shield: false })}>
          Leave it off
        </Button>
      </div>
    </section>
  );
}

export function PrivacyStatusLine() {
  const { prefs, store: s } = useWindowPrivacy();
  if (!prefs.shield && !s.error) return null;
  const { tone, text } = privacyStatusText(s);
  return (
    <p class={`privacy-status-line is-${tone}`} role="status">
      {text}
    </p>
  );
}

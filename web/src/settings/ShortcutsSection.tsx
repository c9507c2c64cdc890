// The global shortcuts: the on/off switch and one row per action with its combination, a recorder for
// a new one, a warning when it clashes, and a way back to the default.
import { useEffect, useRef, useState } from "preact/hooks";
import { SectionHeader } from "../kit/display";
import { SpotIllustration } from "../kit/illustrations";
import {
  comboFromKeyEvent,
  DEFAULT_GLOBAL_SHORTCUTS,
  failedGlobalShortcuts,
  formatCombo,
  GLOBAL_SHORTCUT_ACTIONS,
  GLOBAL_SHORTCUT_LABELS,
  isGlobalShortcutsEnabled,
  loadGlobalShortcuts,
  pauseGlobalShortcuts,
  saveGlobalShortcuts,
  shortcutWarning,
  useFailedGlobalShortcuts,
  type GlobalShortcutAction,
  type GlobalShortcutMap,
} from "../prefs/shortcuts";

// When the registration run after a change has usually published what the system refused.
export const FAILED_READ_MS = 600;

export function ShortcutsSection() {
  const [map, setMap] = useState<GlobalShortcutMap>(loadGlobalShortcuts);
  const [enabled, setEnabled] = useState(isGlobalShortcutsEnabled);
  const [capturing, setCapturing] = useState<GlobalShortcutAction | null>(null);
  // Each published set re-renders; the read after each change below covers a run that published
  // before this screen subscribed.
  useFailedGlobalShortcuts();
  const [, reread] = useState(0);
  const failed = failedGlobalShortcuts();

  const resume = useRef<(() => void) | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(
    () => () => {
      clearTimeout(timer.current);
      resume.current?.();
    },
    [],
  );

  const save = (nextMap: GlobalShortcutMap, nextEnabled: boolean) => {
    setMap(nextMap);
    setEnabled(nextEnabled);
    saveGlobalShortcuts(nextMap, nextEnabled);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => reread((n) => n + 1), FAILED_READ_MS);
  };

  // While a combination is recorded the system-wide grabs are released, or the very press the user
  // makes (a default such as Ctrl+Shift+2 among them) would fire its action instead of reaching here.
  const startCapture = (action: GlobalShortcutAction) => {
    if (!resume.current) resume.current = pauseGlobalShortcuts();
    setCapturing(action);
  };
  const endCapture = () => {
    setCapturing(null);
    resume.current?.();
    resume.current = null;
  };

  const onCaptureKey = (action: GlobalShortcutAction, e: KeyboardEvent) => {
    if (capturing !== action) return;
    // Swallowed, so the page's own keys (Ctrl+2 goes to Documents) stay out of it.
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Escape") {
      endCapture();
      return;
    }
    const combo = comboFromKeyEvent(e);
    if (!combo) return;
    save({ ...map, [action]: combo }, enabled);
    endCapture();
  };

  return (
    <>
      <SectionHeader
        art={<SpotIllustration kind="keyboard" />}
        title="Global shortcuts"
        line="Work even while Zoom, Teams or your browser is focused."
        actions={
          <label class="settings-check">
            <input type="checkbox" checked={enabled} onChange={(e) => save(map, e.currentTarget.checked)} />
            On
          </label>
        }
      />
      <ul class={["settings-shortcuts", !enabled && "is-off"].filter(Boolean).join(" ")}>
        {GLOBAL_SHORTCUT_ACTIONS.map((action) => {
          const warning = shortcutWarning(action, map, enabled, failed);
          const recording = capturing === action;
          const label = GLOBAL_SHORTCUT_LABELS[action];
          return (
            <li key={action} data-action={action}>
              <span class="settings-shortcut-label">{label}</span>
              {warning && <span class="settings-shortcut-warning">{warning}</span>}
              {map[action] !== DEFAULT_GLOBAL_SHORTCUTS[action] && (
                <button
                  type="button"
                  class="settings-shortcut-reset"
                  aria-label={`Reset ${label}`}
                  onClick={() => save({ ...map, [action]: DEFAULT_GLOBAL_SHORTCUTS[action] }, enabled)}
                >
                  Reset
                </button>
              )}
              <button
                type="button"
                class={["settings-shortcut-key", recording && "is-recording"].filter(Boolean).join(" ")}
                disabled={!enabled}
                title="Click, then press the new combination (Esc to cancel)"
                aria-label={`${label}: ${recording ? "press keys" : formatCombo(map[action])}`}
                onClick={(e) => {
                  if (recording) return endCapture();
                  // WebKit does not focus a clicked button by itself, and the keys go to the focus.
                  e.currentTarget.focus();
                  startCapture(action);
                }}
                onKeyDown={(e) => onCaptureKey(action, e)}
                onBlur={() => recording && endCapture()}
              >
                {recording ? "Press keys…" : formatCombo(map[action])}
              </button>
            </li>
          );
        })}
      </ul>
    </>
  );
}

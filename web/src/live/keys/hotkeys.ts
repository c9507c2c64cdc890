// Keys inside the live window: the key map (defaults, with `velto.hotkeys` merged over them), the platform's
// command modifier, matching a key press, the hook that runs the actions, and the display of a binding.
import { useEffect } from "preact/hooks";
import { useLatest } from "../../kit/hooks";
import { focusTrapActive } from "../../kit/focusTrap";
import { settings } from "../../prefs/settings";

export type HotkeyAction = "answer" | "screenshot" | "toggleListening" | "focusChat" | "clear" | "prevAnswer" | "nextAnswer";
export type KeyMap = Record<string, string>;

export const DEFAULT_HOTKEYS: Readonly<Record<HotkeyAction, string>> = {
  answer: "Mod+Enter",
  screenshot: "Mod+Shift+S",
  toggleListening: "Mod+L",
  focusChat: "Mod+K",
  clear: "Mod+Shift+C",
  prevAnswer: "Alt+ArrowLeft",
  nextAnswer: "Alt+ArrowRight",
};

/** The stored map merged over the defaults; values that are not text are ignored. */
export function readHotkeys(stored: Record<string, unknown> = settings.hotkeys.get()): KeyMap {
  const map: KeyMap = { ...DEFAULT_HOTKEYS };
  for (const [action, binding] of Object.entries(stored)) if (typeof binding === "string") map[action] = binding;
  return map;
}

/** Command on Apple platforms, Control elsewhere; read from the platform text, or the user agent without one. */
export function isMacPlatform(nav: { platform?: string; userAgent?: string } | undefined = typeof navigator === "undefined" ? undefined : navigator): boolean {
  const text = nav?.platform || nav?.userAgent || "";
  return /mac|iphone|ipad/i.test(text);
}

export interface Binding {
  mod: boolean;
  shift: boolean;
  alt: boolean;
  /** Lower case. */
  key: string;
}

/** A binding, or null when it has no key. */
export function parseBinding(text: string): Binding | null {
  const pieces = text
    .split("+")
    .map((p) => p.trim())
    .filter(Boolean);
  // "Shift+" has no key: its last piece is a modifier.
  if (pieces.length === 0 || /\+\s*$/.test(text)) return null;
  const key = pieces.pop()!.toLowerCase();
  const b: Binding = { mod: false, shift: false, alt: false, key };
  for (const p of pieces.map((x) => x.toLowerCase())) {
    if (p === "mod" || p === "ctrl" || p === "cmd" || p === "meta" || p === "control" || p === "command") b.mod = true;
    else if (p === "shift") b.shift = true;
    else if (p === "alt" || p === "option") b.alt = true;
    else return null;
  }
  return b;
}

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

export function matchesBinding(b: Binding | null, e: KeyLike, mac: boolean): boolean {
  if (!b || typeof e.key !== "string") return false;
  const mod = mac ? e.metaKey : e.ctrlKey;
  return b.mod === mod && b.shift === e.shiftKey && b.alt === e.altKey && b.key === e.key.toLowerCase();
}

const KEY_NAMES: Record<string, string> = {
  arrowleft: "←",
  arrowright: "→",
  arrowup: "↑",
  arrowdown: "↓",
  escape: "Esc",
  pageup: "PgUp",
  pagedown: "PgDn",
};

/** "⌘ ⇧ S" on a Mac, "Ctrl+Shift+S" elsewhere; an invalid binding as written. */
export function formatHotkey(text: string, mac: boolean): string {
  const b = parseBinding(text);
  if (!b) return text;
  let key = KEY_NAMES[b.key] ?? (b.key.length === 1 ? b.key.toUpperCase() : b.key[0]!.toUpperCase() + b.key.slice(1));
  if (mac && b.key === "enter") key = "↩";
  const parts = mac
    ? [b.mod && "⌘", b.shift && "⇧", b.alt && "⌥", key]
    : [b.mod && "Ctrl", b.shift && "Shift", b.alt && "Alt", key];
  return parts.filter(Boolean).join(mac ? " " : "+");
}

// Inputs that take typed text (a key press there belongs to the field).
const NOT_TEXT = new Set(["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"]);

export function isTextField(el: Element | null): boolean {
  if (!el) return false;
  if ((el as HTMLElement).isContentEditable) return true;
  const tag = el.tagName;
  if (tag === "TEXTAREA") return true;
  if (tag === "INPUT") return !NOT_TEXT.has(((el as HTMLInputElement).type || "text").toLowerCase());
  return false;
}

export type HotkeyHandlers = Partial<Record<string, () => void>>;

/** Runs the first matching action's handler for key presses on the window while enabled. */
export function useInWindowHotkeys(keyMap: KeyMap, handlers: HotkeyHandlers, enabled: boolean, mac: boolean = isMacPlatform()): void {
  const latest = useLatest({ keyMap, handlers, mac });
  useEffect(() => {
    if (!enabled) return;
    const onKey = (e: KeyboardEvent) => {
      // A field that handled the press itself (the typed answer sends on Mod+Enter) keeps it.
      if (e.defaultPrevented || focusTrapActive()) return;
      const { keyMap: map, handlers: on, mac: apple } = latest.current;
      for (const [action, text] of Object.entries(map)) {
        const b = parseBinding(text);
        if (!matchesBinding(b, e, apple)) continue;
        if (!b!.mod && isTextField(document.activeElement)) {
          // Alt+Left/Right would go back or forward a page elsewhere; in a field it only moves the caret.
          if (!apple && b!.alt && (b!.key === "arrowleft" || b!.key === "arrowright")) e.preventDefault();
          return;
        }
        const run = on[action];
        if (!run) return;
        e.preventDefault();
        run();
        return;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [enabled]);
}

// Theme, design preferences (accent, text size, motion, density) and window glass. All of it lands on
// the document's root element as classes, attributes and custom properties that the style sheet reads.
import { useCallback, useEffect, useState } from "preact/hooks";
import { currentWindow } from "../native/native";
import { localStore, SETTING_KEYS, type LocalStore } from "./settings";

const root = () => document.documentElement;

function media(query: string): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" ? window.matchMedia(query) : null;
}

const prefersReducedMotion = () => media("(prefers-reduced-motion: reduce)")?.matches ?? false;
const prefersDark = () => media("(prefers-color-scheme: dark)")?.matches ?? false;
const savesData = () =>
  (typeof navigator !== "undefined" && (navigator as { connection?: { saveData?: boolean } }).connection?.saveData) ===
  true;

function onMediaChange(query: string, handler: () => void): () => void {
  const list = media(query);
  if (!list) return () => {};
  list.addEventListener("change", handler);
  return () => list.removeEventListener("change", handler);
}

// ---- Theme ----

export type Theme = "light" | "dark" | "system";

export function readTheme(store: LocalStore = localStore): Theme {
  const v = store.getItem(SETTING_KEYS.theme);
  return v === "dark" || v === "system" ? v : "light";
}

export function applyTheme(theme: Theme): void {
  const dark = theme === "dark" || (theme === "system" && prefersDark());
  root().classList.toggle("dark", dark);
  // Said outright, so pieces that follow the nearest theme (the activity glyph) never fall back to the
  // system's preference while the app is light.
  root().classList.toggle("light", !dark);
}

let stopFollowingSystem: (() => void) | null = null;

// Applies the stored theme and, for the whole page (not only while a settings screen is open), follows
// the desktop's light/dark switch whenever the stored theme is "system".
export function applyStoredTheme(): void {
  applyTheme(readTheme());
  stopFollowingSystem?.();
  stopFollowingSystem = onMediaChange("(prefers-color-scheme: dark)", () => {
    if (readTheme() === "system") applyTheme("system");
  });
}

export function useTheme(): [Theme, (theme: Theme) => void] {
  const [theme, setThemeState] = useState<Theme>(() => readTheme());
  useEffect(() => {
    applyTheme(theme);
    if (theme !== "system") return;
    return onMediaChange("(prefers-color-scheme: dark)", () => applyTheme("system"));
  }, [theme]);
  const setTheme = useCallback((next: Theme) => {
    localStore.setItem(SETTING_KEYS.theme, next);
    setThemeState(next);
  }, []);
  return [theme, setTheme];
}

// ---- Design preferences ----

export const SHADE_STEPS = [50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950] as const;

export interface AccentPalette {
  id: string;
  label: string;
  shades: readonly string[];
}

const palette = (id: string, label: string, shades: string): AccentPalette => ({
  id,
  label,
  shades: shades.split(",").map((s) => s.trim()),
});

export const ACCENT_PALETTES: readonly AccentPalette[] = [
  palette("cobalt", "Cobalt", "240 244 255, 224 232 255, 194 209 255, 148 174 252, 99 133 245, 63 99 235, 46 79 212, 38 63 173, 34 55 138, 31 48 110, 20 30 69"),
  palette("night", "Night violet", "246 244 251, 236 232 248, 216 208 240, 186 172 226, 146 127 204, 110 88 178, 84 64 150, 66 49 124, 53 39 101, 44 33 82, 26 19 52"),
  palette("route", "Route green", "242 249 246, 225 242 236, 196 230 220, 142 203 187, 82 169 149, 37 135 115, 24 106 90, 19 86 73, 17 70 60, 16 58 51, 8 34 30"),
  palette("slate", "Slate blue", "245 248 251, 231 238 245, 207 223 237, 168 191 214, 123 155 185, 83 124 159, 54 95 128, 41 75 104, 35 63 86, 32 53 72, 18 35 50"),
  palette("indigo", "Indigo", "238 242 255, 224 231 255, 199 210 254, 165 180 252, 129 140 248, 99 102 241, 79 70 229, 67 56 202, 55 48 163, 49 46 129, 30 27 75"),
  palette("violet", "Violet", "245 243 255, 237 233 254, 221 214 254, 196 181 253, 167 139 250, 139 92 246, 124 58 237, 109 40 217, 91 33 182, 76 29 149, 46 16 101"),
  palette("sky", "Sky", "240 249 255, 224 242 254, 186 230 253, 125 211 252, 56 189 248, 14 165 233, 2 132 199, 3 105 161, 7 89 133, 12 74 110, 8 47 73"),
  palette("emerald", "Emerald", "236 253 245, 209 250 229, 167 243 208, 110 231 183, 52 211 153, 16 185 129, 5 150 105, 4 120 87, 6 95 70, 6 78 59, 2 44 34"),
  palette("rose", "Rose", "255 241 242, 255 228 230, 254 205 211, 253 164 175, 251 113 133, 244 63 94, 225 29 72, 190 18 60, 159 18 57, 136 19 55, 76 5 25"),
  palette("amber", "Amber", "255 251 235, 254 243 199, 253 230 138, 252 211 77, 251 191 36, 245 158 11, 217 119 6, 180 83 9, 146 64 14, 120 53 15, 69 26 3"),
];

export const TEXT_SIZES = [
  { id: "sm", label: "Small", px: 14 },
  { id: "md", label: "Default", px: 16 },
  { id: "lg", label: "Large", px: 18 },
] as const;

export const MOTION_CHOICES = [
  { id: "full", label: "Full" },
  { id: "reduced", label: "Gentle" },
  { id: "off", label: "Off" },
] as const;

export const DENSITY_CHOICES = [
  { id: "comfortable", label: "Comfortable" },
  { id: "compact", label: "Compact" },
] as const;

export type TextSize = (typeof TEXT_SIZES)[number]["id"];
export type Motion = (typeof MOTION_CHOICES)[number]["id"];
export type Density = (typeof DENSITY_CHOICES)[number]["id"];

export interface DesignPrefs {
  accent: string;
  textSize: TextSize;
  motion: Motion;
  density: Density;
}

const environmentMotion = (): Motion => (prefersReducedMotion() || savesData() ? "reduced" : "full");

export function readDesign(store: LocalStore = localStore): DesignPrefs {
  const defaults: DesignPrefs = { accent: "cobalt", textSize: "md", motion: environmentMotion(), density: "comfortable" };
  const text = store.getItem(SETTING_KEYS.design);
  if (text === null) return defaults;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return defaults;
  }
  if (typeof stored !== "object" || stored === null) return defaults;
  const o = stored as Record<string, unknown>;
  const accent = ACCENT_PALETTES.some((p) => p.id === o.accent) ? (o.accent as string) : "cobalt";
  const textSize = TEXT_SIZES.some((t) => t.id === o.textSize) ? (o.textSize as TextSize) : "md";
  const motion: Motion =
    o.motion === true
      ? "full"
      : o.motion === false
        ? "off"
        : MOTION_CHOICES.some((m) => m.id === o.motion)
          ? (o.motion as Motion)
          : defaults.motion;
  const density: Density = o.density === "compact" ? "compact" : "comfortable";
  return { accent, textSize, motion, density };
}

export function writeDesign(prefs: DesignPrefs, store: LocalStore = localStore): void {
  const { accent, textSize, motion, density } = prefs;
  const record: Record<string, string> = { accent, textSize, motion };
  if (density === "compact") record.density = "compact";
  store.setItem(SETTING_KEYS.design, JSON.stringify(record));
}

export function applyDesign(prefs: DesignPrefs): void {
  const el = root();
  const accent = ACCENT_PALETTES.find((p) => p.id === prefs.accent) ?? ACCENT_PALETTES[0]!;
  SHADE_STEPS.forEach((step, i) => el.style.setProperty(`--accent-${step}`, accent.shades[i]!));
  const size = TEXT_SIZES.find((t) => t.id === prefs.textSize)?.px ?? 16;
  el.style.fontSize = `${size}px`;
  // The system's reduced-motion request is honoured without being stored.
  el.dataset.motion = prefs.motion === "full" && prefersReducedMotion() ? "reduced" : prefs.motion;
  el.dataset.density = prefs.density === "compact" ? "compact" : "comfortable";
}

const OPENING_MS = 400;
let designInstalled = false;

export function initDesign(): void {
  applyDesign(readDesign());
  if (designInstalled) return;
  designInstalled = true;
  // Mark a details element that its own summary is opening, so the style sheet can animate it. The
  // capture phase sees the element before the click toggles it.
  document.addEventListener(
    "click",
    (event) => {
      const target = event.target as Element | null;
      const summary = target?.closest?.("summary");
      const details = summary?.parentElement;
      if (!details || details.tagName !== "DETAILS" || (details as HTMLDetailsElement).open) return;
      if (details.querySelector(":scope > summary") !== summary) return;
      details.setAttribute("data-opening", "");
      window.setTimeout(() => details.removeAttribute("data-opening"), OPENING_MS);
    },
    true,
  );
  onMediaChange("(prefers-reduced-motion: reduce)", () => applyDesign(readDesign()));
}

export function useDesignPrefs(): [DesignPrefs, (change: Partial<DesignPrefs>) => void] {
  const [prefs, setPrefs] = useState<DesignPrefs>(() => readDesign());
  useEffect(() => applyDesign(prefs), [prefs]);
  const update = useCallback((change: Partial<DesignPrefs>) => {
    setPrefs((current) => {
      const next = { ...current, ...change };
      writeDesign(next);
      return next;
    });
  }, []);
  return [prefs, update];
}

const isMotion = (v: string | undefined): v is Motion => v === "full" || v === "reduced" || v === "off";

function effectiveMotion(): Motion {
  const attr = root().dataset.motion;
  if (isMotion(attr)) return attr;
  return prefersReducedMotion() ? "reduced" : "full";
}

export function useMotion(): Motion {
  const [motion, setMotion] = useState<Motion>(effectiveMotion);
  useEffect(() => {
    const update = () => setMotion(effectiveMotion());
    const observer = new MutationObserver(update);
    observer.observe(root(), { attributes: true, attributeFilter: ["data-motion"] });
    const off = onMediaChange("(prefers-reduced-motion: reduce)", update);
    update();
    return () => {
      observer.disconnect();
      off();
    };
  }, []);
  return motion;
}

// ---- Glass ----

export interface GlassSettings {
  opacity: number;
  blur: boolean;
}

export const GLASS_CHANGED_EVENT = "velto:glass-changed";
export const GLASS_MIN = 0.3;

const clampOpacity = (n: number) => Math.round(Math.min(1, Math.max(GLASS_MIN, n)) * 100) / 100;

export function readGlass(store: LocalStore = localStore): GlassSettings {
  const defaults = { opacity: 1, blur: false };
  const text = store.getItem(SETTING_KEYS.glass);
  if (text === null) return defaults;
  try {
    const o = JSON.parse(text) as Record<string, unknown> | null;
    if (typeof o !== "object" || o === null) return defaults;
    const opacity = typeof o.opacity === "number" && Number.isFinite(o.opacity) ? clampOpacity(o.opacity) : 1;
    return { opacity, blur: Boolean(o.blur) };
  } catch {
    return defaults;
  }
}

export function writeGlass(glass: GlassSettings, store: LocalStore = localStore): void {
  store.setItem(SETTING_KEYS.glass, JSON.stringify({ opacity: glass.opacity, blur: glass.blur }));
}

export function applyGlass(glass: GlassSettings): void {
  const el = root();
  el.style.setProperty("--glass", String(glass.opacity));
  el.classList.toggle("glass", glass.opacity < 1 || glass.blur);
  el.classList.toggle("glass-low", glass.opacity < 0.7);
  void currentWindow.setEffects(glass.blur ? ["acrylic"] : []).catch(() => {});
}

export function applyStoredGlass(): void {
  applyGlass(readGlass());
}

export function adjustGlassOpacity(delta: number): GlassSettings {
  const current = readGlass();
  const next = { ...current, opacity: clampOpacity(current.opacity + delta) };
  writeGlass(next);
  applyGlass(next);
  window.dispatchEvent(new Event(GLASS_CHANGED_EVENT));
  return next;
}

export function useGlass(): [GlassSettings, (change: Partial<GlassSettings>) => void] {
  const [glass, setGlass] = useState<GlassSettings>(() => readGlass());
  useEffect(() => {
    const reread = () => setGlass(readGlass());
    window.addEventListener(GLASS_CHANGED_EVENT, reread);
    return () => window.removeEventListener(GLASS_CHANGED_EVENT, reread);
  }, []);
  const update = useCallback((change: Partial<GlassSettings>) => {
    const next = { ...readGlass(), ...change };
    next.opacity = clampOpacity(next.opacity);
    writeGlass(next);
    applyGlass(next);
    setGlass(next);
    // Other open glass controls (header popover, settings) follow.
    window.dispatchEvent(new Event(GLASS_CHANGED_EVENT));
  }, []);
  return [glass, update];
}

// The page's appearance before the first render: desktop look, theme, design, glass.
export function startAppearance(): void {
  root().classList.add("app-shell");
  applyStoredTheme();
  initDesign();
  applyStoredGlass();
}

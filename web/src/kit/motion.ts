// The motion level the page runs at, read from the root's data-motion attribute (set by the appearance
// code); without a valid attribute the system's reduced-motion wish decides.
export type MotionLevel = "full" | "reduced" | "off";

export function motionLevel(): MotionLevel {
  const v = typeof document === "undefined" ? undefined : document.documentElement.dataset.motion;
  if (v === "full" || v === "reduced" || v === "off") return v;
  const reduce = typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
  return reduce ? "reduced" : "full";
}

// Exit animations of dialogs, sheets and toasts: 160 ms, or nothing at all when motion is off.
export const EXIT_MS = 160;
export function exitMs(): number {
  return motionLevel() === "off" ? 0 : EXIT_MS;
}

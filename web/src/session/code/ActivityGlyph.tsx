// The activity glyph: a small canvas of dots whose shape tells what the app is doing.
import { useEffect, useRef, useState } from "preact/hooks";
import { useMotion } from "../../prefs/appearance";
import { prepareCanvas, useSystemReducedMotion, useCanvasFrames } from "./canvas";
import { glyphFrame, shade, SHAPE_OF, tuningFor, type GlyphState } from "./glyph";

export type GlyphTheme = "auto" | "dark" | "light";

const saysTheme = (el: Element): "dark" | "light" | null => {
  const data = (el as HTMLElement).dataset?.theme;
  if (data === "dark" || data === "light") return data;
  if (el.classList.contains("dark")) return "dark";
  if (el.classList.contains("light")) return "light";
  return null;
};

/** The shade of an element: the nearest ancestor that names one, else the system's preference. */
export function themeOf(el: Element | null): "dark" | "light" {
  for (let e: Element | null = el; e; e = e.parentElement) {
    const t = saysTheme(e);
    if (t) return t;
  }
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
}

// Follows the shade of `ref`'s element: ancestors' class and data-theme, and the system preference.
function useShade(ref: { current: Element | null }, theme: GlyphTheme): boolean {
  const [dark, setDark] = useState(theme === "dark");
  useEffect(() => {
    if (theme !== "auto") {
      setDark(theme === "dark");
      return;
    }
    const el = ref.current;
    if (!el) return;
    const read = () => setDark(themeOf(el) === "dark");
    read();
    const observer = new MutationObserver(read);
    for (let e: Element | null = el.parentElement; e; e = e.parentElement) {
      observer.observe(e, { attributes: true, attributeFilter: ["class", "data-theme"] });
    }
    const media = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: dark)") : null;
    media?.addEventListener("change", read);
    return () => {
      observer.disconnect();
      media?.removeEventListener("change", read);
    };
  }, [theme]);
  return dark;
}

export interface ActivityGlyphProps {
  state: GlyphState;
  size?: number;
  className?: string;
  label?: string;
  theme?: GlyphTheme;
}

export function ActivityGlyph({ state, size = 20, className, label, theme = "auto" }: ActivityGlyphProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const dark = useShade(canvas, theme);
  const motion = useMotion();
  const reduced = useSystemReducedMotion();
  const speed = tuningFor(SHAPE_OF[state], size).speed;

  const paint = (seconds: number) => {
    const c = canvas.current;
    const ctx = c && prepareCanvas(c, size);
    if (!ctx) return;
    const t = reduced ? 0.6 : seconds * speed;
    const { dots, lines } = glyphFrame(state, size, t);
    for (const l of lines) {
      if (l.a < 0.02) continue;
      const g = shade(l.w, dark);
      ctx.strokeStyle = `rgba(${g},${g},${g},${l.a.toFixed(3)})`;
      ctx.lineWidth = l.width;
      ctx.beginPath();
      ctx.moveTo(l.x1, l.y1);
      ctx.lineTo(l.x2, l.y2);
      ctx.stroke();
    }
    for (const d of dots) {
      if (d.a < 0.02) continue;
      const g = shade(d.w, dark);
      ctx.fillStyle = `rgba(${g},${g},${g},${d.a.toFixed(3)})`;
      ctx.beginPath();
      ctx.arc(d.x, d.y, d.r, 0, Math.PI * 2);
      ctx.fill();
    }
  };

  useCanvasFrames(canvas, paint, !reduced && motion === "full", [state, size, dark, reduced]);

  return (
    <canvas
      ref={canvas}
      class={["activity-glyph", className].filter(Boolean).join(" ")}
      data-glyph={state}
      style={{ width: `${size}px`, height: `${size}px` }}
      role={label ? "img" : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : "true"}
    />
  );
}

// The interviewer's voice drawn as bars around a disc: a canvas that follows the mood and the voice,
// or a still five-bar meter when motion is off.
import { useEffect, useRef, useState } from "preact/hooks";
import type { SpeechTracker } from "../voice/tracker";
import type { Mood } from "./room";
import { barTargets, COLOUR_DEFAULTS, ease, METER_BARS, meterHeight, MOOD_STYLE, parseColour, type ColourName } from "./visualiser";

export interface VisualiserProps {
  mood: Mood;
  tracker: SpeechTracker | null;
  size: "large" | "small";
  staticVisuals: boolean;
  gentle: boolean;
}

const sampleLevel = (tracker: SpeechTracker | null, mood: Mood, bands: Float32Array) =>
  mood === "speaking" && tracker ? (tracker.sample(bands, performance.now()) ?? 0) : 0;

function StillMeter({ mood, tracker }: Pick<VisualiserProps, "mood" | "tracker">) {
  const [level, setLevel] = useState(0);
  const latest = useRef({ mood, tracker });
  latest.current = { mood, tracker };
  useEffect(() => {
    const bands = new Float32Array(8);
    const timer = setInterval(() => setLevel(sampleLevel(latest.current.tracker, latest.current.mood, bands)), 160);
    return () => clearInterval(timer);
  }, []);
  const rounded = Math.round(level * 10) / 10;
  return (
    <div
      class="room-meter"
      role="meter"
      aria-label={mood === "hearing" ? "Your voice level" : "Interviewer's voice level"}
      aria-valuemin={0}
      aria-valuemax={1}
      aria-valuenow={rounded}
    >
      {METER_BARS.map((rel, i) => (
        <span key={i} style={{ height: `${meterHeight(level, rel)}%` }} />
      ))}
    </div>
  );
}

type Rgb = [number, number, number];
const mix = (a: Rgb, b: Rgb, f: number): Rgb => [a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f];
const rgba = (c: Rgb, a: number) => `rgba(${c.map((v) => Math.round(v)).join(",")},${Math.max(0, Math.min(1, a)).toFixed(3)})`;

function readColours(el: Element): Record<ColourName, Rgb> {
  const style = getComputedStyle(el);
  const out = {} as Record<ColourName, Rgb>;
  for (const name of Object.keys(COLOUR_DEFAULTS) as ColourName[]) out[name] = parseColour(style.getPropertyValue(`--${name}`), COLOUR_DEFAULTS[name]);
  return out;
}

function BarCanvas({ mood, tracker, size, gentle }: Omit<VisualiserProps, "staticVisuals">) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const latest = useRef({ mood, tracker, gentle });
  latest.current = { mood, tracker, gentle };

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    const count = size === "large" ? 40 : 24;
    const bars = new Float32Array(count);
    const glow = new Float32Array(count);
    const bands = new Float32Array(count / 2);
    let colours = readColours(el);
    let coloursAt = 0;
    const style = { bar: colours[MOOD_STYLE[mood][0]], barA: MOOD_STYLE[mood][1], disc: colours[MOOD_STYLE[mood][2]], discA: MOOD_STYLE[mood][3] };
    let energy = 0;
    let arc = 0;
    let last = 0;
    let frame = 0;
    let joiningSince = performance.now();
    let lastMood = mood;
    let onScreen = true;
    let box = { w: 0, h: 0 };

    const draw = (now: number) => {
      frame = 0;
      const { mood: m, tracker: tr, gentle: g } = latest.current;
      const live = m === "speaking" || m === "hearing";
      if (!live && now - last < 32) return schedule();
      const dt = last ? Math.min(64, now - last) : 16;
      last = now;
      if (m !== lastMood) {
        if (m === "joining") joiningSince = now;
        lastMood = m;
      }
      if (now - coloursAt > 1000) {
        colours = readColours(el);
        coloursAt = now;
      }
      const level = m === "speaking" && tr ? tr.sample(bands, now) : null;
      const { heights, highlight } = barTargets({
        mood: m,
        count,
        t: now / 1000,
        gentle: g,
        bands: level !== null && tr?.source() ? bands : null,
        level: level ?? 0,
        joiningMs: now - joiningSince,
      });
      let moving = false;
      for (let i = 0; i < count; i++) {
        const next = ease(bars[i]!, heights[i]!, dt, g ? 110 : 28, g ? 320 : 95);
        if (Math.abs(next - heights[i]!) > 0.002) moving = true;
        bars[i] = next;
        glow[i] = ease(glow[i]!, highlight[i]!, dt, 120, 220);
      }
      energy = ease(energy, level ?? 0, dt, 60, 260);
      const [barName, barA, discName, discA] = MOOD_STYLE[m];
      const f = 1 - Math.exp(-dt / 220);
      style.bar = mix(style.bar, colours[barName], f);
      style.barA += (barA - style.barA) * f;
      style.disc = mix(style.disc, colours[discName], f);
      style.discA += (discA - style.discA) * f;

      const ratio = Math.min(2, Math.max(1, devicePixelRatio || 1));
      const w = box.w || el.clientWidth;
      const h = box.h || el.clientHeight;
      if (el.width !== Math.round(w * ratio) || el.height !== Math.round(h * ratio)) {
        el.width = Math.round(w * ratio);
        el.height = Math.round(h * ratio);
      }
      const ctx = el.getContext("2d");
      if (ctx && w > 0 && h > 0) {
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.clearRect(0, 0, w, h);
        const cx = w / 2;
        const cy = h / 2;
        const radius = (Math.min(w, h) / 2 - 1) * (g ? 0.97 : 0.93 + 0.07 * energy);
        const discAlpha = style.discA * (1 + (g ? 0.3 : 0.5) * energy);
        ctx.beginPath();
        ctx.arc(cx, cy, Math.max(0, radius), 0, Math.PI * 2);
        ctx.fillStyle = rgba(style.disc, discAlpha);
        ctx.fill();
        ctx.lineWidth = 1;
        ctx.strokeStyle = rgba(style.disc, 2.2 * discAlpha);
        ctx.stroke();
        if (!g && (m === "thinking" || m === "joining")) {
          arc = Math.min(1, arc + dt / 300);
          const turn = ((now % 1300) / 1300) * Math.PI * 2;
          ctx.beginPath();
          ctx.arc(cx, cy, Math.max(0, radius), turn, turn + 0.42 * Math.PI);
          ctx.strokeStyle = rgba(style.bar, 0.6 * arc);
          ctx.lineWidth = 2;
          ctx.stroke();
        } else arc = 0;
        const inner = 0.8 * radius;
        const spread = 0.86 * inner;
        const spacing = (2 * spread) / count;
        const barW = Math.max(1.5, 0.52 * spacing);
        ctx.lineCap = "round";
        ctx.lineWidth = barW;
        for (let i = 0; i < count; i++) {
          const x = cx - spread + spacing * (i + 0.5);
          const dx = x - cx;
          const chord = 2 * Math.sqrt(Math.max(0, inner * inner - dx * dx));
          const len = Math.max(barW, Math.min(0.84 * chord, barW + bars[i]! * 0.84 * chord));
          ctx.strokeStyle = rgba(style.bar, style.barA + 0.5 * glow[i]!);
          ctx.beginPath();
          ctx.moveTo(x, cy - len / 2);
          ctx.lineTo(x, cy + len / 2);
          ctx.stroke();
        }
      }
      // Paused and at rest: nothing more to draw until something changes.
      if (m === "paused" && !moving && energy < 0.002) return;
      schedule();
    };
    const running = () => onScreen && document.visibilityState !== "hidden";
    const schedule = () => {
      if (frame === 0 && running()) frame = requestAnimationFrame(draw);
    };
    const wake = () => {
      if (!running() && frame) {
        cancelAnimationFrame(frame);
        frame = 0;
      } else schedule();
    };
    const io = typeof IntersectionObserver === "function" ? new IntersectionObserver((e) => ((onScreen = e.some((x) => x.isIntersecting)), wake())) : null;
    io?.observe(el);
    const ro = typeof ResizeObserver === "function" ? new ResizeObserver((e) => ((box = { w: e[0]!.contentRect.width, h: e[0]!.contentRect.height }), wake())) : null;
    ro?.observe(el);
    document.addEventListener("visibilitychange", wake);
    wakeRef.current = wake;
    schedule();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      io?.disconnect();
      ro?.disconnect();
      document.removeEventListener("visibilitychange", wake);
      wakeRef.current = () => {};
    };
  }, [size]);

  // A new mood may need frames again after the canvas came to rest.
  const wakeRef = useRef<() => void>(() => {});
  useEffect(() => wakeRef.current(), [mood]);

  return <canvas ref={canvas} class={`room-visualiser is-${size}`} aria-hidden="true" />;
}

export function Visualiser(props: VisualiserProps) {
  return props.staticVisuals ? <StillMeter mood={props.mood} tracker={props.tracker} /> : <BarCanvas {...props} />;
}

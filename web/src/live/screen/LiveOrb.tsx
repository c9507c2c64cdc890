// The header orb: two turning rings that breathe with the microphone and pulse while Velto thinks.
import { memo } from "preact/compat";
import { useRef } from "preact/hooks";
import { useLatest } from "../../kit/hooks";
import { useMotion } from "../../prefs/appearance";
import { prepareCanvas, useCanvasFrames } from "../../session/code/canvas";
import type { OrbState } from "../../session/status";

/** One step of the smoothed level: u moves 18 % of the way to min(1, 5a). */
export const smoothLevel = (u: number, amplitude: number) => u + (Math.min(1, 5 * Math.max(0, amplitude)) - u) * 0.18;

export const LiveOrb = memo(function LiveOrb({ size, state, amplitude }: { size: number; state: OrbState; amplitude?: () => number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const level = useRef(0);
  const motion = useMotion();
  const amplitudeRef = useLatest(amplitude);

  const paint = (t: number) => {
    const c = canvas.current;
    const ctx = c && prepareCanvas(c, size);
    if (!ctx) return;
    const a = amplitudeRef.current?.() ?? 0;
    level.current = smoothLevel(level.current, Number.isFinite(a) ? a : 0);
    const u = level.current;
    const mid = size / 2;
    const v = size * (0.32 + (state === "listening" ? 0.1 * u : 0));
    const gradient = ctx.createLinearGradient(0, 0, size, size);
    gradient.addColorStop(0, "#38BDF8");
    gradient.addColorStop(1, "#6366F1");
    ctx.strokeStyle = gradient;
    ctx.fillStyle = gradient;
    ctx.lineWidth = Math.max(1, size / 48);
    for (let k = 0; k < 2; k++) {
      const turn = (k * Math.PI) / 2 + t * (k === 0 ? 0.25 : -0.32);
      const rx = v + k * 0.06 * size;
      const ry = 0.56 * v;
      ctx.save();
      ctx.translate(mid, mid);
      ctx.rotate(turn);
      ctx.beginPath();
      ctx.ellipse(0, 0, rx, ry, 0, 0, Math.PI * 2);
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(rx, 0, 0.025 * size, 0, Math.PI * 2);
      ctx.fill();
      ctx.restore();
    }
    ctx.globalAlpha = 0.75;
    if (state === "thinking" || state === "streaming") {
      const x = (Math.sin(3.4 * t) + 1) / 2;
      ctx.beginPath();
      ctx.arc(mid, mid, size * (0.105 - 0.02 * x), 0, Math.PI * 2);
      ctx.fill();
      ctx.globalAlpha = 0.5 * (1 - x);
      ctx.beginPath();
      ctx.arc(mid, mid, size * (0.12 + 0.22 * x), 0, Math.PI * 2);
      ctx.stroke();
    } else {
      ctx.beginPath();
      ctx.arc(mid, mid, 0.085 * size, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
  };

  useCanvasFrames(canvas, paint, motion === "full", [size, state]);

  return (
    <canvas
      ref={canvas}
      class="live-orb"
      role="img"
      aria-label={`Velto AI ${state}`}
      style={{ width: `${size}px`, height: `${size}px` }}
    />
  );
});

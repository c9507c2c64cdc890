// Canvas helpers shared by the animated marks of the live screen (the activity glyph, the header orb).
import { useEffect, useState } from "preact/hooks";
import { useLatest } from "../../kit/hooks";

/** Sizes the canvas backing store for `size` CSS px at up to 2 device pixels per px; returns its context. */
export function prepareCanvas(canvas: HTMLCanvasElement, size: number): CanvasRenderingContext2D | null {
  const ratio = Math.min(2, Math.max(1, typeof devicePixelRatio === "number" ? devicePixelRatio : 1));
  const px = Math.round(size * ratio);
  if (canvas.width !== px) canvas.width = px;
  if (canvas.height !== px) canvas.height = px;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, size, size);
  return ctx;
}

/**
 * Paints once whenever `deps` change; while `animate` holds, also on every animation frame for as long
 * as the canvas is on screen and the page visible. `paint` gets the time in seconds.
 */
export function useCanvasFrames(
  ref: { current: HTMLCanvasElement | null },
  paint: (seconds: number) => void,
  animate: boolean,
  deps: unknown[],
): void {
  const paintRef = useLatest(paint);
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    const now = () => performance.now() / 1000;
    paintRef.current(now());
    if (!animate) return;

    let onScreen = true;
    let frame = 0;
    const running = () => onScreen && document.visibilityState !== "hidden";
    const tick = () => {
      frame = 0;
      if (!running()) return;
      paintRef.current(now());
      frame = requestAnimationFrame(tick);
    };
    const update = () => {
      if (running() && frame === 0) frame = requestAnimationFrame(tick);
      else if (!running() && frame !== 0) {
        cancelAnimationFrame(frame);
        frame = 0;
      }
    };
    let observer: IntersectionObserver | null = null;
    if (typeof IntersectionObserver === "function") {
      observer = new IntersectionObserver((entries) => {
        onScreen = entries.some((e) => e.isIntersecting);
        update();
      });
      observer.observe(canvas);
    }
    document.addEventListener("visibilitychange", update);
    update();
    return () => {
      if (frame !== 0) cancelAnimationFrame(frame);
      observer?.disconnect();
      document.removeEventListener("visibilitychange", update);
    };
  }, [animate, ...deps]);
}

const REDUCE = "(prefers-reduced-motion: reduce)";

/** Whether the system asks for reduced motion, following changes. */
export function useSystemReducedMotion(): boolean {
  const [reduce, setReduce] = useState(() => typeof matchMedia === "function" && matchMedia(REDUCE).matches);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const list = matchMedia(REDUCE);
    const update = () => setReduce(list.matches);
    list.addEventListener("change", update);
    return () => list.removeEventListener("change", update);
  }, []);
  return reduce;
}

// The reading view (teleprompter) of the shown answer: large lines, one current, optional auto-scroll.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useMotion } from "../../prefs/appearance";
import { settings, type TeleprompterPrefs } from "../../prefs/settings";
import { splitParagraphs } from "../answer/keyPoints";
import { useSystemReducedMotion } from "../../session/code/canvas";
import type { AnswerRecord } from "../../session/state";

const str = (v: unknown) => (typeof v === "string" ? v : "");

/** The answer's paragraphs, then its talking points. */
export function readingLines(answer: AnswerRecord | null): string[] {
  if (!answer) return [];
  const a = answer.answer as unknown as Record<string, unknown>;
  const points = Array.isArray(a.talking_points) ? a.talking_points.map(str) : [];
  return [...splitParagraphs(str(a.direct_answer)), ...points.map((p) => p.trim())].filter(Boolean);
}

/** One frame of auto-scroll: the whole pixels to scroll now and the fraction kept for later. */
export function scrollStep(carry: number, elapsedMs: number, speed: number): { px: number; carry: number } {
  const total = carry + (Math.max(0, elapsedMs) / 1000) * speed;
  const px = Math.floor(total);
  return { px, carry: total - px };
}

const CONTROLS: Array<{ key: keyof TeleprompterPrefs; label: string; name: string; min: number; max: number }> = [
  { key: "fontSize", label: "Size", name: "Font size", min: 18, max: 48 },
  { key: "width", label: "Width", name: "Text width", min: 40, max: 100 },
  { key: "speed", label: "Speed", name: "Auto-scroll speed", min: 5, max: 80 },
];

export function ReadingPanel({ answer }: { answer: AnswerRecord | null }) {
  const lines = readingLines(answer);
  const [prefs, setPrefs] = useState<TeleprompterPrefs>(() => settings.teleprompter.get());
  const [current, setCurrent] = useState(0);
  const [auto, setAuto] = useState(false);
  const view = useRef<HTMLDivElement>(null);
  const motion = useMotion();
  const reduced = useSystemReducedMotion();
  const canAuto = !reduced && motion !== "off";
  const speed = useRef(prefs.speed);
  speed.current = prefs.speed;

  // A new answer starts at its top, still.
  const id = answer?.answer_id ?? null;
  useLayoutEffect(() => {
    setCurrent(0);
    setAuto(false);
    if (view.current) view.current.scrollTop = 0;
  }, [id]);

  useEffect(() => {
    if (!auto || !canAuto) return;
    let frame = 0;
    let last: number | null = null;
    let carry = 0;
    const tick = (now: number) => {
      const el = view.current;
      if (el && last !== null) {
        const step = scrollStep(carry, now - last, speed.current);
        carry = step.carry;
        if (step.px > 0) el.scrollTop += step.px;
      }
      last = now;
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(frame);
  }, [auto, canAuto]);

  const change = (key: keyof TeleprompterPrefs, value: number) => {
    const next = { ...prefs, [key]: value };
    setPrefs(next);
    settings.teleprompter.set(next);
  };
  const move = (to: number) => {
    const next = Math.min(lines.length - 1, Math.max(0, to));
    setCurrent(next);
    view.current?.querySelector<HTMLElement>(`[data-line="${next}"]`)?.scrollIntoView?.({ block: "nearest" });
  };

  if (lines.length === 0) return <p class="reading-empty">The next answer will appear here in reading mode.</p>;
  return (
    <div class="reading">
      <div class="reading-controls">
        {CONTROLS.map((c) => (
          <label key={c.key} class="reading-control">
            <span>{c.label}</span>
            <input
              type="range"
              min={c.min}
              max={c.max}
              value={prefs[c.key]}
              aria-label={c.name}
              onInput={(e) => change(c.key, Number(e.currentTarget.value))}
            />
          </label>
        ))}
        <button
          type="button"
          class="answer-chip-btn"
          aria-pressed={auto}
          disabled={!canAuto}
          title={canAuto ? undefined : "Auto-scroll is off while reduced motion is on"}
          onClick={() => setAuto(!auto)}
        >
          {auto ? "Stop scroll" : "Auto-scroll"}
        </button>
      </div>
      <div
        ref={view}
        class="reading-view"
        tabIndex={0}
        aria-label="Teleprompter — use arrow keys to move between lines"
        style={{ fontSize: `${prefs.fontSize}px` }}
        onWheel={() => setAuto(false)}
        onTouchMove={() => setAuto(false)}
        onKeyDown={(e) => {
          if (e.altKey || e.ctrlKey || e.metaKey) return;
          if (e.key === "ArrowDown" || e.key === "j") move(current + 1);
          else if (e.key === "ArrowUp" || e.key === "k") move(current - 1);
          else return;
          e.preventDefault();
        }}
      >
        <div class="reading-lines" style={{ maxWidth: `${prefs.width}ch` }}>
          {lines.map((line, i) => (
            <p key={i} data-line={i} class={["reading-line", i === current && "is-current"].filter(Boolean).join(" ")} onClick={() => setCurrent(i)}>
              {line}
            </p>
          ))}
        </div>
      </div>
    </div>
  );
}

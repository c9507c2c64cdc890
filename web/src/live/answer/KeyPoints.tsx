// The key points of the shown answer, ticked off as the candidate says them, and the list on the card.
import { useMemo, useRef, useState } from "preact/hooks";
import { ArrowRight, Check } from "lucide-preact";
import { settings } from "../../prefs/settings";
import type { AnswerRecord, LiveState } from "../../session/state";
import { derivedPoints, keyPointCoverage, type KeyPointProgress, type TextProfile } from "./keyPoints";

/** The labels of an answer's points: the server's, or once complete those derived from its paragraphs. */
export function pointLabels(answer: AnswerRecord): string[] {
  const given = Array.isArray(answer.answer.key_points) ? answer.answer.key_points.filter((p) => typeof p === "string" && p.trim()) : [];
  if (given.length > 0) return given;
  return answer.status === "complete" ? derivedPoints(answer.answer.direct_answer) : [];
}

/** The candidate's own words since the answer started, echoes left out. */
export function spokenSince(live: Pick<LiveState, "turnOrder" | "turns">, from: number): string {
  const parts: string[] = [];
  for (const id of live.turnOrder.slice(Math.max(0, from))) {
    const turn = live.turns[id];
    if (turn && turn.speaker === "candidate" && !turn.echo) parts.push(turn.text);
  }
  return parts.join(" ");
}

export interface KeyPointState {
  progress: KeyPointProgress;
  toggle: (index: number) => void;
}

/** Progress of the shown answer's points; null for chat and screenshot answers and answers without points. */
export function useKeyPointProgress(live: LiveState, shown: AnswerRecord | null): KeyPointState | null {
  const answer = shown && (shown.source === "auto" || shown.source === "manual") ? shown : null;
  const id = answer?.answer_id ?? null;
  // The sticky set and the overrides belong to one answer and start empty whenever an answer is shown,
  // also one shown before.
  const own = useRef<{ id: string | null; labels: Set<string>; profiles: Map<string, TextProfile>; overrides: Map<string, boolean> | null }>({
    id: null,
    labels: new Set(),
    profiles: new Map(),
    overrides: null,
  });
  const [, redraw] = useState(0);
  if (own.current.id !== id) own.current = { id, labels: new Set(), profiles: new Map(), overrides: null };
  const overrides = own.current.overrides;

  const labels = useMemo(() => (answer ? pointLabels(answer) : []), [answer?.answer]);
  const spoken = useMemo(
    () => (answer ? spokenSince(live, answer.spoken_from) : ""),
    [live.turnOrder, live.turns, answer?.spoken_from],
  );
  const progress = useMemo(
    () =>
      labels.length === 0
        ? null
        : keyPointCoverage(labels, answer!.answer.direct_answer, spoken, own.current.labels, overrides ?? undefined, own.current.profiles),
    [labels, spoken, overrides, own.current],
  );
  if (!progress) return null;
  const mine = own.current;
  return {
    progress,
    toggle: (index) => {
      const point = progress.points[index];
      if (!point || own.current !== mine) return;
      mine.overrides = new Map(mine.overrides ?? []).set(point.label, !point.covered);
      redraw((n) => n + 1);
    },
  };
}

export function KeyPoints({
  progress,
  compact,
  onToggle,
}: {
  progress: KeyPointProgress;
  compact: boolean;
  onToggle?: (index: number) => void;
}) {
  const [shown, setShown] = useState(() => settings.adaptiveNext.get());
  const flip = () => {
    const next = !shown;
    setShown(next);
    settings.adaptiveNext.set(next);
  };
  return (
    <section class={["key-points", compact && "is-compact"].filter(Boolean).join(" ")} aria-label="Key points">
      <div class="key-points-head">
        <h3 class="key-points-title">{progress.next === null ? "All points covered" : "Key points"}</h3>
        <button
          type="button"
          class="answer-mini-btn"
          aria-pressed={shown}
          title="Points tick off as you say them. Click one to tick or untick it yourself"
          onClick={flip}
        >
          {shown ? "Hide" : "Show"}
        </button>
      </div>
      {shown && (
        <ul class="key-points-list">
          {progress.points.map((p, i) => {
            const next = progress.next === i;
            return (
              <li key={`${i}:${p.label}`}>
                <button
                  type="button"
                  class={["key-point", p.covered && "is-covered", next && "is-next"].filter(Boolean).join(" ")}
                  aria-pressed={p.covered}
                  title={p.covered ? "Mark as not said yet" : "Mark as said"}
                  disabled={!onToggle}
                  onClick={() => onToggle?.(i)}
                >
                  <span class="key-point-mark" aria-hidden="true">
                    {p.covered ? <Check size={14} /> : next ? <ArrowRight size={14} /> : <span class="key-point-dot" />}
                  </span>
                  {next && <span class="sr-only">Next: </span>}
                  <span class="key-point-label">{p.label}</span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

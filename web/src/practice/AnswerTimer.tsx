// How long the candidate has been answering, against a target band for the question.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { LiveState } from "../session/state";
import { answerTarget, formatRange, mmss, timerMessage } from "./practice";
import type { MockQuestion } from "../session/state";

/** Words of the candidate's turns (echoes left out) after the first `from` turns. */
export function candidateWords(live: Pick<LiveState, "turnOrder" | "turns">, from: number): number {
  let n = 0;
  for (const id of live.turnOrder.slice(from)) {
    const t = live.turns[id];
    if (!t || t.echo || t.speaker !== "candidate") continue;
    n += t.text.split(/\s+/).filter(Boolean).length;
  }
  return n;
}

export function AnswerTimer({ question, live }: { question: MockQuestion; live: Pick<LiveState, "turnOrder" | "turns"> }) {
  // The turns there were when the question appeared: only later ones count.
  const [from] = useState(() => live.turnOrder.length);
  const words = candidateWords(live, from);
  const target = useMemo(() => answerTarget(question), [question.drillKind, question.isFollowUp]);
  const firstWordAt = useRef<number | null>(null);
  if (words > 0 && firstWordAt.current === null) firstWordAt.current = Date.now();
  const [now, setNow] = useState(() => Date.now());
  const running = firstWordAt.current !== null;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);

  if (!running) {
    return (
      <div class="answer-timer" role="group" aria-label="Answer timer">
        <p class="answer-timer-hint">Take a moment to think first. A good answer here runs {formatRange(target)}.</p>
      </div>
    );
  }
  const elapsed = Math.max(0, (now - firstWordAt.current!) / 1000);
  const message = timerMessage(elapsed, target);
  const full = target[1] * 1.25;
  const pct = (s: number) => `${Math.min(100, (s / full) * 100)}%`;
  return (
    <div class={["answer-timer", message.over && "is-over"].filter(Boolean).join(" ")} role="group" aria-label="Answer timer">
      <div class="answer-timer-row">
        <span class="answer-timer-clock">{mmss(elapsed)}</span>
        <span class="answer-timer-words">
          · {words} word{words === 1 ? "" : "s"}
        </span>
        <span class="answer-timer-message" {...(message.over ? { role: "status", "aria-live": "polite" } : {})}>
          {message.text}
        </span>
      </div>
      <div class="answer-timer-bar" aria-hidden="true">
        <span class="answer-timer-band" style={{ left: pct(target[0]), width: `calc(${pct(target[1])} - ${pct(target[0])})` }} />
        <span class="answer-timer-mark" style={{ left: pct(elapsed) }} />
      </div>
    </div>
  );
}

// A recorded-style question: thinking time, then answer time, then it moves on by itself (once).
import { useEffect, useRef, useState } from "preact/hooks";
import { mmss, oneWayState } from "./practice";

export function OneWayTimer({ think, answer, onTimeUp }: { think: number; answer: number; onTimeUp: () => void }) {
  const [started] = useState(() => Date.now());
  const [now, setNow] = useState(started);
  const fired = useRef(false);
  const timeUp = useRef(onTimeUp);
  timeUp.current = onTimeUp;
  const s = oneWayState((now - started) / 1000, think, answer);
  const over = s.phase === "Time's up";
  useEffect(() => {
    if (over) return;
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, [over]);
  useEffect(() => {
    if (over && !fired.current) {
      fired.current = true;
      timeUp.current();
    }
  }, [over]);
  const total = s.phase === "Thinking time" ? think : answer;
  const remaining = total > 0 ? s.left / total : 0;
  return (
    <div class={["one-way-timer", `is-${s.phase === "Thinking time" ? "thinking" : over ? "over" : "answering"}`].join(" ")} role="group" aria-label="Time for this prompt">
      <div class="one-way-row">
        <span class="one-way-phase">{s.phase}</span>
        <span class="one-way-left" role="timer">
          {mmss(s.left)}
        </span>
      </div>
      <div class="one-way-bar" aria-hidden="true">
        <span style={{ width: `${Math.max(0, Math.min(1, remaining)) * 100}%` }} />
      </div>
      <p class="one-way-text">
        {s.phase === "Thinking time"
          ? `Plan your answer. Recording-style: you'll have ${mmss(answer)} to answer, and it moves on when time's up.`
          : "Look at the camera, not the screen. Finish your point before the time runs out."}
      </p>
    </div>
  );
}

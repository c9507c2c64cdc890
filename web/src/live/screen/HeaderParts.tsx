// Small pieces of the live header: the status pill, the capture chip and the session timer.
import { memo } from "preact/compat";
import { useEffect, useState } from "preact/hooks";
import { ActivityGlyph } from "../../session/code/ActivityGlyph";
import { sessionElapsedMs, type LiveState } from "../../session/state";
import type { CaptureHealth } from "../../session/health";
import { captureChip, formatSessionTime, statusPill } from "../../session/status";

type PillProps = { connection: LiveState["connection"]; state: string; providers: LiveState["providers"] };

// Memoised: the header stays put while an answer streams in below it.
export const StatusPill = memo(function StatusPill({ connection, state, providers }: PillProps) {
  const pill = statusPill({ connection, state, providers });
  return (
    <span class={`live-pill tone-${pill.tone}`} role="status" title={pill.label}>
      {pill.motion === "pulse" || pill.motion === "none" ? (
        <span class={["live-pill-dot", pill.motion === "pulse" && "is-pulsing"].filter(Boolean).join(" ")} aria-hidden="true" />
      ) : (
        <ActivityGlyph state={pill.motion} size={20} className="live-pill-glyph" />
      )}
      <span class="live-pill-label">{pill.label}</span>
    </span>
  );
});

export function CaptureChip({ health, state }: { health: CaptureHealth; state: string }) {
  const chip = captureChip(health, state);
  return (
    <span class="live-capture-chip" role="status" aria-label={chip.text} title={chip.tip}>
      {chip.text}
    </span>
  );
}

/** Time since the session started, refreshed every second while it runs. */
export const SessionTimer = memo(function SessionTimer({ startedAt, state }: Pick<LiveState, "startedAt" | "state">) {
  const running = state !== "paused" && state !== "ended" && startedAt !== null;
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return (
    <span class="live-timer" role="timer" aria-label="Session time">
      {formatSessionTime(sessionElapsedMs({ startedAt } as LiveState, now))}
    </span>
  );
});

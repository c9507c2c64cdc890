// The two audio-health pills of the live screen, "Mic" and "Interviewer", drawn from the health that
// useCaptureBridge evaluates. Hidden in compact mode (the evaluation keeps running in the hook).
//
// Offers: AudioHealthPills, HealthPill, LiveHealthPills.

import { useSyncExternalStore } from "preact/compat";
import { Tooltip } from "../../kit";
import type { HealthFeed } from "../../session/useCaptureBridge";
import { HEALTH_LABELS, type CaptureSource, type PillHealth } from "../../session/health";
import "./capture.css";

const BARS = [
  { at: 0.25, height: 4 },
  { at: 0.5, height: 8 },
  { at: 0.75, height: 12 },
];

const PILL_LABELS: Record<CaptureSource, string> = { mic: "Mic", system: "Interviewer" };

const tone = (state: PillHealth["state"]) =>
  state === "off" || state === "paused" ? "neutral" : state === "waiting" || state === "silent" ? "warn" : "good";

export function HealthPill({ source, health }: { source: CaptureSource; health: PillHealth }) {
  const label = PILL_LABELS[source];
  const stateLabel = HEALTH_LABELS[health.state];
  const showsLevel = health.state === "hearing" || health.state === "quiet";
  return (
    <Tooltip content={health.advice ?? `${label}: ${stateLabel}`} describe={false}>
      <span
        class={`audio-pill is-${tone(health.state)}`}
        data-source={source}
        data-state={health.state}
        tabIndex={0}
        aria-label={`${label} ${stateLabel}`}
      >
        <span class="audio-pill-bars" aria-hidden="true">
          {BARS.map((b) => (
            <i key={b.at} style={{ height: `${b.height}px` }} class={showsLevel && health.level >= b.at ? "lit" : ""} />
          ))}
        </span>
        {label} {stateLabel}
      </span>
    </Tooltip>
  );
}

export function AudioHealthPills({
  health,
  compact = false,
}: {
  health: Record<CaptureSource, PillHealth>;
  compact?: boolean;
}) {
  if (compact) return null;
  return (
    <div class="audio-pills">
      <HealthPill source="mic" health={health.mic} />
      <HealthPill source="system" health={health.system} />
      <span class="sr-only" aria-live="polite">
        {[health.mic.advice, health.system.advice].filter(Boolean).join(" ")}
      </span>
    </div>
  );
}

/** The pills of a running capture: they follow the feed themselves, so a level change redraws them alone. */
export function LiveHealthPills({ feed, compact = false }: { feed: HealthFeed; compact?: boolean }) {
  return compact ? null : <FedPills feed={feed} />;
}

function FedPills({ feed }: { feed: HealthFeed }) {
  const health = useSyncExternalStore(feed.subscribe, feed.get);
  return <AudioHealthPills health={health} />;
}

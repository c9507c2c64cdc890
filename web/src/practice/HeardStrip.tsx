// What Velto is hearing the candidate say, while they say it; the newest words set apart.
import type { LiveState } from "../session/state";

export function heardWords(live: Pick<LiveState, "turnOrder" | "turns">): string[] | null {
  for (let i = live.turnOrder.length - 1; i >= 0; i--) {
    const t = live.turns[live.turnOrder[i]!];
    if (!t || t.echo) continue;
    if (t.speaker !== "candidate" || t.final) return null;
    const words = t.text.split(/\s+/).filter(Boolean);
    return words.length ? words : null;
  }
  return null;
}

export function HeardStrip({ live }: { live: Pick<LiveState, "turnOrder" | "turns"> }) {
  const words = heardWords(live);
  if (!words) return null;
  const cut = Math.max(0, words.length - 3);
  return (
    <p class="heard-strip" role="status" aria-live="polite">
      <span class="heard-label">Velto heard: </span>
      {cut > 0 && <span>{words.slice(0, cut).join(" ")} </span>}
      <span class="heard-fresh">{words.slice(cut).join(" ")}</span>
    </p>
  );
}

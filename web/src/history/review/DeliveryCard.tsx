// How the user sounded over the session: six tiles against their comfortable ranges, the fillers they
// used most, and tips.
import type { Delivery } from "../model";
import { deliveryTiles, speakingMinutes } from "./review";

export function DeliveryCard({ delivery }: { delivery: Delivery }) {
  return (
    <section class="velto-card history-card" aria-labelledby="delivery-title">
      <h3 id="delivery-title" class="history-card-subtitle">
        How you sounded
      </h3>
      <p class="history-meta">From your side of the transcript — {speakingMinutes(delivery.speaking_seconds)} min of speaking.</p>
      <ul class="delivery-tiles">
        {deliveryTiles(delivery).map((t) => (
          <li key={t.label} class={["delivery-tile", t.verdict && (t.good ? "is-good" : "is-watch")].filter(Boolean).join(" ")}>
            <span class="delivery-label">{t.label}</span>
            <span class="delivery-value">
              {t.value}
              {t.unit && t.value !== "—" && <span class="delivery-unit"> {t.unit}</span>}
            </span>
            {t.verdict && <span class="delivery-verdict">{t.verdict}</span>}
          </li>
        ))}
      </ul>
      <details class="delivery-how">
        <summary>How these are measured</summary>
        <p>
          Only your side of the transcript counts. Pace is your words per minute while you speak; 110 to 170 is easy to follow.
          Filler words are “um”, “like” and the like per minute of your speech. Talk time is your share of everything said.
          Average answer is how long your answers run at your pace. Time to start is the typical silence before you begin an
          answer, and pauses mid-answer are silences of 3 seconds or more inside an answer.
        </p>
      </details>
      {delivery.top_fillers.length > 0 && (
        <p class="history-meta">
          Most used:{" "}
          {delivery.top_fillers.map((f, i) => (
            <span key={f.word} class="delivery-filler">
              {i > 0 && ", "}“{f.word}”{f.count !== null && ` ×${f.count}`}
            </span>
          ))}
        </p>
      )}
      {delivery.tips.length > 0 && (
        <ul class="history-bullets">
          {delivery.tips.map((t, i) => (
            <li key={i}>{t}</li>
          ))}
        </ul>
      )}
    </section>
  );
}

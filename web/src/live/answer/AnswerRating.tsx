// Thumbs up or down on an answer, and what was off about a bad one.
import { useState } from "preact/hooks";
import { ThumbsDown, ThumbsUp } from "lucide-preact";
import { IconButton } from "../../kit/Button";
import { RATING_REASONS, type Rating, type RatingValue } from "./ratings";

export function AnswerRating({
  value,
  onRate,
}: {
  value: Rating | null;
  onRate: (rating: RatingValue | null, reason?: string | null) => void;
}) {
  const [asking, setAsking] = useState(false);
  const up = value?.rating === "up";
  const down = value?.rating === "down";
  return (
    <span class="answer-rating">
      <IconButton
        label="Good answer"
        tip={up ? "Remove rating" : "Good answer"}
        icon={<ThumbsUp size={15} />}
        aria-pressed={up}
        class={up ? "is-on" : undefined}
        onClick={() => {
          setAsking(false);
          onRate(up ? null : "up");
        }}
      />
      <IconButton
        label="Not a good answer"
        tip={down ? "Remove rating" : "Not a good answer"}
        icon={<ThumbsDown size={15} />}
        aria-pressed={down}
        class={down ? "is-on" : undefined}
        onClick={() => {
          setAsking(!down);
          onRate(down ? null : "down");
        }}
      />
      {asking && (
        <div class="answer-reasons" role="group" aria-label="What was off?">
          <p class="answer-reasons-title">
            What was off? <span class="answer-reasons-note">Velto adjusts to what you keep telling it.</span>
          </p>
          <div class="answer-reasons-list">
            {RATING_REASONS.map((r) => (
              <button
                key={r.key}
                type="button"
                class="answer-chip-btn"
                aria-pressed={value?.reason === r.key}
                onClick={() => {
                  setAsking(false);
                  onRate("down", r.key);
                }}
              >
                {r.label}
              </button>
            ))}
            <button type="button" class="answer-chip-btn is-quiet" onClick={() => setAsking(false)}>
              Skip
            </button>
          </div>
        </div>
      )}
    </span>
  );
}

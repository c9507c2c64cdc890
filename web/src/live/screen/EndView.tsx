// What replaces the live screen when the server ends the session.
import { Button } from "../../kit/Button";
import { VeltoMark } from "../../kit/icons";
import { dragFromPress } from "../../prefs/chrome";
import { END_TEXTS, type EndKind } from "../../session/status";

export function EndView({
  kind,
  onBuyMinutes,
  onViewReview,
  onExit,
}: {
  kind: EndKind;
  onBuyMinutes: () => void;
  onViewReview: () => void;
  onExit: () => void;
}) {
  const text = END_TEXTS[kind];
  const minutes = kind === "minutes";
  return (
    <div class="live-end" data-end={kind}>
      <div class="live-end-strip" onMouseDown={dragFromPress} aria-hidden="true" />
      <div class="live-end-body">
        <VeltoMark size={40} weight="fill" class="live-end-logo" aria-hidden="true" />
        <div role="alert" class="live-end-text">
          <h1>{text.title}</h1>
          <p>{text.body}</p>
        </div>
        <div class="live-end-actions">
          {minutes && (
            <Button variant="primary" onClick={onBuyMinutes}>
              Buy minutes
            </Button>
          )}
          <Button variant={minutes ? "secondary" : "primary"} onClick={onViewReview}>
            View review
          </Button>
          <Button variant="secondary" onClick={onExit}>
            Back to home
          </Button>
        </div>
      </div>
    </div>
  );
}

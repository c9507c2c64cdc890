// The Review tab, in order: the scorecard, a mentor's view for practice rounds, how the user sounded,
// the per-question debrief and the follow-up.
import { WEB_APP_URL } from "../../api";
import { Button } from "../../kit";
import { mentorShareUrl, openWebLink } from "../../prefs/close";
import { DebriefPanel } from "./DebriefPanel";
import { DeliveryCard } from "./DeliveryCard";
import { FollowUpCard } from "./FollowUpCard";
import { ReviewPanel, type ReviewProps } from "./ReviewPanel";

export function ReviewTab({ detail, reload, drill }: ReviewProps) {
  const s = detail.session;
  const ended = s.status === "ended";
  const review = detail.summary?.review ?? null;
  return (
    <div class="history-stack">
      <ReviewPanel detail={detail} reload={reload} drill={drill} />
      {ended && s.type === "mock" && review && (
        <section class="velto-card history-card" aria-labelledby="mentor-title">
          <h3 id="mentor-title" class="history-card-subtitle">
            Ask a mentor
          </h3>
          <p class="history-meta">Share this report by a private link with someone you trust; they comment on each answer, no account needed.</p>
          <div class="history-actions">
            <Button variant="secondary" size="sm" onClick={() => void openWebLink(mentorShareUrl(WEB_APP_URL, s.id)).catch(() => {})}>
              Share for feedback
            </Button>
          </div>
        </section>
      )}
      {detail.summary?.delivery && <DeliveryCard delivery={detail.summary.delivery} />}
      {ended && <DebriefPanel sessionId={s.id} reviewKey={JSON.stringify(review)} />}
      {ended && s.type !== "mock" && (detail.turns.length > 0 || detail.questions.length > 0) && (
        <FollowUpCard sessionId={s.id} initial={detail.summary?.follow_up ?? null} />
      )}
    </div>
  );
}

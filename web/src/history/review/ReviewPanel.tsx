// The scorecard: the empty states and "Generate review", the overall score with its count-up, what
// went well and what to improve, the practice card, and one card per answered question.
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { apiClient } from "../../api";
import { Button, CosmicEmptyState, Notice, ScoreRing } from "../../kit";
import { motionLevel } from "../../kit/motion";
import { plural } from "../list";
import type { Review, SessionDetail } from "../model";
import { ReviewItemCard } from "./ReviewItemCard";
import {
  countUpValue,
  failureText,
  nothingSaidBody,
  practiceList,
  reviewState,
  scoreLabel,
  weakCount,
  weakQuestions,
} from "./review";

/** The score as shown: counting up over 900 ms at full motion, else the final value at once. */
export function useCountUp(target: number | null): number | null {
  const [value, setValue] = useState<number | null>(() => (target !== null && motionLevel() === "full" ? 0 : target));
  useEffect(() => {
    if (target === null || motionLevel() !== "full") {
      setValue(target);
      return;
    }
    let frame = 0;
    const start = performance.now();
    const step = (now: number) => {
      const v = countUpValue(target, now - start);
      setValue(v);
      if (v !== target) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return value;
}

export interface ReviewProps {
  detail: SessionDetail;
  /** Loads the session again, keeping what is shown; a failed reload is shown as such, never thrown. */
  reload: () => Promise<unknown>;
  /** Starts a drill of the whole session, or of one question by its number. */
  drill: (question?: number) => Promise<void>;
}

export function ReviewPanel({ detail, reload, drill }: ReviewProps) {
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const state = reviewState(detail);
  const generate = async () => {
    setWorking(true);
    setFailure(null);
    try {
      await apiClient.reviewSession(detail.session.id);
      await reload();
    } catch (err) {
      setFailure(failureText(err, "Couldn't generate the review."));
    } finally {
      setWorking(false);
    }
  };
  const error = failure !== null && <Notice tone="error">{failure}</Notice>;

  if (state === "nothing-said") {
    return <CosmicEmptyState variant="quiet" title="Nothing was said out loud" body={nothingSaidBody(detail.answers.length)} />;
  }
  if (state === "nothing-captured") {
    return (
      <CosmicEmptyState
        variant="quiet"
        title="Nothing was captured"
        body="No speech was heard and no questions were asked in this session, so there's nothing to review. If audio was on, check your microphone and interviewer audio with the tests on the start screen next time."
      />
    );
  }
  if (state === "not-yet" || state === "not-ended") {
    return (
      <div class="history-stack">
        <CosmicEmptyState
          variant="practice"
          title="No review yet"
          body={
            state === "not-yet"
              ? "Get a scorecard of how you answered each question — what landed, what was missing, and a stronger way to say it."
              : "Reviews are available once the session has ended."
          }
          action={
            state === "not-yet" && (
              <Button loading={working} loadingText="Reviewing your answers…" onClick={() => void generate()}>
                Generate review
              </Button>
            )
          }
        />
        {error}
      </div>
    );
  }
  return (
    <Scorecard
      review={detail.summary!.review!}
      negotiation={detail.session.negotiation}
      sessionId={detail.session.id}
      working={working}
      onRegenerate={() => void generate()}
      error={error}
      drill={drill}
    />
  );
}

function Scorecard({
  review,
  negotiation,
  sessionId,
  working,
  onRegenerate,
  error,
  drill,
}: {
  review: Review;
  negotiation: boolean;
  sessionId: string;
  working: boolean;
  onRegenerate: () => void;
  error: ComponentChildren;
  drill: (question?: number) => Promise<void>;
}) {
  const shown = useCountUp(review.overall_score);
  const weak = weakCount(review);
  const practice = practiceList(review);
  const scored = review.items.filter((i) => i.score !== null).length;
  const [drilling, setDrilling] = useState(false);
  const [drillFailure, setDrillFailure] = useState<string | null>(null);
  const drillAll = async () => {
    setDrilling(true);
    setDrillFailure(null);
    try {
      await drill();
    } catch (err) {
      setDrillFailure(failureText(err, "Couldn't start the practice round."));
    } finally {
      setDrilling(false);
    }
  };
  const jump = (n: number) => {
    const card = document.getElementById(`review-item-${n}`);
    card?.scrollIntoView({ block: "start", behavior: motionLevel() === "full" ? "smooth" : "auto" });
    card?.focus({ preventScroll: true });
  };

  return (
    <div class="history-stack">
      <section class="velto-card history-card review-score" aria-labelledby="review-score-title">
        <div class="review-score-ring" aria-hidden="true">
          {shown !== null ? <ScoreRing score={shown} size={76} /> : <span class="review-score-none">—</span>}
        </div>
        <div class="review-score-text">
          <h2 id="review-score-title" class="history-card-title">
            {scoreLabel(review.overall_score)}
          </h2>
          {review.overall_score !== null && <p class="sr-only">{`Review score ${review.overall_score} out of 5`}</p>}
          <p class="history-meta">
            {scored} of {plural(review.items.length, "question")} answered and scored
          </p>
          <div class="history-actions">
            {weak > 0 && !practice && (
              <Button
                size="sm"
                loading={drilling}
                title="A short mock round: your weakest questions again, with follow-ups, then a 30-second version"
                onClick={() => void drillAll()}
              >
                Drill {weakQuestions(weak)}
              </Button>
            )}
            <Button variant="secondary" size="sm" loading={working} loadingText="Working…" onClick={onRegenerate}>
              Regenerate
            </Button>
          </div>
        </div>
      </section>
      {error}
      {drillFailure !== null && <Notice tone="error">{drillFailure}</Notice>}
      {(review.strengths.length > 0 || review.improvements.length > 0) && (
        <div class="review-columns">
          {review.strengths.length > 0 && (
            <section class="velto-card history-card">
              <h3 class="history-card-subtitle">What went well</h3>
              <ul class="history-bullets">
                {review.strengths.map((t, i) => (
                  <li key={i}>{t}</li>
                ))}
              </ul>
            </section>
          )}
          {review.improvements.length > 0 && (
            <section class="velto-card history-card">
              <h3 class="history-card-subtitle">To improve</h3>
              <ul class="history-bullets">
                {review.improvements.map((t, i) => (
                  <li key={i}>{t}</li>
                ))}
              </ul>
            </section>
          )}
        </div>
      )}
      {practice && (
        <section class="velto-card history-card review-practice" aria-labelledby="review-practice-title">
          <h3 id="review-practice-title" class="history-card-subtitle">
            {practice.title}
          </h3>
          <ol class="review-practice-list">
            {practice.entries.map((e, i) => (
              <li key={i}>
                <span>{e.text}</span>
                {e.questions.map((n) => (
                  <button key={n} type="button" class="review-q-link" onClick={() => jump(n)}>
                    Q{n}
                  </button>
                ))}
              </li>
            ))}
          </ol>
          {weak > 0 && (
            <div class="review-practice-foot">
              <Button size="sm" loading={drilling} onClick={() => void drillAll()}>
                Practise these again
              </Button>
              <p class="history-meta">{`Practise these again: ${weakQuestions(weak)} out loud, with a follow-up on what was missing.`}</p>
            </div>
          )}
        </section>
      )}
      <ol class="review-items" aria-label="Questions">
        {review.items.map((item, i) => (
          <ReviewItemCard key={i} n={i + 1} item={item} negotiation={negotiation} sessionId={sessionId} drill={drill} />
        ))}
      </ol>
    </div>
  );
}

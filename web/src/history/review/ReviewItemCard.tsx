// One reviewed question: what the user said and how it sounded, the rubric, what was missing, a better
// way to say it, and the two actions on it (a drill of this question, keeping an answer to it).
import { useState } from "preact/hooks";
import { apiClient } from "../../api";
import { Badge, Button, Notice, TextArea } from "../../kit";
import { plural } from "../list";
import type { ReviewItem } from "../model";
import {
  DIMENSIONS,
  RUBRIC,
  failureText,
  fillInPieces,
  inPracticeQueue,
  lengthBadge,
  mmss,
  paceBadge,
  savePrefill,
  unanswered,
} from "./review";

export function ScoreDots({ score, class: cls }: { score: number | null; class?: string }) {
  const filled = score === null ? 0 : Math.round(Math.min(5, Math.max(0, score)));
  return (
    <span class={["review-dots", cls].filter(Boolean).join(" ")} role="img" aria-label={score === null ? "Not scored" : `${score} out of 5`}>
      {[1, 2, 3, 4, 5].map((i) => (
        <span key={i} class={i <= filled ? "is-on" : undefined} />
      ))}
    </span>
  );
}

const tone = (score: number) => (score >= 4 ? "good" : score >= 3 ? "mid" : "low");

/** Text with its fill-ins marked: the parts to replace with the user's own facts. */
export function FillIns({ text }: { text: string }) {
  return (
    <>
      {fillInPieces(text).map((p, i) =>
        p.fill ? (
          <mark key={i} class="review-fill">
            {p.text}
          </mark>
        ) : (
          p.text
        ),
      )}
    </>
  );
}

export function ReviewItemCard({
  n,
  item,
  negotiation,
  sessionId,
  drill,
}: {
  n: number;
  item: ReviewItem;
  negotiation: boolean;
  sessionId: string;
  drill: (question?: number) => Promise<void>;
}) {
  const [saving, setSaving] = useState(false);
  const [drilling, setDrilling] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const sp = item.speaking;
  const pace = sp?.words_per_minute ?? null;
  const badge = lengthBadge(item.answer_s);
  const rubric = RUBRIC.filter((c) => item.rubric[c.key]);
  const bars = DIMENSIONS.filter((d) => typeof item.dimensions[d.key] === "number");
  const hasFills = fillInPieces(item.better).some((p) => p.fill);

  const drillThis = async () => {
    setDrilling(true);
    setFailure(null);
    try {
      await drill(n);
    } catch (err) {
      setFailure(failureText(err, "Couldn't start the drill."));
    } finally {
      setDrilling(false);
    }
  };

  return (
    <li id={`review-item-${n}`} tabIndex={-1} class="velto-card history-card review-item">
      <div class="review-item-head">
        <span class="review-item-n">Q{n}</span>
        <p class="review-item-question">{item.question}</p>
        <ScoreDots score={item.score} />
      </div>
      {inPracticeQueue(item, negotiation) && (
        <span title="Answers scored 3 out of 5 or lower come back on a spaced schedule until you answer them well">
          <Badge tone="accent">In your practice queue</Badge>
        </span>
      )}
      {unanswered(item) ? (
        <p class="history-meta">No answer was captured for this question.</p>
      ) : (
        <details class="review-said">
          <summary>
            You said
            {item.answer_s !== null && ` · ${mmss(item.answer_s)}`}
            {item.words !== null && ` · ${plural(item.words, "word")}`}
            {badge && (
              <>
                {" "}
                <Badge tone="warning">{badge}</Badge>
              </>
            )}
          </summary>
          <p class="history-prose">{item.you_said}</p>
        </details>
      )}
      {sp && (
        <p class="review-speaking">
          {pace !== null && pace > 0 && (
            <span>
              {Math.round(pace)} words a minute
              {paceBadge(pace) && (
                <>
                  {" "}
                  <Badge tone="warning">{paceBadge(pace)}</Badge>
                </>
              )}
            </span>
          )}
          {sp.fillers !== null && (
            <span>
              {plural(sp.fillers, "filler")}
              {sp.top_fillers.length > 0 && ` (${sp.top_fillers.map((f) => `“${f}”`).join(", ")})`}
            </span>
          )}
          {sp.long_pauses !== null && <span>{plural(sp.long_pauses, "long pause")}</span>}
        </p>
      )}
      {item.feedback && <p class="history-prose">{item.feedback}</p>}
      {rubric.length > 0 && (
        <div class="review-rubric">
          <h4 class="review-label">How you answered</h4>
          {rubric.map((c) => {
            const r = item.rubric[c.key]!;
            return (
              <details key={c.key} class="review-criterion">
                <summary>
                  <span class="review-criterion-name">{c.label}</span>
                  <ScoreDots score={r.score} />
                  <span class="review-criterion-score">{r.score === null ? "—" : `${r.score}/5`}</span>
                </summary>
                {r.reason && <p>{r.reason}</p>}
                {r.quote && <blockquote>{r.quote}</blockquote>}
              </details>
            );
          })}
        </div>
      )}
      {item.improvement && (
        <p class="history-prose">
          <strong>Next time: </strong>
          {item.improvement}
        </p>
      )}
      {item.missing_points.length > 0 && (
        <div>
          <h4 class="review-label">What it missed</h4>
          <ul class="history-bullets">
            {item.missing_points.map((t, i) => (
              <li key={i}>{t}</li>
            ))}
          </ul>
        </div>
      )}
      {bars.length > 0 && (
        <ul class="review-bars" aria-label="Dimensions">
          {bars.map((d) => {
            const v = item.dimensions[d.key]!;
            return (
              <li key={d.key} class={`is-${tone(v)}`}>
                <span class="review-bar-name">{d.short}</span>
                <span class="review-bar" aria-hidden="true">
                  <span style={{ width: `${(Math.min(5, Math.max(0, v)) / 5) * 100}%` }} />
                </span>
                <span class="review-bar-score">{v}/5</span>
              </li>
            );
          })}
        </ul>
      )}
      {item.better && (
        <div class="review-better">
          <h4 class="review-label">Try saying</h4>
          <p class="history-prose">
            <FillIns text={item.better} />
          </p>
          {hasFills && (
            <p class="history-meta">Built only from what you said and your documents: fill in the highlighted parts with your own facts.</p>
          )}
        </div>
      )}
      <div class="history-actions">
        <Button
          variant="secondary"
          size="sm"
          loading={drilling}
          title="A short mock round: this question again, out loud, with a follow-up on what was missing"
          onClick={() => void drillThis()}
        >
          Try this one again
        </Button>
        {!saving && (
          <Button
            variant="ghost"
            size="sm"
            title="Keep your answer to this question: the copilot starts from it when it comes up in an interview"
            onClick={() => setSaving(true)}
          >
            Save as my answer
          </Button>
        )}
      </div>
      {failure !== null && <Notice tone="error">{failure}</Notice>}
      {saving && <SaveAnswerForm item={item} n={n} sessionId={sessionId} onClose={() => setSaving(false)} />}
    </li>
  );
}

export const SAVED_ANSWER_MAX = 3000;

export function SaveAnswerForm({
  item,
  n,
  sessionId,
  onClose,
}: {
  item: ReviewItem;
  n: number;
  sessionId: string;
  onClose: () => void;
}) {
  const [text, setText] = useState(() => savePrefill(item, SAVED_ANSWER_MAX));
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const id = `save-answer-${n}`;
  const save = async () => {
    setBusy(true);
    setResult(null);
    try {
      await apiClient.saveAnswer({ question: item.question, answer: text.trim(), sessionId });
      setResult({ ok: true, text: "Saved to your answers" });
    } catch (err) {
      setResult({ ok: false, text: failureText(err, "Couldn't save the answer.") });
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      class="review-save"
      onSubmit={(e) => {
        e.preventDefault();
        if (text.trim() && !busy) void save();
      }}
    >
      <label class="review-label" for={id}>
        Your answer to “{item.question}”
      </label>
      <TextArea id={id} rows={5} maxLength={SAVED_ANSWER_MAX} value={text} onInput={(e) => setText(e.currentTarget.value)} />
      <p class="history-meta">Make it sound like you. When this question comes up in an interview, the copilot starts from this answer.</p>
      <div class="history-actions">
        <Button type="submit" size="sm" loading={busy} loadingText="Saving…" disabled={!text.trim()}>
          Save answer
        </Button>
        <Button variant="ghost" size="sm" onClick={onClose}>
          Cancel
        </Button>
      </div>
      {result && (
        <p class={result.ok ? "review-saved" : "history-error"} role={result.ok ? "status" : "alert"}>
          {result.text}
        </p>
      )}
    </form>
  );
}

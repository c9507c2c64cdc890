// The per-question debrief: a radar of the concept scores, a timeline of the questions, the chosen
// question with the ideal answer, and a retry the backend scores.
import { useEffect, useState } from "preact/hooks";
import { apiClient } from "../../api";
import { Button, Notice, TextArea } from "../../kit";
import { CodeBlock } from "../../session/code/CodeBlock";
import { readAttempt, readDebrief, type Debrief, type DebriefItem } from "../model";
import {
  DIMENSIONS,
  RETRY_MAX,
  canSubmitRetry,
  failureText,
  latestScore,
  mmss,
  radarValues,
  signedDifference,
  validScore,
} from "./review";

export function DebriefPanel({ sessionId, reviewKey }: { sessionId: string; reviewKey: string }) {
  const [debrief, setDebrief] = useState<Debrief | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    apiClient.debrief(sessionId).then(
      (json) => {
        if (!alive) return;
        const next = readDebrief(json);
        setFailure(null);
        setDebrief(next);
        // The chosen question stays chosen while it is still there.
        setSelected((cur) => (cur && next.items.some((i) => i.question_id === cur) ? cur : (next.items[0]?.question_id ?? null)));
      },
      (err) => alive && setFailure(failureText(err, "Couldn't load the debrief.")),
    );
    return () => {
      alive = false;
    };
  }, [sessionId, reviewKey]);

  if (failure !== null && !debrief?.items.length) {
    return (
      <section class="velto-card history-card">
        <h3 class="history-card-subtitle">Question debrief</h3>
        <Notice tone="error">{failure}</Notice>
      </section>
    );
  }
  if (!debrief || debrief.items.length === 0) return null;
  const item = debrief.items.find((i) => i.question_id === selected) ?? debrief.items[0]!;
  const addAttempt = (questionId: string, attempt: DebriefItem["attempts"][number]) =>
    setDebrief((d) =>
      d && { ...d, items: d.items.map((i) => (i.question_id === questionId ? { ...i, attempts: [...i.attempts, attempt] } : i)) },
    );

  return (
    <section class="velto-card history-card debrief" aria-labelledby="debrief-title">
      <h3 id="debrief-title" class="history-card-subtitle">
        Question debrief
      </h3>
      {debrief.score_basis && <p class="history-meta">{debrief.score_basis}</p>}
      <ConceptRadar items={debrief.items} />
      <div>
        <h4 class="review-label">Question timeline</h4>
        <ol class="debrief-timeline">
          {debrief.items.map((i) => {
            const score = latestScore(i);
            return (
              <li key={i.question_id}>
                <button
                  type="button"
                  class="debrief-step"
                  aria-pressed={i.question_id === item.question_id}
                  onClick={() => setSelected(i.question_id)}
                >
                  <span class="debrief-step-head">
                    {`${mmss((i.time_ms ?? 0) / 1000)} · Q${i.index ?? "?"} · ${score === null ? "—" : score}/5`}
                  </span>
                  <span class="debrief-step-question">{i.question}</span>
                </button>
              </li>
            );
          })}
        </ol>
      </div>
      <DebriefQuestion key={item.question_id} sessionId={sessionId} item={item} onAttempt={(a) => addAttempt(item.question_id, a)} />
    </section>
  );
}

// Keyed by the question, so changing the question clears the retry text.
function DebriefQuestion({
  sessionId,
  item,
  onAttempt,
}: {
  sessionId: string;
  item: DebriefItem;
  onAttempt: (attempt: DebriefItem["attempts"][number]) => void;
}) {
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const latest = item.attempts.at(-1) ?? null;
  const submit = async () => {
    setBusy(true);
    setFailure(null);
    try {
      onAttempt(readAttempt(await apiClient.retryDebrief(sessionId, item.question_id, text)));
    } catch (err) {
      setFailure(failureText(err, "Couldn't score that retry."));
    } finally {
      setBusy(false);
    }
  };
  const id = `debrief-retry-${item.question_id}`;
  return (
    <div class="debrief-question">
      <p class="review-item-question">{item.question}</p>
      <h4 class="review-label">Your transcript / submitted answer</h4>
      <p class="history-prose">{item.transcript.trim() ? item.transcript : "No candidate answer was recorded for this question."}</p>
      {(item.ideal_answer || item.ideal_code) && (
        <>
          <h4 class="review-label">Velto ideal answer</h4>
          {item.ideal_answer && <p class="history-prose">{item.ideal_answer}</p>}
          {item.ideal_code && typeof item.ideal_code.content === "string" && <CodeBlock code={item.ideal_code} />}
        </>
      )}
      {item.feedback && <p class="history-prose">{item.feedback}</p>}
      {item.missing_points.length > 0 && (
        <>
          <h4 class="review-label">Missing key points</h4>
          <ul class="history-bullets">
            {item.missing_points.map((t, i) => (
              <li key={i}>{t}</li>
            ))}
          </ul>
        </>
      )}
      <p class="history-meta">
        {`Delivery: ${item.delivery_score === null ? "—" : `${item.delivery_score}/5`} · Clarity: ${item.clarity_score === null ? "—" : `${item.clarity_score}/5`}`}
      </p>
      <form
        class="debrief-retry"
        onSubmit={(e) => {
          e.preventDefault();
          if (canSubmitRetry(text) && !busy) void submit();
        }}
      >
        <label class="review-label" for={id}>
          Retry this question
        </label>
        <TextArea
          id={id}
          rows={5}
          maxLength={RETRY_MAX}
          placeholder="Answer in your own words, or paste your revised code."
          value={text}
          onInput={(e) => setText(e.currentTarget.value)}
        />
        <div class="history-actions">
          <Button type="submit" size="sm" loading={busy} loadingText="Assessing…" disabled={!canSubmitRetry(text)}>
            Score my retry
          </Button>
        </div>
      </form>
      {failure !== null && <Notice tone="error">{failure}</Notice>}
      {latest && (
        <div class="debrief-latest" role="status">
          <p class="debrief-latest-score">
            {`Latest retry: ${latest.score === null ? "—" : latest.score}/5`}
            {item.score !== null && latest.score !== null && ` · ${signedDifference(latest.score, item.score)} from the original`}
          </p>
          {latest.feedback && <p class="history-prose">{latest.feedback}</p>}
          {latest.missing_points.length > 0 && (
            <ul class="history-bullets">
              {latest.missing_points.map((t, i) => (
                <li key={i}>{t}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}

// Five axes at even angles from the top, rings at 1 to 5.
const R = 80;
const C = 100;
const point = (axis: number, value: number) => {
  const a = -Math.PI / 2 + (axis * 2 * Math.PI) / DIMENSIONS.length;
  const r = (value / 5) * R;
  return [C + r * Math.cos(a), C + r * Math.sin(a)] as const;
};

export function ConceptRadar({ items }: { items: readonly DebriefItem[] }) {
  const values = radarValues(items);
  const scores = DIMENSIONS.map((d) => values[d.key] ?? null);
  if (!scores.some(validScore)) return null;
  const all = scores.every(validScore);
  return (
    <figure class="radar" aria-labelledby="radar-title">
      <figcaption>
        <h4 id="radar-title" class="review-label">
          Concept depth radar
        </h4>
        <p class="history-meta">Scores 1–5 from this session. Latest retries replace their earlier assessments.</p>
      </figcaption>
      <div class="radar-body">
        <svg viewBox="0 0 200 200" class="radar-chart" aria-hidden="true">
          {[1, 2, 3, 4, 5].map((ring) => (
            <polygon key={ring} class="radar-ring" points={DIMENSIONS.map((_, i) => point(i, ring).join(",")).join(" ")} />
          ))}
          {DIMENSIONS.map((_, i) => (
            <line key={i} class="radar-axis" x1={C} y1={C} x2={point(i, 5)[0]} y2={point(i, 5)[1]} />
          ))}
          {all && <polygon class="radar-area" points={scores.map((v, i) => point(i, v!).join(",")).join(" ")} />}
          {scores.map((v, i) => (validScore(v) ? <circle key={i} class="radar-dot" cx={point(i, v)[0]} cy={point(i, v)[1]} r="3.5" /> : null))}
        </svg>
        <ul class="radar-list">
          {DIMENSIONS.map((d, i) => (
            <li key={d.key}>
              <span>{d.long}</span>
              <span class="radar-score">{validScore(scores[i]) ? `${scores[i]} / 5` : "Not assessed"}</span>
            </li>
          ))}
        </ul>
      </div>
    </figure>
  );
}

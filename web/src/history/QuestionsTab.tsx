// The questions of the session, each with its answers, then the answers whose question is unknown.
import { AnswerRating } from "../live/answer/AnswerRating";
import type { AnswerRatings } from "../live/answer/ratings";
import { CodeBlock } from "../session/code/CodeBlock";
import { detectScript } from "../session/options";
import { answersOf, looseAnswers, questionChip, sourceLabel } from "./detail";
import type { Answer, SessionDetail } from "./model";

const timeOfDay = (iso: string | null) => {
  const d = iso ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? new Intl.DateTimeFormat(undefined, { timeStyle: "short" }).format(d) : "";
};

export function QuestionsTab({ detail, ratings }: { detail: SessionDetail; ratings: AnswerRatings }) {
  const loose = looseAnswers(detail);
  if (detail.questions.length === 0 && loose.length === 0) return <p class="history-none">No questions were detected.</p>;
  return (
    <ol class="history-stack history-questions" aria-label="Questions and answers">
      {detail.questions.map((q) => (
        <li key={q.id} class="velto-card history-card history-question">
          <p class="history-question-meta">
            <span class="history-chip">{questionChip(q)}</span>
            <span>{sourceLabel(q.source)}</span>
            {q.created_at && <time>{timeOfDay(q.created_at)}</time>}
          </p>
          <p class="history-question-text" lang={detectScript(q.text) ?? undefined}>
            {q.text}
          </p>
          {answersOf(detail, q).map((a) => (
            <AnswerBlock key={a.id} answer={a} ratings={ratings} />
          ))}
        </li>
      ))}
      {loose.map((a) => (
        <li key={a.id} class="velto-card history-card history-question">
          {a.content.question && (
            <p class="history-question-text" lang={detectScript(a.content.question) ?? undefined}>
              {a.content.question}
            </p>
          )}
          <AnswerBlock answer={a} ratings={ratings} />
        </li>
      ))}
    </ol>
  );
}

function AnswerBlock({ answer, ratings }: { answer: Answer; ratings: AnswerRatings }) {
  const c = answer.content;
  return (
    <div class="history-answer">
      {c.direct_answer && (
        <p class="history-prose" lang={detectScript(c.direct_answer) ?? undefined}>
          {c.direct_answer}
        </p>
      )}
      {c.talking_points.length > 0 && (
        <ul class="history-bullets">
          {c.talking_points.map((t, i) => (
            <li key={i}>{t}</li>
          ))}
        </ul>
      )}
      {c.code && typeof c.code.content === "string" && c.code.content.trim() !== "" && <CodeBlock code={c.code} />}
      <div class="history-answer-foot">
        <AnswerRating value={ratings.get(answer.id)} onRate={(rating, reason) => ratings.rate(answer.id, rating, reason)} />
      </div>
    </div>
  );
}

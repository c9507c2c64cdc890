// The interviewer's question above the answer, or their words while they are still speaking.
import { memo } from "preact/compat";
import type { QuestionRecord, StoryData } from "../../session/protocol";
import { detectScript } from "../../session/options";
import type { LiveState, Turn } from "../../session/state";

export const QUESTION_TYPES: Record<string, string> = {
  behavioral: "Behavioral",
  technical: "Technical",
  coding: "Coding",
  system_design: "System design",
  resume: "Experience",
  leadership: "Leadership",
  salary: "Compensation",
  culture: "Culture fit",
  clarification: "Clarification",
  follow_up: "Follow-up",
};

/** The latest turn that is neither the candidate's nor an echo. */
export function liveTurn(s: Pick<LiveState, "turnOrder" | "turns">): Turn | null {
  for (let i = s.turnOrder.length - 1; i >= 0; i--) {
    const t = s.turns[s.turnOrder[i]!];
    if (t && t.speaker !== "candidate" && !t.echo) return t;
  }
  return null;
}

const STORY_PARTS = ["situation", "task", "action", "result"] as const;

function Story({ story }: { story: StoryData }) {
  const parts = STORY_PARTS.filter((k) => typeof story[k] === "string" && story[k]!.trim() !== "");
  return (
    <details class="question-story">
      <summary>
        From your story bank: <strong>{typeof story.title === "string" ? story.title : ""}</strong>
      </summary>
      <dl>
        {parts.map((k) => (
          <div key={k}>
            <dt>{k}</dt>
            <dd>{story[k]}</dd>
          </div>
        ))}
      </dl>
    </details>
  );
}

export const QuestionCard = memo(function QuestionCard({
  question,
  live,
  compact,
}: {
  question: QuestionRecord | null;
  /** The live turn; its words show while it is not final and is not the shown question's turn. */
  live: Turn | null;
  compact: boolean;
}) {
  const liveWords = live && !live.final && live.turn_id !== question?.turn_id ? live.text : null;
  const chat = question?.source === "chat";
  let text: string;
  if (liveWords !== null) text = liveWords;
  else if (!question) text = "Waiting for the interviewer’s question…";
  else if (chat) {
    const prompt = question.text.trim();
    text = prompt ? (compact ? `You asked: ${prompt}` : prompt) : "A reply to your chat message";
  } else text = question.text;
  const chip =
    liveWords === null && question && !chat
      ? question.is_follow_up
        ? "Follow-up"
        : (QUESTION_TYPES[question.type ?? ""] ?? null)
      : null;
  return (
    <section class={["question-card", compact && "is-compact"].filter(Boolean).join(" ")} aria-label="Question">
      {!compact && (
        <div class="question-head">
          <span class="question-who">{chat && liveWords === null ? "You asked in chat" : "Interviewer"}</span>
          {chip && <span class="answer-badge">{chip}</span>}
        </div>
      )}
      <p
        class={["question-text", liveWords !== null && "is-live", !question && liveWords === null && "is-waiting"].filter(Boolean).join(" ")}
        lang={detectScript(text) ?? undefined}
        aria-live="off"
      >
        {text}
      </p>
      {liveWords === null && question?.story && <Story story={question.story} />}
    </section>
  );
});

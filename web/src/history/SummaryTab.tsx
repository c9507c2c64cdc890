// The session's summary: its text, the counts and the language it was written in, and its lists.
import { detectScript, writtenInLabel } from "../session/options";
import { joinDot } from "../kit/format";
import { plural } from "./list";
import type { Summary } from "./model";

export function SummaryTab({ summary }: { summary: Summary | null }) {
  if (!summary) return <p class="history-none">No summary yet — summaries are generated when a session ends.</p>;
  const lists: Array<[string, string[]]> = [
    ["Questions asked", summary.questions_asked],
    ["Topics covered", summary.topics],
    ["Important follow-ups", summary.important_follow_ups],
    ["Potential weak areas", summary.potential_weak_areas],
    ["Suggested preparation", summary.suggested_preparation],
  ];
  return (
    <div class="history-stack">
      <section class="velto-card history-card" aria-labelledby="summary-title">
        <h2 id="summary-title" class="history-card-title">
          Session summary
        </h2>
        <p class="history-prose" lang={detectScript(summary.summary) ?? undefined}>
          {summary.summary}
        </p>
        <p class="history-meta">
          {joinDot([
            plural(summary.question_count, "question"),
            plural(summary.follow_up_count, "follow-up"),
            summary.language ? writtenInLabel(summary.language) : "",
          ])}
        </p>
      </section>
      {lists
        .filter(([, items]) => items.length > 0)
        .map(([title, items]) => (
          <section key={title} class="velto-card history-card">
            <h3 class="history-card-subtitle">{title}</h3>
            <ul class="history-bullets">
              {items.map((t, i) => (
                <li key={i} lang={detectScript(t) ?? undefined}>
                  {t}
                </li>
              ))}
            </ul>
          </section>
        ))}
    </div>
  );
}

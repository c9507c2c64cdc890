// The interviews coming up in the web app's job tracker, each one a button that prefills the session
// from it, and the card of the interview in use.
//
// Offers: TrackerImport, TrackerImportProps, TrackerContextCard.

import { useEffect, useState } from "preact/hooks";
import { apiClient, type TrackerEntry } from "../api";
import { Button } from "../kit";
import { interviewDateLabel, roundLabel, upcomingInterviews } from "../kit/tracker";
import { contextSummary } from "./documents";
import type { TrackerContext } from "./session";

export interface TrackerImportProps {
  /** The entry whose context is loading, if any. */
  loadingId: string | null;
  onUse: (entryId: string) => void;
  jobTracker?: () => Promise<TrackerEntry[]>;
}

export function TrackerImport({ loadingId, onUse, jobTracker = () => apiClient.jobTracker() }: TrackerImportProps) {
  const [entries, setEntries] = useState<TrackerEntry[]>([]);
  useEffect(() => {
    let alive = true;
    jobTracker().then(
      (list) => alive && setEntries(upcomingInterviews(Array.isArray(list) ? list : [], new Date(), 14, 5)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  if (entries.length === 0) return null;
  return (
    <div class="tracker-import">
      <p class="tracker-caption">Coming up in your job tracker on the web</p>
      <ul class="tracker-list">
        {entries.map((e) => {
          const when = e.next_at ? interviewDateLabel(e.next_at) : "";
          const round = roundLabel(e.round_type, e.round_number);
          const line = when ? [when, round].filter(Boolean).join(" · ") : "Interviewing · no date yet";
          return (
            <li key={e.id}>
              <button type="button" class="tracker-entry" disabled={loadingId !== null} onClick={() => onUse(e.id)}>
                <span class="tracker-entry-text">
                  <span class="tracker-entry-title">
                    {e.company} · {e.title}
                  </span>
                  <span class="tracker-entry-line">{line}</span>
                </span>
                <span class="tracker-entry-action">{loadingId === e.id ? "Loading…" : "Use"}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

const notesOf = (v: unknown) => (Array.isArray(v) ? v.filter((n): n is string => typeof n === "string" && n.trim() !== "") : []);

export function TrackerContextCard({ context, onDrop }: { context: TrackerContext; onDrop: () => void }) {
  const head = [context.company, context.round?.label || context.role].filter((p) => typeof p === "string" && p).join(" · ");
  const summary = contextSummary(context);
  return (
    <div class="tracker-card" role="status">
      {head && <p class="tracker-card-head">{head}</p>}
      {summary && <p class="tracker-card-line">Loaded: {summary}.</p>}
      {notesOf(context.notes).map((n, i) => (
        <p key={i} class="tracker-card-note">
          {n}
        </p>
      ))}
      <Button variant="ghost" size="sm" onClick={onDrop}>
        Don't use this interview
      </Button>
    </div>
  );
}

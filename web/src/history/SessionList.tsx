// The list of past sessions: loading, failure, empty, the Show filter and search, and one row each.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { ChevronRight } from "lucide-preact";
import { apiClient } from "../api";
import type { SessionSummary } from "../api/endpoints";
import { Badge, Button, CosmicEmptyState, ErrorNotice, PageHeader, ScoreRing, SearchField, SegmentedControl, SessionTypeIcon } from "../kit";
import { errorText, formatDateTime, formatDuration, joinDot, sessionSubtitle } from "../kit/format";
import { Skeleton, useSkeletonPhase } from "../kit/skeleton";
import { languagePairLabel } from "../session/options";
import { listSubtitle, orderSessions, plural, scoresOf, sessionTime, visibleSessions, type ShowFilter } from "./list";

const SHOW: Array<{ value: ShowFilter; label: string }> = [
  { value: "all", label: "All" },
  { value: "copilot", label: "Copilot" },
  { value: "practice", label: "Practice" },
];

export interface ListView {
  show: ShowFilter;
  search: string;
}

export function SessionList({
  view,
  onView,
  onOpen,
  onResume,
  onNewSession,
  focusId,
}: {
  view: ListView;
  onView: (view: ListView) => void;
  onOpen: (id: string) => void;
  onResume: (session: SessionSummary) => void;
  onNewSession: () => void;
  /** The row to give focus once the list shows (the session the user came back from). */
  focusId?: string | null;
}) {
  const [sessions, setSessions] = useState<SessionSummary[] | null>(null);
  const [scores, setScores] = useState<Record<string, number>>({});
  const [failure, setFailure] = useState<string | null>(null);
  // Answers of an earlier load or of an unmounted list are dropped.
  const generation = useRef(0);
  const listRef = useRef<HTMLUListElement>(null);

  const load = useCallback(() => {
    const mine = ++generation.current;
    setFailure(null);
    setSessions(null);
    apiClient.listSessions().then(
      (list) => mine === generation.current && setSessions(orderSessions(Array.isArray(list) ? list : [])),
      (err) => mine === generation.current && setFailure(errorText(err)),
    );
    // Scores only decorate the rows: a failure leaves them out.
    apiClient.progress().then(
      (p) => mine === generation.current && setScores(scoresOf(p)),
      () => {},
    );
  }, []);

  useEffect(() => {
    load();
    return () => void generation.current++;
  }, []);

  // A quick load shows no skeleton; a skeleton once shown stays long enough to be read.
  const phase = useSkeletonPhase(sessions === null && failure === null);
  const ready = sessions !== null && phase === "done";

  useEffect(() => {
    if (!ready || !focusId) return;
    listRef.current?.querySelector<HTMLElement>(`[data-session="${CSS.escape(focusId)}"]`)?.focus();
  }, [ready, sessions]);

  const shown = sessions ? visibleSessions(sessions, view.show, view.search) : [];
  return (
    <div class="history-page">
      <PageHeader title="History" subtitle={sessions ? listSubtitle(sessions, scores) : undefined} />
      {failure !== null ? (
        <ErrorNotice title="Couldn't load your sessions" onRetry={load}>
          {failure}
        </ErrorNotice>
      ) : !ready ? (
        phase === "skeleton" && <Skeleton variant="session-row" count={5} label="Loading your sessions" />
      ) : sessions.length === 0 ? (
        <CosmicEmptyState
          variant="copilot"
          title="No sessions yet"
          body="When you end a live session, its transcript and summary are saved here."
          action={<Button onClick={onNewSession}>Start a session</Button>}
        />
      ) : (
        <>
          <div class="history-tools">
            <SegmentedControl label="Show" size="sm" options={SHOW} value={view.show} onChange={(show) => onView({ ...view, show })} />
            <SearchField
              class="history-search"
              placeholder="Search sessions"
              value={view.search}
              onInput={(e) => onView({ ...view, search: e.currentTarget.value })}
            />
          </div>
          {shown.length === 0 ? (
            <p class="history-none">No sessions match.</p>
          ) : (
            <ul ref={listRef} class="history-list" aria-label="Sessions">
              {shown.map((s) => (
                <SessionRow key={s.id} session={s} score={scores[s.id]} onOpen={onOpen} onResume={onResume} />
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

function SessionRow({
  session: s,
  score,
  onOpen,
  onResume,
}: {
  session: SessionSummary;
  score: number | undefined;
  onOpen: (id: string) => void;
  onResume: (session: SessionSummary) => void;
}) {
  const ended = s.status === "ended";
  const time = sessionTime(s);
  const pair = languagePairLabel(s.language, s.answer_language);
  const chips = [
    s.duration_seconds ? formatDuration(s.duration_seconds) : null,
    pair,
    plural(s.question_count ?? 0, "question"),
  ].filter((c): c is string => !!c);
  return (
    <li class="history-row">
      <button type="button" class="history-row-main" data-session={s.id} onClick={() => onOpen(s.id)}>
        <SessionTypeIcon type={s.type} />
        <span class="history-row-text">
          <span class="history-row-title">
            <span class="history-row-name">{s.title}</span>
            {!ended && <Badge tone={s.status === "live" ? "warning" : "neutral"}>{s.status === "live" ? "Unfinished" : "Not started"}</Badge>}
          </span>
          <span class="history-row-line">{joinDot([sessionSubtitle(s), time ? formatDateTime(time) : ""])}</span>
          <span class="history-chips">
            {chips.map((c) => (
              <span key={c} class="history-chip">
                {c}
              </span>
            ))}
          </span>
        </span>
        {typeof score === "number" && <ScoreRing score={score} size={36} />}
        {ended && <ChevronRight class="history-row-chevron" size={16} aria-hidden="true" />}
      </button>
      {!ended && (
        <Button variant="secondary" size="sm" class="history-rejoin" onClick={() => onResume(s)}>
          Rejoin
        </Button>
      )}
    </li>
  );
}

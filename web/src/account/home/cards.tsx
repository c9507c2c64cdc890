// The home screen's rows and side cards. Each loads or fails on its own, and silently.
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { ArrowUpRight, ChevronRight, X } from "lucide-preact";
import { apiClient, WEB_APP_URL } from "../../api";
import type { Entitlements, SessionSummary, TrackerEntry } from "../../api/endpoints";
import { Badge, ScoreRing, SessionTypeIcon } from "../../kit/display";
import { formatDuration, joinDot, sessionSubtitle } from "../../kit/format";
import { interviewDateLabel, roundLabel } from "../../kit/tracker";
import { openBilling, openWebLink, webLink, webLinkOnOrigin } from "../../prefs/close";
import { settings } from "../../prefs/settings";
import { LoadingGate } from "../../kit/skeleton";
import { dueLabel, dueTodayItems, minutesLeft, pickPromo, PROMOS, sessionDateLabel, type JobAction } from "./home";

const ignore = () => {};
const open = (url: string) => void openWebLink(url).catch(ignore);

const OpensInBrowser = () => <span class="sr-only"> (opens in your browser)</span>;

// A side card: its title (which names the card), a caption, and optionally something at the right.
function HomeCard({
  id,
  title,
  caption,
  aside,
  class: cls,
  children,
}: {
  id: string;
  title: ComponentChildren;
  caption: ComponentChildren;
  aside?: ComponentChildren;
  class?: string;
  children?: ComponentChildren;
}) {
  return (
    <section class={["velto-card home-card", cls].filter(Boolean).join(" ")} aria-labelledby={id}>
      <div class="home-card-top">
        <div class="home-card-head">
          <h3 id={id} class="home-card-title">
            {title}
          </h3>
          <p class="home-card-caption">{caption}</p>
        </div>
        {aside}
      </div>
      {children}
    </section>
  );
}

// ---- Recent sessions ----

export function RecentSessionRow({
  session,
  score,
  onResume,
  onOpen,
}: {
  session: SessionSummary;
  score: number | undefined;
  onResume: (session: SessionSummary) => void;
  onOpen: (id: string) => void;
}) {
  const line = joinDot([
    sessionSubtitle(session),
    sessionDateLabel(session.started_at, session.created_at, new Date()),
    session.duration_seconds ? formatDuration(session.duration_seconds) : "",
  ]);
  const body = (
    <>
      <SessionTypeIcon type={session.type} size="sm" />
      <span class="home-row-text">
        <span class="home-row-title">{session.title}</span>
        {line && <span class="home-row-line">{line}</span>}
      </span>
    </>
  );
  if (session.status !== "ended") {
    return (
      <div class="home-row">
        {body}
        <Badge tone={session.status === "live" ? "warning" : "neutral"}>
          {session.status === "live" ? "Unfinished" : "Not started"}
        </Badge>
        <button type="button" class="velto-btn velto-btn-secondary velto-btn-sm" onClick={() => onResume(session)}>
          Rejoin
        </button>
      </div>
    );
  }
  return (
    <button type="button" class="home-row is-button" onClick={() => onOpen(session.id)}>
      {body}
      {typeof score === "number" ? (
        <ScoreRing score={score} size={32} />
      ) : (
        <span class="home-row-note">{session.question_count > 0 ? "Not scored" : "No questions"}</span>
      )}
      <ChevronRight size={16} class="home-row-chevron" aria-hidden="true" />
    </button>
  );
}

// ---- Due today ----

export function DueTodayCard() {
  const [items, setItems] = useState<JobAction[]>([]);
  useEffect(() => {
    let alive = true;
    apiClient.call<{ items?: JobAction[] }>("/v1/jobs/actions").then(
      (reply) => alive && setItems(dueTodayItems(reply?.items, new Date())),
      ignore,
    );
    return () => {
      alive = false;
    };
  }, []);
  if (items.length === 0) return null;
  const now = new Date();
  return (
    <HomeCard id="home-due-title" title="Due today" caption="From your daily overview on the web">
      <ul class="home-due-list">
        {items.map((item) => (
          <li key={item.id}>
            <button
              type="button"
              class="home-due-item"
              onClick={() => {
                // The path comes from the server: only a page of the web app itself is opened.
                const url = webLinkOnOrigin(WEB_APP_URL, String(item.path ?? ""), "home-due-today");
                if (url) open(url);
              }}
            >
              <span class="home-due-text">
                <span class="home-due-title">{item.title}</span>
                <span class={item.overdue ? "home-due-when is-overdue" : "home-due-when"}>{dueLabel(item, now)}</span>
              </span>
              <ArrowUpRight size={14} aria-hidden="true" />
              <OpensInBrowser />
            </button>
          </li>
        ))}
      </ul>
    </HomeCard>
  );
}

// ---- Upcoming interviews ----

const monthDay = (time: string | null) => {
  const d = time ? new Date(time) : null;
  if (!d || Number.isNaN(d.getTime())) return ["—", "?"];
  return [new Intl.DateTimeFormat(undefined, { month: "short" }).format(d), String(d.getDate())];
};

export function UpcomingInterviewsCard({
  entries,
  onPrepareInterview,
}: {
  entries: TrackerEntry[] | null;
  onPrepareInterview: (entry: TrackerEntry) => void;
}) {
  return (
    <HomeCard id="home-upcoming-title" title="Upcoming interviews" caption="From your job tracker on the web">
      <LoadingGate loading={entries === null} variant="line" count={2} label="Loading your interviews">
        {entries === null ? null : entries.length === 0 ? (
          <p class="home-card-empty">
            Nothing booked in the next two weeks. Add an interview date to a job in your{" "}
            <button
              type="button"
              class="home-link"
              onClick={() => open(webLink(WEB_APP_URL, "/jobs/tracker", "home-upcoming"))}
            >
              job tracker
              <OpensInBrowser />
            </button>{" "}
            and it shows here, ready to prepare.
          </p>
        ) : (
          <ul class="home-upcoming-list">
            {entries.map((entry) => {
              const [month, day] = monthDay(entry.next_at);
              const when = entry.next_at
                ? joinDot([interviewDateLabel(entry.next_at), roundLabel(entry.round_type, entry.round_number)])
                : "No date yet";
              return (
                <li key={entry.id}>
                  <button type="button" class="home-upcoming-item" onClick={() => onPrepareInterview(entry)}>
                    <span class="home-date-tile" aria-hidden="true">
                      <span class="home-date-month">{month}</span>
                      <span class="home-date-day">{day}</span>
                    </span>
                    <span class="home-upcoming-text">
                      <span class="home-upcoming-company">{entry.company}</span>
                      <span class="home-upcoming-line">{joinDot([entry.title, when])}</span>
                    </span>
                    <span class="home-upcoming-action">
                      Prepare<span class="sr-only"> a session for {entry.company}</span>
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </LoadingGate>
    </HomeCard>
  );
}

// ---- Plan ----

export function PlanCard({ plan }: { plan: Entitlements | null }) {
  const credits = plan?.credits ?? null;
  const minutes = credits ? minutesLeft(credits) : null;
  const low = minutes !== null && minutes < 10;
  return (
    <HomeCard
      id="home-plan-title"
      title={credits ? "Interview minutes" : "Your plan"}
      caption={credits ? "Live and mock sessions both use them" : (plan?.label ?? "Loading…")}
      aside={
        credits?.resume !== null && credits?.resume !== undefined ? (
          <span class="home-plan-resume">
            {credits.resume} Resume credit{credits.resume === 1 ? "" : "s"}
          </span>
        ) : null
      }
    >
      {credits && (
        <p class="home-plan-minutes">
          <span class={low ? "home-plan-number is-low" : "home-plan-number"}>{minutes}</span> min left
        </p>
      )}
      {credits && minutes === 0 && credits.welcome_missed && (
        <p class="home-plan-note">
          The free starter minutes go to one new account per network each month, so this one didn't get them.
        </p>
      )}
      <button
        type="button"
        class={`velto-btn ${low ? "velto-btn-primary" : "velto-btn-secondary"} velto-btn-md home-plan-button`}
        onClick={() => void openBilling().catch(ignore)}
      >
        {!credits ? "Plan & billing" : low ? "Buy minutes" : "Buy more minutes"}
      </button>
    </HomeCard>
  );
}

// ---- Promotions ----

export function PromoCard() {
  // Read once per mount; the stored count moves on once per mount.
  const [seen] = useState(() => settings.promoSeen.get());
  useEffect(() => settings.promoSeen.set(seen + 1), []);
  const [hidden, setHidden] = useState(() => settings.promoHidden.get());
  const entry = pickPromo(PROMOS, hidden, seen);
  if (!entry) return null;
  const hide = () => {
    const next = [...new Set([...settings.promoHidden.get(), entry.id])];
    settings.promoHidden.set(next);
    setHidden(next);
  };
  return (
    <section class="velto-card home-card home-promo" aria-labelledby="home-promo-title">
      <div class="home-promo-head">
        <p class="home-card-caption">More from Velto</p>
        <button
          type="button"
          class="home-promo-close"
          title="Don't show this again"
          aria-label={`Don't show ${entry.name} here again`}
          onClick={hide}
        >
          <X size={14} aria-hidden="true" />
        </button>
      </div>
      <h3 id="home-promo-title" class="home-card-title">
        {entry.name}
      </h3>
      <p class="home-promo-line">{entry.line}</p>
      <button type="button" class="home-link" onClick={() => open(webLink(WEB_APP_URL, entry.path, "home-promo"))}>
        {entry.action}
        <OpensInBrowser />
      </button>
    </section>
  );
}

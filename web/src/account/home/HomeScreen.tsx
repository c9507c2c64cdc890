// The home screen: a greeting with the two main actions, quick starts, the latest sessions, and a side
// column with what is due, the upcoming interviews, the minutes left and a card about the web app.
// Everything shown is read from the backend; the actions only navigate or open web app pages.
import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { Code, Hand, Sparkles, Users } from "lucide-preact";
import type { LucideProps } from "lucide-preact";
import type { ComponentType } from "preact";
import { apiClient } from "../../api";
import type { SessionSummary, TrackerEntry, User } from "../../api/endpoints";
import { useEntitlements } from "../../kit/hooks";
import { ListeningScene, SpotFrame } from "../../kit/scenes";
import { upcomingInterviews } from "../../kit/tracker";
import { AppHeader, type AppChrome } from "../../prefs/chrome";
import { PrivacyChoiceCard } from "../../prefs/privacy";
import { LoadingGate } from "../../kit/skeleton";
import { UpdateBanner } from "../../prefs/update";
import { DueTodayCard, PlanCard, PromoCard, RecentSessionRow, UpcomingInterviewsCard } from "./cards";
import { firstName, greeting } from "./home";
import "./home.css";

export interface HomeScreenProps {
  user: User | null;
  chrome: AppChrome;
  notice?: ComponentChildren;
  hidePromos?: boolean;
  onNewSession: (type?: string) => void;
  onPrepareInterview: (entry: TrackerEntry) => void;
  onResume: (session: SessionSummary) => void;
  onOpenHistory: () => void;
  onOpenSession: (id: string) => void;
}

export const QUICK_START: ReadonlyArray<{ type: string; title: string; text: string; glyph: ComponentType<LucideProps> }> = [
  { type: "interview", title: "Interview", text: "Answers from your resume and the job post.", glyph: Sparkles },
  { type: "coding", title: "Coding round", text: "The approach, the code and its complexity.", glyph: Code },
  { type: "meeting", title: "Meeting", text: "Stay sharp in professional calls.", glyph: Users },
  { type: "mock", title: "Mock interview", text: "The AI asks out loud; you practise.", glyph: Hand },
];

const ignore = () => {};

function scoresOf(progress: unknown): Record<string, number> {
  const points = (progress as { points?: unknown } | null)?.points;
  const out: Record<string, number> = {};
  if (!Array.isArray(points)) return out;
  for (const p of points) {
    if (p && typeof p.id === "string" && typeof p.overall_score === "number") out[p.id] = p.overall_score;
  }
  return out;
}

export function HomeScreen({
  user,
  chrome,
  notice,
  hidePromos = false,
  onNewSession,
  onPrepareInterview,
  onResume,
  onOpenHistory,
  onOpenSession,
}: HomeScreenProps) {
  const [sessions, setSessions] = useState<SessionSummary[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [scores, setScores] = useState<Record<string, number>>({});
  const [upcoming, setUpcoming] = useState<TrackerEntry[] | null>(null);
  const plan = useEntitlements(apiClient.entitlements);
  // Answers of an unmounted screen or of an earlier "Try again" are dropped.
  const generation = useRef(0);

  const loadRecent = useCallback(() => {
    const mine = ++generation.current;
    setFailed(false);
    setSessions(null);
    apiClient.listSessions().then(
      (list) => mine === generation.current && setSessions(Array.isArray(list) ? list : []),
      () => {
        if (mine !== generation.current) return;
        setSessions([]);
        setFailed(true);
      },
    );
    apiClient.progress().then((p) => mine === generation.current && setScores(scoresOf(p)), ignore);
  }, []);

  useEffect(() => {
    loadRecent();
    let alive = true;
    apiClient.jobTracker().then(
      (entries) => alive && setUpcoming(upcomingInterviews(Array.isArray(entries) ? entries : [], new Date(), 14, 3)),
      () => alive && setUpcoming([]),
    );
    return () => {
      alive = false;
      generation.current++;
    };
  }, []);

  const name = firstName(user?.name);
  return (
    <div class="home-screen">
      <AppHeader
        current="home"
        onNavigate={chrome.onNavigate}
        onNewSession={chrome.onNewSession}
        account={chrome.account}
        update={false}
      />
      {notice && <div class="home-notice">{notice}</div>}
      <div class="home-banner">
        <UpdateBanner />
      </div>
      <div class="home-scroll">
        <div class="home-content">
          <PrivacyChoiceCard />
          <section class="home-hero" aria-labelledby="home-hero-title">
            <div class="home-hero-text">
              <p class="home-greeting">
                {greeting(new Date())}
                {name ? `, ${name}` : ""}
              </p>
              <h1 id="home-hero-title" class="home-hero-title">
                Ready for your next interview?
              </h1>
              <p class="home-hero-line">
                Velto listens to your call, spots the interviewer’s question, and streams a short answer you can glance at
                while you speak.
              </p>
              <div class="home-hero-actions">
                <button type="button" class="velto-btn velto-btn-primary velto-btn-md" onClick={() => onNewSession()}>
                  Start a session
                </button>
                <button
                  type="button"
                  class="velto-btn velto-btn-secondary velto-btn-md"
                  onClick={() => onNewSession("mock")}
                >
                  Practise first
                </button>
              </div>
            </div>
            <ListeningScene class="home-hero-art" />
          </section>

          <div class="home-columns">
            <div class="home-main">
              <section aria-labelledby="home-quick-title">
                <h2 id="home-quick-title" class="home-section-title">
                  Quick start
                </h2>
                <div class="home-quick">
                  {QUICK_START.map((q) => (
                    <button key={q.type} type="button" class="home-quick-item" onClick={() => onNewSession(q.type)}>
                      <SpotFrame glyph={q.glyph} />
                      <span class="home-quick-text">
                        <span class="home-quick-title">{q.title}</span>
                        <span class="home-quick-line">{q.text}</span>
                      </span>
                    </button>
                  ))}
                </div>
              </section>

              <section aria-labelledby="home-recent-title">
                <div class="home-section-head">
                  <h2 id="home-recent-title" class="home-section-title">
                    Recent sessions
                  </h2>
                  <button type="button" class="home-link" onClick={onOpenHistory}>
                    All sessions
                  </button>
                </div>
                <div class="velto-card home-recent">
                  <LoadingGate loading={sessions === null} variant="session-row" count={3} label="Loading your sessions">
                    {sessions === null ? null : failed ? (
                      <div class="home-recent-empty" role="alert">
                        <p class="home-recent-empty-title">Couldn't load your sessions</p>
                        <p>Check your internet connection, then try again.</p>
                        <button type="button" class="velto-btn velto-btn-secondary velto-btn-sm" onClick={loadRecent}>
                          Try again
                        </button>
                      </div>
                    ) : sessions.length === 0 ? (
                      <div class="home-recent-empty">
                        <p class="home-recent-empty-title">No sessions yet</p>
                        <p>After a session, its transcript, answers and review score show here.</p>
                      </div>
                    ) : (
                      <ul class="home-recent-list">
                        {sessions.slice(0, 5).map((s) => (
                          <li key={s.id}>
                            <RecentSessionRow session={s} score={scores[s.id]} onResume={onResume} onOpen={onOpenSession} />
                          </li>
                        ))}
                      </ul>
                    )}
                  </LoadingGate>
                </div>
              </section>
            </div>

            <aside class="home-side" aria-label="Your interviews and account">
              <DueTodayCard />
              <UpcomingInterviewsCard entries={upcoming} onPrepareInterview={onPrepareInterview} />
              <PlanCard plan={plan} />
              {!hidePromos && <PromoCard />}
            </aside>
          </div>
        </div>
      </div>
    </div>
  );
}

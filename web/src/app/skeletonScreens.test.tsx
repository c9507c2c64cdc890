// The screens' loading placeholders, timed: a load that answers within 150 ms never shows one, and one
// shown stays at least 300 ms, however soon the answer came after it.
import { act, cleanup, render } from "@testing-library/preact";
import type { ComponentChildren } from "preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell } from "../../test/fake-shell";
import { apiClient } from "../api";
import { HomeScreen } from "../account/home/HomeScreen";
import DocumentsScreen from "../documents/DocumentsScreen";
import { EditDocumentSheet } from "../documents/EditDocumentSheet";
import HistoryScreen from "../history/HistoryScreen";
import { AdminProviderSettings } from "../settings/admin/AdminProviderSettings";
import { LatencyDashboard } from "../settings/admin/dashboards";
import { PlanSection } from "../settings/PlanSection";

const USER = { email: "ann@velto.test", name: "Ann", email_verified: true, approval_pending: false, store_transcripts: true, country: null };
const PLAN = {
  label: "Pro",
  credits: { interview_minutes_left: 50, resume: 2, welcome_missed: false },
  limits: { max_session_minutes: null, live_minutes: null, mock_minutes: null, screenshots: null },
  usage: { live_minutes: 0, mock_minutes: 0, screenshots: 0 },
};
const SESSION = {
  id: "s1",
  title: "Interview · Platform",
  type: "interview",
  status: "ended",
  role: null,
  company: null,
  language: "en",
  answer_language: null,
  started_at: "2025-03-05T10:00:00Z",
  created_at: "2025-03-05T09:59:00Z",
  duration_seconds: 900,
  question_count: 0,
  video: false,
};
const DOC = { id: "d1", title: "Resume", kind: "resume" as const, filename: null, size_bytes: null, created_at: "2025-03-01T10:00:00Z", status: "ready" };

const REPLIES: Record<string, unknown> = {
  "/v1/documents": [DOC],
  "/v1/documents/d1/text": { title: "Resume", kind: "resume", text: "Ten years of platform work.", editable: true },
  "/v1/sessions": [SESSION],
  "/v1/sessions/s1": { session: { ...SESSION, report_status: "done" }, turns: [], questions: [], answers: [], summary: null },
  "/v1/progress": { points: [] },
  "/v1/jobs/tracker": [],
  "/v1/jobs/actions": { items: [] },
  "/v1/entitlements": PLAN,
  "/v1/admin/latency": { sessions: 0 },
  "/v1/admin/config": { secrets_editable: true },
};

// Every request answers after `answerMs` of the test's clock.
let answerMs = 0;
beforeEach(() => {
  vi.useFakeTimers();
  installFakeShell();
  document.documentElement.dataset.motion = "off";
  vi.stubGlobal(
    "fetch",
    vi.fn((input: RequestInfo | URL) => {
      const path = new URL(String(input)).pathname;
      const body = path in REPLIES ? REPLIES[path] : {};
      return new Promise<Response>((resolve) => setTimeout(() => resolve(new Response(JSON.stringify(body))), answerMs));
    }),
  );
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const noop = () => {};
const chrome = { onNavigate: noop, onNewSession: noop };
const SCREENS: Array<[string, () => ComponentChildren]> = [
  [
    "home (recent sessions, upcoming interviews)",
    () => (
      <HomeScreen
        user={USER}
        chrome={chrome}
        onNewSession={noop}
        onPrepareInterview={noop}
        onResume={noop}
        onOpenHistory={noop}
        onOpenSession={noop}
      />
    ),
  ],
  ["the history list", () => <HistoryScreen chrome={chrome} onResume={noop} onDrill={noop} visit={0} />],
  ["a session's detail", () => <HistoryScreen chrome={chrome} onResume={noop} onDrill={noop} visit={0} initialSessionId="s1" />],
  ["the documents list", () => <DocumentsScreen chrome={chrome} />],
  ["a document's edit sheet", () => <EditDocumentSheet doc={DOC} api={apiClient} onClose={noop} onSaved={noop} onSaveFailed={noop} />],
  ["the plan", () => <PlanSection api={apiClient} />],
  ["an admin dashboard", () => <LatencyDashboard api={apiClient} />],
  ["the admin provider settings", () => <AdminProviderSettings api={apiClient} />],
];

// Whether a placeholder shows at each 10 ms step of the first `untilMs`.
async function timeline(screen: () => ComponentChildren, untilMs: number) {
  render(<>{screen()}</>);
  const shown: number[] = [];
  for (let t = 0; t <= untilMs; t += 10) {
    if (document.querySelector(".velto-skeleton")) shown.push(t);
    await act(async () => void (await vi.advanceTimersByTimeAsync(10)));
  }
  return shown;
}

describe("screens loading", () => {
  it.each(SCREENS)("%s: a load answered in 100 ms shows no placeholder", async (_name, screen) => {
    answerMs = 100;
    expect(await timeline(screen, 800)).toEqual([]);
  });

  it.each(SCREENS)("%s: a load answered in 200 ms shows its placeholder from 150 ms for 300 ms", async (_name, screen) => {
    answerMs = 200;
    const shown = await timeline(screen, 800);
    expect(shown[0]).toBe(150);
    expect(shown.at(-1)).toBe(440);
    expect(shown).toHaveLength(30);
  });
});

// The history screen against the stand-in backend: the REST client pointed at it, signed in, with
// fixtures of past sessions and a mounted screen with its confirm host.
import { configure, render, screen, waitFor, within } from "@testing-library/preact";
import { afterAll, beforeEach, expect, vi } from "vitest";
import { sessionDetails } from "../../test/fake-backend/history.mjs";
import type { FakeBackend } from "../../test/fake-backend/server.mjs";
import { apiClient } from "../src/api";
import type { SessionSummary } from "../src/api/endpoints";
import HistoryScreen from "../src/history/HistoryScreen";
import { ConfirmHost } from "../src/kit/dialogs";
import { useStandIn, type StandIn } from "./stand-in";

// Every step here is a round trip to a real server, slower than a second on a busy machine, so a
// test of several steps gets well past the default five seconds.
configure({ asyncUtilTimeout: 5000 });
vi.setConfig({ testTimeout: 30_000 });

export type HistoryTest = StandIn;

/** The stand-in for the file (see useStandIn), with the screens' shared client pointed at it. */
export function useHistoryBackend(): HistoryTest {
  const t = useStandIn();
  const original = { ...apiClient };
  beforeEach(() => {
    Object.assign(apiClient, t.api);
    document.documentElement.dataset.motion = "off";
  });
  afterAll(() => {
    Object.assign(apiClient, original);
  });
  return t;
}

/** A list record of a session: an ended interview unless `patch` says otherwise. */
export const sessionRecord = (patch: Partial<SessionSummary> & { id: string }): SessionSummary => ({ ...SESSION, ...patch });

const SESSION: SessionSummary = {
  id: "",
  title: "Fixture",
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

/** Adds a session and, when given, its detail (turns, questions, answers, summary, …). */
export function addSession(backend: FakeBackend, patch: Partial<SessionSummary> & { id: string }, detail?: Record<string, unknown>) {
  backend.state.data.sessions.unshift(sessionRecord(patch));
  if (detail) {
    sessionDetails(backend.state)[patch.id] = {
      report_status: "done",
      negotiation: false,
      turns: [],
      questions: [],
      answers: [],
      summary: null,
      ...detail,
    };
  }
}

export function mountHistory(props: { initialSessionId?: string } = {}) {
  const onResume = vi.fn();
  const onDrill = vi.fn();
  const onNewSession = vi.fn();
  const chrome = { onNavigate: vi.fn(), onNewSession };
  const tree = (visit: number) => (
    <>
      <HistoryScreen chrome={chrome} onResume={onResume} onDrill={onDrill} visit={visit} {...props} />
      <ConfirmHost />
    </>
  );
  const { rerender } = render(tree(0));
  /** The user navigated again (to History, the screen shown). */
  const navigatedAgain = (visit: number) => rerender(tree(visit));
  return { onResume, onDrill, onNewSession, navigatedAgain };
}

/** Answers the open confirmation after checking its exact texts. */
export async function answerConfirm(texts: { title: string; body: string; confirm: string }, yes: boolean) {
  const dialog = await screen.findByRole("alertdialog");
  within(dialog).getByRole("heading", { name: texts.title });
  within(dialog).getByText(texts.body);
  within(dialog)
    .getByRole("button", { name: yes ? texts.confirm : "Cancel" })
    .click();
  await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
}

export const requestsTo = (backend: FakeBackend, method: string, path: string | RegExp) =>
  backend.requests().filter((r) => r.method === method && (typeof path === "string" ? r.path === path : path.test(r.path)));

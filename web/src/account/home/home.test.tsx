import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../../test/fake-shell";
import type { Entitlements, SessionSummary, TrackerEntry } from "../../api/endpoints";
import { interviewDateLabel, roundLabel, upcomingInterviews } from "../../kit/tracker";
import { DueTodayCard, PlanCard, PromoCard } from "./cards";
import { dueLabel, dueTodayItems, greeting, PROMOS, type JobAction } from "./home";
import { HomeScreen } from "./HomeScreen";

// A Wednesday, 10:00 local time.
const NOW = new Date(2025, 2, 12, 10, 0, 0);
const at = (days: number, hour: number, minute = 0) => new Date(2025, 2, 12 + days, hour, minute).toISOString();

let shell: FakeShell;
let replies: Record<string, () => unknown>;
let requested: string[];

function fakeFetch(input: RequestInfo | URL): Promise<Response> {
  const path = new URL(String(input)).pathname;
  requested.push(path);
  const reply = replies[path];
  if (!reply) return Promise.resolve(new Response(JSON.stringify({ detail: "Not found." }), { status: 404 }));
  try {
    return Promise.resolve(new Response(JSON.stringify(reply())));
  } catch {
    return Promise.reject(new TypeError("Failed to fetch"));
  }
}
const offline = () => {
  throw new Error("offline");
};

// The answers are in; on a slow machine a placeholder may have come up meanwhile and keeps its minimum time.
const flush = async () => {
  await act(() => new Promise<void>((r) => setTimeout(r, 0)));
  await waitFor(() => expect(document.querySelector(".velto-skeleton")).toBeNull());
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  localStorage.clear();
  shell = installFakeShell();
  requested = [];
  replies = {
    "/v1/sessions": () => [],
    "/v1/progress": () => ({ points: [] }),
    "/v1/jobs/tracker": () => [],
    "/v1/jobs/actions": () => ({ items: [] }),
    "/v1/entitlements": () => plan(50),
  };
  vi.stubGlobal("fetch", vi.fn(fakeFetch));
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function plan(left: number, extra: Partial<NonNullable<Entitlements["credits"]>> = {}): Entitlements {
  return {
    label: "Pro",
    credits: { interview_minutes_left: left, resume: 2, welcome_missed: false, ...extra },
    limits: { max_session_minutes: null, live_minutes: null, mock_minutes: null, screenshots: null },
    usage: { live_minutes: 0, mock_minutes: 0, screenshots: 0 },
  };
}

const noop = () => {};
const chrome = { onNavigate: noop, onNewSession: noop };
function renderHome(props: Partial<Parameters<typeof HomeScreen>[0]> = {}) {
  return render(
    <HomeScreen
      user={{ email: "ann@velto.test", name: "Ann Smith", email_verified: true, approval_pending: false, store_transcripts: true, country: null }}
      chrome={chrome}
      onNewSession={noop}
      onPrepareInterview={noop}
      onResume={noop}
      onOpenHistory={noop}
      onOpenSession={noop}
      {...props}
    />,
  );
}

describe("rules", () => {
  it.each([
    [0, "Working late"],
    [4, "Working late"],
    [5, "Good morning"],
    [11, "Good morning"],
    [12, "Good afternoon"],
    [16, "Good afternoon"],
    [17, "Good evening"],
    [23, "Good evening"],
  ])("at %i o'clock: %s", (hour, text) => {
    expect(greeting(new Date(2025, 2, 12, hour, 59))).toBe(text);
  });

  const item = (over: Partial<JobAction>): JobAction => ({
    id: "x",
    title: "t",
    path: "/p",
    kind: "follow_up",
    due_at: null,
    overdue: false,
    ...over,
  });
  it.each([
    ["due in 23 hours, tomorrow", item({ due_at: at(1, 9) }), true, "Tomorrow, 9:00"],
    ["due in 25 hours", item({ due_at: at(1, 11) }), false, null],
    ["due later today", item({ due_at: at(0, 14, 5) }), true, "Today, 14:05"],
    ["an undated application", item({ kind: "application" }), true, "Waiting for your approval"],
    ["an undated follow-up", item({}), false, null],
    ["overdue", item({ due_at: at(-3, 9), overdue: true }), true, "Overdue"],
    // Earlier than today but not marked overdue: its date, never "Tomorrow".
    ["past, unmarked", item({ due_at: at(-2, 9) }), true, /^\S.*, 9:00$/],
  ])("%s", (_name, it_, kept, label) => {
    expect(dueTodayItems([it_], NOW)).toHaveLength(kept ? 1 : 0);
    if (label instanceof RegExp) {
      expect(dueLabel(it_, NOW)).toMatch(label);
      expect(dueLabel(it_, NOW)).not.toMatch(/Tomorrow|Today/);
    } else if (label) expect(dueLabel(it_, NOW)).toBe(label);
  });

  it("at most five due items, in server order; a missing list is none", () => {
    const many = Array.from({ length: 7 }, (_, i) => item({ id: `i${i}`, overdue: true }));
    expect(dueTodayItems(many, NOW).map((i) => i.id)).toEqual(["i0", "i1", "i2", "i3", "i4"]);
    expect(dueTodayItems(undefined, NOW)).toEqual([]);
  });

  const entry = (id: string, next_at: string | null, status = "interviewing", status_at = at(-1, 9)): TrackerEntry => ({
    id,
    company: id,
    title: "Engineer",
    status,
    next_at,
    status_at,
    round_type: null,
    round_number: null,
  });
  it("upcoming interviews: today to 14 days ahead, soonest first, then undated by latest update", () => {
    const list = [
      entry("in15", at(15, 9)),
      entry("undatedOld", null, "interviewing", at(-9, 9)),
      entry("in14", at(14, 23)),
      entry("earlierToday", at(0, 8)),
      entry("yesterday", at(-1, 9)),
      entry("applied", at(2, 9), "applied"),
      entry("undatedNew", null, "interviewing", at(-1, 9)),
    ];
    expect(upcomingInterviews(list, NOW, 14, 5).map((e) => e.id)).toEqual(["earlierToday", "in14", "undatedNew", "undatedOld"]);
    expect(upcomingInterviews(list, NOW, 14, 3)).toHaveLength(3);
  });

  it.each([
    [at(0, 12), "Today"],
    [at(0, 15, 30), "Today, 15:30"],
    [at(1, 9, 5), "Tomorrow, 9:05"],
  ])("interviewDateLabel(%s) = %s", (time, text) => {
    expect(interviewDateLabel(time)).toBe(text);
  });

  it.each([
    ["technical", 2, "Round 2 · Technical round"],
    ["hr", null, "HR round"],
    [null, 3, "Round 3"],
    [null, null, ""],
  ] as const)("roundLabel(%s, %s) = %j", (type, n, text) => {
    expect(roundLabel(type, n)).toBe(text);
  });
});

describe("PlanCard", () => {
  it.each([
    [4.96, "5", true, "Buy minutes"],
    [9.96, "10", false, "Buy more minutes"],
    [9.94, "9", true, "Buy minutes"],
    [95.5, "95", false, "Buy more minutes"],
    [-3, "0", true, "Buy minutes"],
  ])("%f minutes left shows %s", (left, shown, low, button) => {
    render(<PlanCard plan={plan(left)} />);
    const number = screen.getByText(shown);
    expect(number.classList.contains("is-low")).toBe(low);
    const b = screen.getByRole("button", { name: button });
    expect(b.classList.contains("velto-btn-primary")).toBe(low);
    fireEvent.click(b);
    expect(shell.lastArgs("plugin:opener|open_url")).toEqual({ url: "http://localhost:5173/billing", with: null });
  });

  it("zero minutes for a missed welcome says why; resume credits are counted", () => {
    render(<PlanCard plan={plan(0, { welcome_missed: true, resume: 1 })} />);
    expect(screen.getByText(/starter minutes go to one new account per network/)).toBeTruthy();
    expect(screen.getByText("1 Resume credit")).toBeTruthy();
  });

  it("without credits: the plan's label, or Loading… until it arrives", () => {
    const view = render(<PlanCard plan={null} />);
    expect(screen.getByText("Loading…")).toBeTruthy();
    view.rerender(<PlanCard plan={{ ...plan(0), credits: null, label: "Team" }} />);
    expect(screen.getByText("Team")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Plan & billing" })).toBeTruthy();
  });
});

const session = (i: number, over: Partial<SessionSummary> = {}): SessionSummary => ({
  id: `s${i}`,
  title: `Session ${i}`,
  type: "interview",
  status: "ended",
  role: null,
  company: null,
  language: "en",
  answer_language: null,
  started_at: at(-i, 9),
  created_at: at(-i, 9),
  duration_seconds: 1800,
  question_count: 3,
  video: false,
  ...over,
});

describe("HomeScreen", () => {
  it("greets by the first name, or without a name", async () => {
    renderHome();
    expect(screen.getByText("Good morning, Ann")).toBeTruthy();
    cleanup();
    renderHome({ user: null });
    expect(screen.getByText("Good morning")).toBeTruthy();
  });

  it("seven sessions, two unfinished: five rows; unfinished ones rejoin and show no score", async () => {
    replies["/v1/sessions"] = () => [
      session(1, { status: "live" }),
      session(2),
      session(3, { status: "created", question_count: 0 }),
      session(4, { question_count: 0 }),
      session(5),
      session(6),
      session(7),
    ];
    replies["/v1/progress"] = () => ({ points: [{ id: "s2", overall_score: 4.2 }, { id: "s1", overall_score: 3 }] });
    const onResume = vi.fn();
    const onOpenSession = vi.fn();
    renderHome({ onResume, onOpenSession });
    await flush();
    const rows = screen.getAllByRole("listitem").filter((li) => li.closest(".home-recent-list"));
    expect(rows).toHaveLength(5);
    expect(within(rows[0]!).getByText("Unfinished")).toBeTruthy();
    expect(within(rows[0]!).queryByRole("img")).toBeNull();
    expect(within(rows[2]!).getByText("Not started")).toBeTruthy();
    expect(within(rows[1]!).getByRole("img", { name: "Review score 4.2 out of 5" })).toBeTruthy();
    expect(within(rows[3]!).getByText("No questions")).toBeTruthy();
    expect(within(rows[4]!).getByText("Not scored")).toBeTruthy();
    fireEvent.click(within(rows[0]!).getByRole("button", { name: "Rejoin" }));
    expect(onResume).toHaveBeenCalledWith(expect.objectContaining({ id: "s1" }));
    fireEvent.click(within(rows[1]!).getByRole("button"));
    expect(onOpenSession).toHaveBeenCalledWith("s2");
  });

  it("a failed load shows the failure; Try again asks again for the sessions and the scores only", async () => {
    replies["/v1/sessions"] = offline;
    renderHome();
    await flush();
    expect(screen.getByText("Couldn't load your sessions")).toBeTruthy();
    requested = [];
    replies["/v1/sessions"] = () => [session(1)];
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await flush();
    expect(requested.sort()).toEqual(["/v1/progress", "/v1/sessions"]);
    expect(screen.getByText("Session 1")).toBeTruthy();
  });

  it("no sessions, no interviews: the empty texts", async () => {
    renderHome();
    await flush();
    expect(screen.getByText("No sessions yet")).toBeTruthy();
    expect(screen.getByText(/Nothing booked in the next two weeks/)).toBeTruthy();
  });

  it("an upcoming interview prepares a session; the promo card hides while the tour is open", async () => {
    replies["/v1/jobs/tracker"] = () => [
      { id: "t1", company: "Acme", title: "SRE", status: "interviewing", next_at: at(0, 12), status_at: at(-1, 9), round_type: "final", round_number: null },
    ];
    const onPrepareInterview = vi.fn();
    const view = renderHome({ onPrepareInterview, hidePromos: true });
    await flush();
    expect(screen.getByText("SRE · Today · Final round")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Prepare a session for Acme/ }));
    expect(onPrepareInterview).toHaveBeenCalledWith(expect.objectContaining({ id: "t1" }));
    expect(screen.queryByText("More from Velto")).toBeNull();
    view.rerender(
      <HomeScreen user={null} chrome={chrome} onNewSession={noop} onPrepareInterview={noop} onResume={noop} onOpenHistory={noop} onOpenSession={noop} />,
    );
    expect(screen.getByText("More from Velto")).toBeTruthy();
  });
});

describe("DueTodayCard", () => {
  it.each([
    ["/jobs/t-acme", "http://localhost:5173/jobs/t-acme?utm_source=velto-desktop&utm_campaign=home-due-today"],
    ["https://evil.example/phish", null],
    ["file:///etc/passwd", null],
    ["//evil.example/x", null],
    ["smb://host/share", null],
  ])("a server path %s opens %s", async (path, url) => {
    replies["/v1/jobs/actions"] = () => ({ items: [{ id: "a", title: "Follow up", path, kind: "follow_up", due_at: null, overdue: true }] });
    render(<DueTodayCard />);
    await flush();
    fireEvent.click(screen.getByRole("button", { name: /Follow up/ }));
    expect(shell.callsOf("plugin:opener|open_url")).toEqual(url ? [{ url, with: null }] : []);
  });

  it("nothing due, or a failed load: no card", async () => {
    replies["/v1/jobs/actions"] = () => ({ items: [{ id: "a", title: "Later", path: "/", kind: "follow_up", due_at: at(3, 9), overdue: false }] });
    const view = render(<DueTodayCard />);
    await flush();
    expect(view.container.innerHTML).toBe("");
    cleanup();
    replies["/v1/jobs/actions"] = offline;
    render(<DueTodayCard />);
    await flush();
    expect(document.body.textContent).toBe("");
  });
});

describe("PromoCard", () => {
  const shown = () => screen.getByRole("heading").textContent;

  it("rotates one entry per mount", () => {
    const names: Array<string | null> = [];
    for (let i = 0; i < PROMOS.length + 1; i++) {
      const view = render(<PromoCard />);
      names.push(shown());
      view.unmount();
    }
    expect(names).toEqual([...PROMOS.map((p) => p.name), PROMOS[0]!.name]);
  });

  it("hiding picks again with the same count, and hiding every entry removes the card", () => {
    localStorage.setItem("velto.desktop.promo.seen", "1");
    const view = render(<PromoCard />);
    expect(shown()).toBe(PROMOS[1]!.name);
    fireEvent.click(screen.getByRole("button", { name: `Don't show ${PROMOS[1]!.name} here again` }));
    expect(shown()).toBe(PROMOS[2]!.name);
    for (let i = 0; i < PROMOS.length - 1; i++) fireEvent.click(screen.getByTitle("Don't show this again"));
    expect(view.container.innerHTML).toBe("");
    expect(JSON.parse(localStorage.getItem("velto.desktop.promo.hidden")!)).toHaveLength(PROMOS.length);
  });

  it.each([["{broken"], ['"a string"'], ["[1, 2]"]])("a stored hidden list of %s counts as empty", (stored) => {
    localStorage.setItem("velto.desktop.promo.hidden", stored);
    render(<PromoCard />);
    expect(shown()).toBe(PROMOS[0]!.name);
  });

  it("a seen count that is not a number counts as 0", () => {
    localStorage.setItem("velto.desktop.promo.seen", "-4");
    render(<PromoCard />);
    expect(shown()).toBe(PROMOS[0]!.name);
    expect(localStorage.getItem("velto.desktop.promo.seen")).toBe("1");
  });

  it("the action opens its page of the web app", () => {
    render(<PromoCard />);
    fireEvent.click(screen.getByRole("button", { name: /Open the tracker/ }));
    expect(shell.lastArgs("plugin:opener|open_url")).toEqual({
      url: "http://localhost:5173/jobs/tracker?utm_source=velto-desktop&utm_campaign=home-promo",
      with: null,
    });
  });
});

import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { addSession, mountHistory, useHistoryBackend } from "../../test/history";

const t = useHistoryBackend();
afterEach(cleanup);

const rowNames = () => screen.queryAllByRole("listitem").map((li) => li.querySelector(".history-row-name")?.textContent);

describe("the session list", () => {
  it("lists the sessions with the average of the scored ones; Rejoin only for unfinished sessions", async () => {
    addSession(t.backend, { id: "s-live", title: "Coding · Platform", type: "coding", status: "live", started_at: "2030-01-02T10:00:00Z" });
    addSession(t.backend, { id: "s-new", title: "Phone · Globex", type: "phone", status: "created", started_at: null, created_at: "2030-01-01T10:00:00Z" });
    const { onResume } = mountHistory();
    await screen.findByText("5 sessions · average review 3.8/5. Transcripts, answers and reviews.");
    // The subtitle comes with the answer; the rows follow any placeholder's minimum time.
    await screen.findByRole("list", { name: "Sessions" });
    expect(rowNames()).toEqual(["Coding · Platform", "Phone · Globex", "Interview · Senior Security Engineer", "Mock interview · Behavioral", "Meeting · Weekly sync"]);
    const rows = screen.getAllByRole("listitem");
    expect(within(rows[0]!).getByText("Unfinished")).toBeTruthy();
    expect(within(rows[1]!).getByText("Not started")).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Rejoin" })).toHaveLength(2);
    expect(within(rows[2]!).queryByRole("button", { name: "Rejoin" })).toBeNull();
    within(rows[2]!).getByRole("img", { name: "Review score 4.1 out of 5" });
    within(rows[2]!).getByText("41 min");
    within(rows[2]!).getByText("7 questions");

    fireEvent.click(within(rows[1]!).getByRole("button", { name: "Rejoin" }));
    expect(onResume).toHaveBeenCalledWith(expect.objectContaining({ id: "s-new", type: "phone" }));
  });

  it("Practice with a search keeps the mock sessions matching title, role or company; the filter outlives a visit", async () => {
    mountHistory();
    await screen.findByText("Meeting · Weekly sync");
    fireEvent.click(screen.getByRole("radio", { name: "Practice" }));
    expect(rowNames()).toEqual(["Mock interview · Behavioral"]);
    fireEvent.input(screen.getByRole("searchbox", { name: "Search sessions" }), { target: { value: "PRODUCT" } });
    expect(rowNames()).toEqual(["Mock interview · Behavioral"]);
    fireEvent.input(screen.getByRole("searchbox"), { target: { value: "acme" } });
    expect(rowNames()).toEqual([]);
    screen.getByText("No sessions match.");
    fireEvent.click(screen.getByRole("radio", { name: "All" }));
    expect(rowNames()).toEqual(["Interview · Senior Security Engineer"]);

    fireEvent.click(screen.getByRole("button", { name: /Interview · Senior Security Engineer/ }));
    fireEvent.click(await screen.findByRole("button", { name: "All sessions" }));
    await waitFor(() => expect(rowNames()).toEqual(["Interview · Senior Security Engineer"]));
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("acme");
    // Back from a session, its row has the focus.
    await waitFor(() => expect(document.activeElement?.getAttribute("data-session")).toBe("s-demo-1"));
  });

  it("History chosen again while a session is open goes back to the list", async () => {
    const { navigatedAgain } = mountHistory({ initialSessionId: "s-demo-1" });
    await screen.findByRole("button", { name: "All sessions" });
    navigatedAgain(0);
    await screen.findByRole("button", { name: "All sessions" });
    navigatedAgain(1);
    await screen.findByText("Meeting · Weekly sync");
    expect(screen.queryByRole("button", { name: "All sessions" })).toBeNull();
  });

  it("a failed list shows the error and Retry; a failed progress only leaves the scores out", async () => {
    t.backend.fault({ method: "GET", path: "/v1/sessions", status: 503, body: { detail: "Sessions are resting." } });
    t.backend.fault({ method: "GET", path: "/v1/progress", status: 500 });
    mountHistory();
    await screen.findByText("Sessions are resting.");
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("3 sessions. Transcripts, answers and reviews.");
    expect(screen.queryAllByRole("img", { name: /Review score/ })).toHaveLength(0);
  });

  it("without sessions: the empty state starts a session", async () => {
    t.backend.state.data.sessions = [];
    const { onNewSession } = mountHistory();
    await screen.findByText("No sessions yet");
    screen.getByText("Transcripts, detected questions, answers and reviews from past sessions.");
    screen.getByText("When you end a live session, its transcript and summary are saved here.");
    fireEvent.click(screen.getByRole("button", { name: "Start a session" }));
    expect(onNewSession).toHaveBeenCalledTimes(1);
  });
});

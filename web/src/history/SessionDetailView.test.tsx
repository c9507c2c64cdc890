import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { addSession, answerConfirm, mountHistory, requestsTo, useHistoryBackend } from "../../test/history";

const t = useHistoryBackend();
afterEach(cleanup);

const DELETE_SESSION = {
  title: "Delete this session?",
  body: "Its transcript, questions, answers and review are deleted. This can’t be undone.",
  confirm: "Delete",
};
const DELETE_TRANSCRIPT = {
  title: "Delete the transcript?",
  body: "What was said in this session is deleted: the transcript and its questions, also from the answers. The answers and the report (with its short quotes) are kept.",
  confirm: "Delete transcript",
};

async function openDemo() {
  const props = mountHistory({ initialSessionId: "s-demo-1" });
  await screen.findByRole("heading", { name: "Interview · Senior Security Engineer" });
  return props;
}

describe("the session detail", () => {
  it("shows the header, the tab counts (questions plus loose answers) and starts on the review", async () => {
    await openDemo();
    // The type and the role show even though the title holds them too.
    expect(document.querySelector(".velto-page-subtitle")!.textContent).toMatch(/^Interview · Senior Security Engineer · [^·]+ · 41 min$/);
    expect(screen.getAllByRole("tab").map((b) => b.textContent)).toEqual(["Review", "Summary", "Transcript (30)", "Questions & answers (8)"]);
    expect(screen.getByRole("tab", { name: "Review" }).getAttribute("aria-selected")).toBe("true");
    // The loose answer's own question is shown as text, markup and all.
    fireEvent.click(screen.getByRole("tab", { name: "Questions & answers (8)" }));
    screen.getByText("How do I explain <script> injection to a product manager?");
    expect(document.querySelector(".history-questions script")).toBeNull();
    screen.getByText("follow-up");
    screen.getByText("system design");
    screen.getByText("From a screenshot");
    // The stored rating shows on its answer.
    expect(screen.getAllByRole("button", { name: "Good answer" })[0]!.getAttribute("aria-pressed")).toBe("true");
  });

  it("a failed load offers Retry, which shows the session once it loads", async () => {
    t.backend.fault({ method: "GET", path: "/v1/sessions/s-demo-1", status: 503, body: { detail: "History is resting." }, times: null });
    mountHistory({ initialSessionId: "s-demo-1" });
    await screen.findByText("History is resting.");
    screen.getByText("Couldn't load the session");
    expect(screen.queryByRole("tab")).toBeNull();
    t.backend.clearFaults();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByRole("heading", { name: "Interview · Senior Security Engineer" });
    expect(screen.queryByText("History is resting.")).toBeNull();
  });

  it("Export Markdown saves the exported file byte for byte, under a name made from the title", async () => {
    // Non-Latin text, markup and a time past an hour: none of it may be changed on the way to the file.
    addSession(t.backend, { id: "s-ja", title: "面接 · バックエンド/API", language: "ja", answer_language: "en" }, {
      turns: [
        { id: "t1", speaker: "interviewer", start_ms: 1000, text: "自己紹介をお願いします。" },
        { id: "t2", speaker: "candidate", start_ms: 3_725_000, text: "I'd use <b>rate limits</b> — per key." },
      ],
      answers: [{ id: "a1", question_id: null, content: { question: "How do you stop abuse?", direct_answer: "Rate limits per key." }, feedback: null }],
      summary: { summary: "Backend round, mostly API design.", questions_asked: 1, follow_up_count: 0, language: "ja", topics: [] },
    });
    const blobs: Blob[] = [];
    vi.spyOn(URL, "createObjectURL").mockImplementation((b) => (blobs.push(b as Blob), "blob:velto/1"));
    vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
    const clicked: Array<{ download: string; href: string }> = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ download: this.download, href: this.getAttribute("href") ?? "" });
    });
    mountHistory({ initialSessionId: "s-ja" });
    await screen.findByText("Japanese → English", { exact: false });
    fireEvent.click(screen.getByRole("button", { name: "Export Markdown" }));
    await waitFor(() => expect(clicked).toHaveLength(1));
    expect(clicked[0]).toEqual({ download: "面接_バックエンド_API.md", href: "blob:velto/1" });
    const [sent] = requestsTo(t.backend, "GET", "/v1/sessions/s-ja/export.md");
    const tz = /^\?tz_offset=(-?\d+)$/.exec(sent!.query)?.[1];
    expect(tz).toBeDefined();
    expect(blobs[0]!.type).toBe("text/markdown");
    expect(new Uint8Array(await blobs[0]!.arrayBuffer())).toEqual(
      new TextEncoder().encode(
        [
          "# 面接 · バックエンド/API",
          "",
          `_Times shown at UTC offset ${tz} minutes._`,
          "",
          "## Summary",
          "",
          "Backend round, mostly API design.",
          "",
          "## Transcript",
          "",
          "**Interviewer** (00:01): 自己紹介をお願いします。",
          "",
          "**Candidate** (1:02:05): I'd use <b>rate limits</b> — per key.",
          "",
          "## Answers",
          "",
          "### How do you stop abuse?",
          "",
          "Rate limits per key.",
          "",
        ].join("\n"),
      ),
    );
  });

  it("Delete asks with its exact texts; No keeps the session, Yes deletes it and returns to the list", async () => {
    await openDemo();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await answerConfirm(DELETE_SESSION, false);
    expect(requestsTo(t.backend, "DELETE", "/v1/sessions/s-demo-1")).toHaveLength(0);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await answerConfirm(DELETE_SESSION, true);
    await screen.findByText("2 sessions · average review 3.4/5. Transcripts, answers and reviews.");
    await screen.findByRole("list", { name: "Sessions" });
    expect(screen.queryByText("Interview · Senior Security Engineer")).toBeNull();
  });

  it("Delete transcript asks, deletes and reloads in place; a failure shows above the tabs", async () => {
    await openDemo();
    fireEvent.click(screen.getByRole("tab", { name: "Summary" }));
    t.backend.fault({ method: "DELETE", path: "/v1/sessions/s-demo-1/transcript", status: 500, body: { detail: "The store is read-only." } });
    fireEvent.click(screen.getByRole("button", { name: "Delete transcript" }));
    await answerConfirm(DELETE_TRANSCRIPT, true);
    const notice = await screen.findByText("The store is read-only.");
    expect(notice.compareDocumentPosition(screen.getByRole("tablist")) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    screen.getByRole("tab", { name: "Transcript (30)" });

    fireEvent.click(screen.getByRole("button", { name: "Delete transcript" }));
    await answerConfirm(DELETE_TRANSCRIPT, true);
    await screen.findByRole("tab", { name: "Transcript (0)" });
    // The answers stay, now without their questions; the tab and the page stay as they were.
    screen.getByRole("tab", { name: "Questions & answers (6)" });
    expect(screen.getByRole("tab", { name: "Summary" }).getAttribute("aria-selected")).toBe("true");
    expect(screen.queryByRole("button", { name: "Delete transcript" })).toBeNull();
    expect(screen.queryByText("The store is read-only.")).toBeNull();
  });

  it("a failed report offers Try again, which asks again and shows the report as being written", async () => {
    addSession(t.backend, { id: "s-failed", title: "Failed report" }, { report_status: "failed" });
    mountHistory({ initialSessionId: "s-failed" });
    await screen.findByText("The report couldn't be generated. Your transcript is saved.");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByText("Generating the report… this page updates on its own.");
    expect(requestsTo(t.backend, "POST", "/v1/sessions/s-failed/report/retry")).toHaveLength(1);
  });

  it.each<[string, string, () => Promise<unknown>, () => void]>([
    [
      "Delete transcript: the transcript and its button go",
      "s-demo-1",
      async () => {
        fireEvent.click(screen.getByRole("button", { name: "Delete transcript" }));
        await answerConfirm(DELETE_TRANSCRIPT, true);
      },
      () => {
        screen.getByRole("tab", { name: "Transcript (0)" });
        expect(screen.queryByRole("button", { name: "Delete transcript" })).toBeNull();
      },
    ],
    [
      "Try again on the report: the report shows as being written",
      "s-failed",
      async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })),
      () => {
        screen.getByText("Generating the report… this page updates on its own.");
        expect(screen.queryByText("The report couldn't be generated. Your transcript is saved.")).toBeNull();
      },
    ],
    [
      "Generate review: no review failure is claimed",
      "s-demo-3",
      async () => fireEvent.click(await screen.findByRole("button", { name: "Generate review" })),
      () => expect(screen.queryByText("Couldn't generate the review.")).toBeNull(),
    ],
  ])("an action that worked, then a failed reload: %s, and the reload says it failed", async (_name, id, run, outcome) => {
    addSession(t.backend, { id: "s-failed", title: "Failed report" }, { report_status: "failed" });
    mountHistory({ initialSessionId: id });
    await screen.findByRole("tablist");
    t.backend.fault({ method: "GET", path: `/v1/sessions/${id}`, status: 503, body: { detail: "History is resting." } });
    await run();
    const notice = (await screen.findByText("Couldn't load the session")).closest(".velto-notice")!;
    expect(notice.textContent).toContain("History is resting.");
    // Said once, as the reload's failure, not as the action's.
    expect(screen.getAllByText("History is resting.")).toHaveLength(1);
    expect(notice.compareDocumentPosition(screen.getByRole("tablist")) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    outcome();
    fireEvent.click(within(notice as HTMLElement).getByRole("button", { name: "Retry" }));
    await waitFor(() => expect(screen.queryByText("Couldn't load the session")).toBeNull());
    outcome();
  });

  it("the transcript: search with marked matches, and Copy puts every turn on the clipboard for 1.5 s", async () => {
    const writes: string[] = [];
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: (s: string) => (writes.push(s), Promise.resolve()) } });
    addSession(t.backend, { id: "s-tr", title: "Short" }, {
      turns: [
        { id: "t1", speaker: "interviewer", start_ms: 3_600_000, text: "Why <em>caching</em>?" },
        { id: "t2", speaker: "candidate", start_ms: 3_605_000, text: "Caching saves reads." },
        { id: "t3", speaker: "other", start_ms: 3_610_000, text: "Next question." },
      ],
    });
    mountHistory({ initialSessionId: "s-tr" });
    fireEvent.click(await screen.findByRole("tab", { name: "Transcript (3)" }));
    screen.getByText("Speaker");
    fireEvent.input(screen.getByRole("searchbox", { name: "Search transcript…" }), { target: { value: "CACHING" } });
    const list = screen.getByRole("list", { name: "Transcript" });
    expect([...list.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["caching", "Caching"]);
    expect(list.querySelector("em")).toBeNull();
    fireEvent.input(screen.getByRole("searchbox"), { target: { value: "nothing like it" } });
    screen.getByText("No matches.");

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy" })));
      screen.getByRole("button", { name: "Copied" });
      expect(writes).toEqual([
        "1:00:00 Interviewer\nWhy <em>caching</em>?\n\n1:00:05 Candidate\nCaching saves reads.\n\n1:00:10 Speaker\nNext question.",
      ]);
      await vi.advanceTimersByTimeAsync(1499);
      screen.getByRole("button", { name: "Copied" });
      await vi.advanceTimersByTimeAsync(1);
      screen.getByRole("button", { name: "Copy" });
    } finally {
      vi.useRealTimers();
    }
  });

  it("the summary marks its text's language by script", async () => {
    addSession(t.backend, { id: "s-sum", title: "Summary" }, {
      summary: { summary: "候補者は明確に答えました。", questions_asked: ["一", "二"], follow_up_count: 1, language: "auto", topics: ["設計"] },
    });
    mountHistory({ initialSessionId: "s-sum" });
    fireEvent.click(await screen.findByRole("tab", { name: "Summary" }));
    expect(screen.getByText("候補者は明確に答えました。").getAttribute("lang")).toBe("ja");
    screen.getByText("2 questions · 1 follow-up · Written in the interview's language");
    within(screen.getByText("Topics covered").closest("section")!).getByText("設計");
    expect(screen.queryByText("Important follow-ups")).toBeNull();
  });
});

import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { addSession, mountHistory, requestsTo, useHistoryBackend } from "../../../test/history";
import { apiClient } from "../../api";
import { useCountUp } from "./ReviewPanel";

const t = useHistoryBackend();
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
afterEach(cleanup);

const item = (question: string, patch: Record<string, unknown> = {}) => ({
  question,
  you_said: `My answer to ${question}`,
  score: 4,
  answer_s: 40,
  words: 90,
  speaking: { words_per_minute: 130, fillers: 1, top_fillers: ["um"], long_pauses: 0 },
  feedback: "",
  rubric: {},
  improvement: "",
  missing_points: [],
  dimensions: {},
  better: "",
  ...patch,
});

// Four items: a strong answer, an unanswered one scored 5, one at 3 and one unscored.
const ITEMS = [
  item("Why this role?", {
    score: 5,
    feedback: "Use <b>bold</b> claims.",
    better: `…Say <b>[your number]</b> then [${"x".repeat(81)}] and [team].…`,
  }),
  item("What is your weakness?", { you_said: " ", score: 5, answer_s: null, words: 0 }),
  item("Tell me about a conflict.", { score: 3, answer_s: 150, speaking: { words_per_minute: 180, fillers: 2, top_fillers: ["like", "so"], long_pauses: 1 } }),
  item("Any questions for us?", { score: null, answer_s: 10 }),
];

function reviewed(id: string, review: Record<string, unknown>, patch: Record<string, unknown> = {}, session: Record<string, unknown> = {}) {
  addSession(t.backend, { id, title: `Session ${id}`, question_count: 4, ...session }, {
    turns: [{ id: "t1", speaker: "interviewer", start_ms: 1000, text: "Why this role?" }],
    questions: [{ id: "q1", text: "Why this role?", type: "behavioral", is_follow_up: false, source: "auto", created_at: null }],
    summary: {
      summary: "Fine.",
      questions_asked: [],
      follow_up_count: 0,
      review: { overall_score: 3, items: ITEMS, strengths: ["Clear"], improvements: [], practice: [], top_practice: [], ...review },
      delivery: null,
      follow_up: null,
    },
    ...patch,
  });
}

const card = (n: number) => document.getElementById(`review-item-${n}`)!;

describe("the scorecard", () => {
  it("marks weak answers: the practice-queue badge needs a score of 3 or less, an empty answer says so", async () => {
    reviewed("s1", {});
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Solid start");
    screen.getByText("3 of 4 questions answered and scored");
    const badged = [1, 2, 3, 4].filter((n) => within(card(n)).queryByText("In your practice queue"));
    expect(badged).toEqual([3, 4]);
    within(card(2)).getByText("No answer was captured for this question.");
    within(card(3)).getByText((_, el) => el?.tagName === "SUMMARY" && el.textContent === "You said · 2:30 · 90 words Long");
    within(card(3)).getByText("Fast");
    within(card(3)).getByText("2 fillers (“like”, “so”)");
    within(card(3)).getByText("1 long pause");
    within(card(4)).getByText("Short");
    within(card(4)).getByRole("img", { name: "Not scored" });
  });

  it("a negotiation puts nothing in the practice queue", async () => {
    reviewed("s1", {}, {}, {});
    t.backend.state.data.details.s1.negotiation = true;
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Solid start");
    expect(screen.queryByText("In your practice queue")).toBeNull();
  });

  it("model text shows as text: tags literally, only brackets of 1 to 80 characters highlighted", async () => {
    reviewed("s1", {});
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Use <b>bold</b> claims.");
    const better = within(card(1)).getByText((_, el) => el?.tagName === "P" && !!el.textContent?.startsWith("…Say <b>"));
    expect(better.querySelector("b")).toBeNull();
    expect([...better.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["your number", "team"]);
    expect(better.textContent).toContain(`[${"x".repeat(81)}]`);
    within(card(1)).getByText("Built only from what you said and your documents: fill in the highlighted parts with your own facts.");
  });

  it("with a top-3 list the score card offers no drill; Practise these again drills the whole session", async () => {
    reviewed("s1", { top_practice: [{ practice: "Shorter conflict story", questions: [3] }], practice: ["ignored"] });
    const { onDrill } = mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Top 3 to practise");
    expect(screen.queryByRole("button", { name: /^Drill/ })).toBeNull();
    screen.getByText("Practise these again: 3 weak questions out loud, with a follow-up on what was missing.");
    fireEvent.click(screen.getByRole("button", { name: "Q3" }));
    expect(document.activeElement).toBe(card(3));
    fireEvent.click(screen.getByRole("button", { name: "Practise these again" }));
    await waitFor(() => expect(onDrill).toHaveBeenCalledTimes(1));
    const [sent] = requestsTo(t.backend, "POST", "/v1/sessions/s1/drill");
    expect(sent!.body).toBe("");
    expect(onDrill.mock.calls[0]![0]).toMatchObject({ type: "mock", status: "created", title: "Drill · Session s1" });
  });

  it("with only a practice list the card is the one drill entry point too", async () => {
    reviewed("s1", { practice: ["One", "Two", "Three", "Four"] });
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Practice next");
    expect(within(document.querySelector(".review-practice")!).getAllByRole("listitem")).toHaveLength(3);
    expect(screen.queryByRole("button", { name: /^Drill/ })).toBeNull();
    screen.getByRole("button", { name: "Practise these again" });
  });

  it("without a practice list: Drill N weak questions; Try this one again drills its question; failures say so", async () => {
    reviewed("s1", {});
    const { onDrill } = mountHistory({ initialSessionId: "s1" });
    const drill = await screen.findByRole("button", { name: "Drill 3 weak questions" });
    expect(drill.getAttribute("title")).toBe("A short mock round: your weakest questions again, with follow-ups, then a 30-second version");
    fireEvent.click(within(card(3)).getByRole("button", { name: "Try this one again" }));
    await waitFor(() => expect(onDrill).toHaveBeenCalledTimes(1));
    expect(requestsTo(t.backend, "POST", "/v1/sessions/s1/drill")[0]!.json).toEqual({ question: 3 });

    t.backend.fault({ method: "POST", path: "/v1/sessions/s1/drill", status: 402, body: { detail: "You're out of practice minutes." } });
    fireEvent.click(drill);
    await screen.findByText("You're out of practice minutes.");
    expect(onDrill).toHaveBeenCalledTimes(1);
  });

  it("Save as my answer starts from the better version without its ellipses and keeps the trimmed text", async () => {
    reviewed("s1", {});
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Solid start");
    fireEvent.click(within(card(1)).getByRole("button", { name: "Save as my answer" }));
    const box = within(card(1)).getByLabelText("Your answer to “Why this role?”") as HTMLTextAreaElement;
    expect(box.value).toBe(`Say <b>[your number]</b> then [${"x".repeat(81)}] and [team].`);
    expect(box.maxLength).toBe(3000);
    fireEvent.input(box, { target: { value: "   " } });
    expect((within(card(1)).getByRole("button", { name: "Save answer" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.input(box, { target: { value: "  I want to build secure systems.  " } });
    fireEvent.click(within(card(1)).getByRole("button", { name: "Save answer" }));
    await within(card(1)).findByText("Saved to your answers");
    expect(requestsTo(t.backend, "POST", "/v1/answers")[0]!.json).toEqual({
      question: "Why this role?",
      answer: "I want to build secure systems.",
      session_id: "s1",
    });
  });
});

// A refusal with the server's words shows them; a failure without any shows the card's own text.
const FAILURES = [
  ["the server's words", { status: 409, body: { detail: "Only one at a time." } }, "Only one at a time."],
  ["no words of the server's", null, null],
] as const;

describe("failed writes on the review", () => {
  it.each(FAILURES)("saving an answer with %s", async (_name, fault, shown) => {
    reviewed("s1", {});
    if (fault) t.backend.fault({ method: "POST", path: "/v1/answers", ...fault });
    else vi.spyOn(apiClient, "saveAnswer").mockRejectedValueOnce(new TypeError("Failed to fetch"));
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Solid start");
    fireEvent.click(within(card(1)).getByRole("button", { name: "Save as my answer" }));
    fireEvent.click(within(card(1)).getByRole("button", { name: "Save answer" }));
    await within(card(1)).findByText(shown ?? "Couldn't save the answer.");
    expect(within(card(1)).queryByText("Saved to your answers")).toBeNull();
  });

  it.each(FAILURES)("writing the follow-up with %s", async (_name, fault, shown) => {
    if (fault) t.backend.fault({ method: "POST", path: "/v1/sessions/s-demo-1/follow-up", ...fault });
    else vi.spyOn(apiClient, "followUp").mockRejectedValueOnce(new TypeError("Failed to fetch"));
    mountHistory({ initialSessionId: "s-demo-1" });
    fireEvent.click(await screen.findByRole("button", { name: "Write my follow-up" }));
    const card = screen.getByRole("region", { name: "Follow up" });
    await within(card).findByText(shown ?? "Couldn't write the follow-up.");
    // Still offered, so the user can try again.
    expect((within(card).getByRole("button", { name: "Write my follow-up" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("without a review", () => {
  it.each([
    ["2 answers, no speech", { answers: 2 }, "Nothing was said out loud", /The 2 answers from this session are on/],
    ["1 answer, no speech", { answers: 1 }, "Nothing was said out loud", /The answer from this session is on/],
    ["nothing at all", { answers: 0 }, "Nothing was captured", /no questions were asked/],
  ])("%s", async (_name, { answers }, title, body) => {
    addSession(t.backend, { id: "s1", title: "Quiet" }, {
      answers: Array.from({ length: answers }, (_, i) => ({ id: `a${i}`, question_id: null, content: { direct_answer: "x" } })),
    });
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText(title);
    screen.getByText(body);
    expect(screen.queryByRole("button", { name: "Generate review" })).toBeNull();
  });

  it("an unfinished session waits for its end", async () => {
    addSession(t.backend, { id: "s1", title: "Live", status: "live" }, { turns: [{ id: "t", speaker: "candidate", start_ms: 0, text: "Hi" }] });
    mountHistory({ initialSessionId: "s1" });
    await screen.findByText("Reviews are available once the session has ended.");
    expect(screen.queryByText("Follow up")).toBeNull();
  });

  it("Generate review shows the scorecard; a failure shows the server's words", async () => {
    mountHistory({ initialSessionId: "s-demo-3" });
    await screen.findByText("No review yet");
    t.backend.fault({ method: "POST", path: "/v1/sessions/s-demo-3/review", status: 503, body: { detail: "The reviewer is busy." } });
    fireEvent.click(screen.getByRole("button", { name: "Generate review" }));
    await screen.findByText("The reviewer is busy.");
    fireEvent.click(screen.getByRole("button", { name: "Generate review" }));
    await screen.findByText("1 of 2 questions answered and scored");
    screen.getByRole("button", { name: "Regenerate" });
  });
});

describe("the debrief", () => {
  it("a retry needs 10 characters; its score replaces the item's in the timeline; a new question clears the text", async () => {
    mountHistory({ initialSessionId: "s-demo-1" });
    const panel = await screen.findByRole("region", { name: "Question debrief" });
    const steps = () => within(panel).getAllByRole("button", { pressed: false }).concat(within(panel).getAllByRole("button", { pressed: true }));
    const step = (q: string) => steps().find((b) => b.textContent!.includes(q))!;
    expect(step("Q2").textContent).toContain("3:10 · Q2 · 4/5");
    fireEvent.click(step("Q2"));
    const box = within(panel).getByLabelText("Retry this question") as HTMLTextAreaElement;
    const score = within(panel).getByRole("button", { name: "Score my retry" }) as HTMLButtonElement;
    fireEvent.input(box, { target: { value: "  123456789  " } });
    expect(score.disabled).toBe(true);
    fireEvent.input(box, { target: { value: "1234567890" } });
    expect(score.disabled).toBe(false);

    t.backend.fault({ method: "POST", path: "^/v1/sessions/s-demo-1/debrief/", status: 500, body: { error: { message: "Scoring is down." } } });
    fireEvent.click(score);
    await within(panel).findByText("Scoring is down.");
    fireEvent.click(score);
    await within(panel).findByText("Latest retry: 5/5 · +1 from the original");
    expect(step("Q2").textContent).toContain("3:10 · Q2 · 5/5");
    expect(requestsTo(t.backend, "POST", "/v1/sessions/s-demo-1/debrief/q-2/retry").at(-1)!.json).toEqual({ answer: "1234567890" });
    fireEvent.click(step("Q7"));
    expect((within(panel).getByLabelText("Retry this question") as HTMLTextAreaElement).value).toBe("");
    within(panel).getByText("No candidate answer was recorded for this question.");
  });

  it("an item's earlier retry shows with its difference; a failed load says so", async () => {
    mountHistory({ initialSessionId: "s-demo-1" });
    const panel = await screen.findByRole("region", { name: "Question debrief" });
    fireEvent.click(within(panel).getByRole("button", { name: /Q4 ·/ }));
    within(panel).getByText("Latest retry: 3/5 · ±0 from the original");
    cleanup();
    t.backend.fault({ method: "GET", path: "/v1/sessions/s-demo-1/debrief", status: 500 });
    mountHistory({ initialSessionId: "s-demo-1" });
    await screen.findByText("Velto had a problem. Try again shortly.");
  });
});

describe("the follow-up", () => {
  it("Write my follow-up asks once without refresh; Rewrite asks for a fresh one; copy and mail carry the e-mail", async () => {
    const writes: string[] = [];
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: (s: string) => (writes.push(s), Promise.resolve()) } });
    mountHistory({ initialSessionId: "s-demo-1" });
    fireEvent.click(await screen.findByRole("button", { name: "Write my follow-up" }));
    await screen.findByText("Thank you — security engineer interview");
    const card = screen.getByRole("region", { name: "Follow up" });
    for (const label of ["What went well", "What to improve", "What you promised", "Next steps"]) within(card).getByText(label);
    fireEvent.click(screen.getByRole("button", { name: "Rewrite" }));
    await screen.findByText("Following up on today's interview");
    expect(requestsTo(t.backend, "POST", "/v1/sessions/s-demo-1/follow-up").map((r) => r.query)).toEqual(["", "?refresh=true"]);

    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy email" })));
    const body = "Hello,\n\nThanks again for your time today. The payments API discussion was a highlight for me.\n\nI'll follow up with the threat model sample by Friday.\n\nKind regards";
    expect(writes).toEqual([`Following up on today's interview\n\n${body}`]);
    fireEvent.click(screen.getByRole("button", { name: "Open in email app" }));
    const url = t.shell.lastArgs("plugin:opener|open_url")!.url as string;
    expect(url).toBe(`mailto:?subject=Following%20up%20on%20today's%20interview&body=${encodeURIComponent(body)}`);
    expect(decodeURIComponent(new URL(url).searchParams.get("body") ?? "")).toBe(body);
  });

  it("practice rounds get a mentor link instead of a follow-up", async () => {
    mountHistory({ initialSessionId: "s-demo-2" });
    fireEvent.click(await screen.findByRole("button", { name: "Share for feedback" }));
    expect(t.shell.lastArgs("plugin:opener|open_url")!.url).toMatch(/\/sessions\/s-demo-2\?utm_source=velto-desktop&utm_campaign=history#mentor$/);
    expect(screen.queryByText("Follow up")).toBeNull();
  });
});

describe("how the user sounded", () => {
  it("a zero pace shows no figure for the pace or the average answer", async () => {
    reviewed("s1", {}, {});
    t.backend.state.data.details.s1.summary.delivery = {
      words_per_minute: 0,
      fillers_per_minute: 0,
      talk_share: null,
      average_answer_words: 120,
      median_start_seconds: null,
      long_pauses: null,
      speaking_seconds: 20,
      top_fillers: [],
      tips: [],
    };
    mountHistory({ initialSessionId: "s1" });
    const section = await screen.findByRole("region", { name: "How you sounded" });
    within(section).getByText("From your side of the transcript — 1 min of speaking.");
    expect(section.textContent).not.toMatch(/NaN|Infinity/);
    expect(within(section).getAllByText("—")).toHaveLength(2);
  });
});

describe("the score count-up", () => {
  function Shown({ target }: { target: number | null }) {
    const v = useCountUp(target);
    return <output>{v === null ? "none" : v.toFixed(2)}</output>;
  }
  const shown = () => screen.getByRole("status").textContent;

  it.each(["off", "reduced"])("at motion %s the final score shows at once", (motion) => {
    document.documentElement.dataset.motion = motion;
    render(<Shown target={4.2} />);
    expect(shown()).toBe("4.20");
  });

  it("at full motion it counts up and lands on the score at 900 ms", async () => {
    document.documentElement.dataset.motion = "full";
    vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance", "setTimeout"] });
    try {
      render(<Shown target={4} />);
      expect(shown()).toBe("0.00");
      await advance(450);
      expect(Number(shown())).toBeGreaterThan(3);
      expect(Number(shown())).toBeLessThan(4);
      await advance(500);
      expect(shown()).toBe("4.00");
    } finally {
      vi.useRealTimers();
    }
  });
});

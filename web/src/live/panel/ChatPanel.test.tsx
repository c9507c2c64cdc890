import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { answerRecord } from "../../../test/live/answers";
import { initialLiveState, type AnswerRecord, type LiveState } from "../../session/state";
import { ChatComposer, ChatPanel, stopText } from "./ChatPanel";

afterEach(cleanup);

const reply = (id: string, patch: Partial<AnswerRecord>, answer: Record<string, unknown> = {}) =>
  answerRecord({ answer_id: id, question_id: "", source: "chat", prompt: `prompt of ${id}`, ...patch }, { direct_answer: "", ...answer });

// One of each kind of entry, as the live state holds them.
const fixture: LiveState = {
  ...initialLiveState(),
  chat: [
    { kind: "user", id: "u1", text: "Make it shorter", ts: 1 },
    { kind: "answer", id: "a-r1", answer_id: "r1" },
    { kind: "user", id: "u2", text: "Give an example", ts: 2, unanswered: { reason: "The connection dropped before Velto replied.", retryable: true } },
    { kind: "user", id: "u3", text: "Too late", ts: 3, unanswered: { reason: "The screenshot expired.", retryable: false } },
    { kind: "answer", id: "a-r2", answer_id: "r2" },
    { kind: "answer", id: "a-r3", answer_id: "r3" },
    { kind: "answer", id: "a-r4", answer_id: "r4" },
    { kind: "answer", id: "a-r5", answer_id: "r5" },
  ],
  answers: {
    r1: reply(
      "r1",
      {},
      {
        direct_answer: "A shorter reply.",
        talking_points: ["Point one"],
        code: { content: "print(1)", language: "python" },
        time_complexity: "O(n)",
        space_complexity: "O(1)",
      },
    ),
    r2: reply("r2", { status: "failed", has_content: false, error: { code: "llm", message: "The model is busy.", retryable: true } }),
    r3: reply("r3", { status: "cancelled", has_content: false, cancel_reason: "superseded" }),
    r4: reply("r4", { status: "streaming", has_content: false }),
    r5: reply("r5", { status: "cancelled", cancel_reason: "stopped" }, { direct_answer: "Half a reply" }),
  },
};

describe("ChatPanel", () => {
  it("draws each kind of entry and offers asking again while allowed", () => {
    const ask = vi.fn();
    render(<ChatPanel live={fixture} onAskAgain={ask} />);
    const list = screen.getByRole("list", { name: "Chat" });
    const text = list.textContent!;
    for (const part of [
      "A shorter reply.",
      "Point one",
      "Time O(n) · Space O(1)",
      "The connection dropped before Velto replied.",
      "The model is busy.",
      "Stopped: a newer question took over.",
      "Thinking…",
      "Half a reply",
      "Stopped part-way.",
    ]) {
      expect(text).toContain(part);
    }
    expect(list.querySelector(".code-block")).toBeTruthy();
    // Only the retryable unanswered message offers Send again.
    expect(screen.getAllByRole("button", { name: "Send again" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Send again" }));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    fireEvent.click(screen.getByRole("button", { name: "Ask again" }));
    expect(ask.mock.calls).toEqual([["Give an example"], ["prompt of r2"], ["prompt of r3"]]);
  });

  it("offers nothing to press once asking is off, and shows the empty text without entries", () => {
    const view = render(<ChatPanel live={fixture} />);
    expect(screen.queryByRole("button", { name: /again/i })).toBeNull();
    expect(screen.getByText("Ask again.")).toBeTruthy();
    view.rerender(<ChatPanel live={initialLiveState()} />);
    expect(screen.getByText("Ask for a rewrite, an example, or anything else — Velto uses this session’s context.")).toBeTruthy();
  });

  it("no Try again for a failure marked not retryable", () => {
    const live = { ...fixture, answers: { ...fixture.answers, r2: { ...fixture.answers.r2!, error: { code: "x", message: "No.", retryable: false } } } };
    render(<ChatPanel live={live} onAskAgain={() => {}} />);
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it.each([
    ["superseded", true, "Stopped part-way: a newer question took over."],
    ["superseded", false, "Stopped: a newer question took over."],
    ["session_ended", false, "Stopped: the session ended."],
    ["stopped", true, "Stopped part-way."],
    [undefined, false, "Stopped."],
  ])("stop text for %s (content %s)", (reason, content, text) => {
    expect(stopText(reason, content)).toBe(text);
  });
});

describe("ChatComposer", () => {
  it("Enter sends the trimmed text and clears; Shift+Enter does not; quick prompts send their text", () => {
    const send = vi.fn();
    render(<ChatComposer onSend={send} />);
    const input = screen.getByRole("textbox", { name: "Ask Velto" }) as HTMLTextAreaElement;
    expect(input.id).toBe("velto-chat-input");
    fireEvent.input(input, { target: { value: "  two lines  " } });
    fireEvent.keyDown(input, { key: "Enter", shiftKey: true });
    expect(send).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Enter", ctrlKey: true });
    expect(send).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(send).toHaveBeenCalledWith("two lines");
    expect(input.value).toBe("");
    fireEvent.input(input, { target: { value: "   " } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Rewrite in STAR format" }));
    expect(send.mock.calls).toEqual([["two lines"], ["Rewrite in STAR format"]]);
  });

  it("a disabled composer sends nothing", () => {
    const send = vi.fn();
    render(<ChatComposer onSend={send} disabled />);
    const input = screen.getByRole("textbox", { name: "Ask Velto" });
    fireEvent.input(input, { target: { value: "hello" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(send).not.toHaveBeenCalled();
  });
});

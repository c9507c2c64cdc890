import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { question } from "../../test/mockQuestion";
import { initialLiveState, type LiveState, type MockQuestion } from "../session/state";
import { candidateWords } from "./AnswerTimer";
import { MockInterviewPanel } from "./MockInterviewPanel";
import { OneWayTimer } from "./OneWayTimer";
import { answerTarget, completion, formatRange, oneWayState, questionChips, questionLine, statusLine, structureFor, timerMessage } from "./practice";
import { TypedAnswer } from "./TypedAnswer";
import type { VoicePhase } from "./voice/engine";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("answer targets and timer messages", () => {
  it.each([
    [{ drillKind: "concise" }, "0:20–0:45"],
    [{ isFollowUp: true }, "0:20–1:30"],
    [{ drillKind: "follow_up" }, "0:20–1:30"],
    [{}, "0:45–2:00"],
  ])("%j → %s", (patch, range) => {
    expect(formatRange(answerTarget(question(patch)))).toBe(range);
  });

  it("passes from keep going to good length to over", () => {
    const target: [number, number] = [45, 120];
    expect(timerMessage(10, target)).toEqual({ text: "Keep going: aim for 0:45–2:00", over: false });
    expect(timerMessage(45, target).text).toBe("Good length");
    expect(timerMessage(120, target).text).toBe("Good length");
    expect(timerMessage(121, target)).toEqual({ text: "Past 2:00: land the result and stop", over: true });
  });

  it("counts only the candidate's words after the question, without echoes", () => {
    const live = {
      turnOrder: ["a", "b", "c", "d"],
      turns: {
        a: { speaker: "candidate", text: "before the question" },
        b: { speaker: "candidate", text: "one two three" },
        c: { speaker: "interviewer", text: "mhm right" },
        d: { speaker: "candidate", text: "echo of the voice", echo: true },
      },
    } as unknown as Pick<LiveState, "turnOrder" | "turns">;
    expect(candidateWords(live, 1)).toBe(3);
  });
});

describe("answer structures", () => {
  it.each([
    ["Why do you want to join us?", "technical", "Them, you, fit"],
    ["Why do you want to join us?", "follow_up", "Point, proof, stop"],
    ["Tell me what US customers need", "technical", "Define, how, trade-off"],
    ["Could you walk me through your resume?", "behavioral", "Present, past, future"],
    ["What is an area for improvement for you?", "behavioral", "Real, working on it, progress"],
    ["Describe a conflict", "behavioral", "STAR"],
    ["Anything else?", "no_such_type", "Answer, example, why it matters"],
    ["Anything else?", "constructor", "Answer, example, why it matters"],
  ])("%s (%s) → %s", (text, type, name) => {
    expect(structureFor(text, type).name).toBe(name);
  });
});

describe("question heading, chips and status", () => {
  it("words a negotiation, a one-way question and a panel speaker", () => {
    expect(questionLine(question())).toBe("Question 2 of 5");
    expect(questionLine(question({ negotiation: true, index: 3, total: 8 }))).toBe("Recruiter · turn 3 of up to 8");
    expect(questionChips(question({ isFollowUp: true, conceptDepth: 3, drillKind: "concise" })).map((c) => c.label)).toEqual([
      "Follow-up",
      "Depth 3/5",
      "Short version · ~30 s",
    ]);
    expect(statusLine(question(), true)).toBe("Interviewer speaking…");
    expect(statusLine(question({ speaker: { name: "Priya", title: "CTO" } }), true)).toBe("Priya speaking…");
    expect(statusLine(question({ negotiation: true }), false)).toBe("Your move — respond out loud. Pause when you're done.");
    expect(statusLine(question({ oneWay: { think_seconds: 30, answer_seconds: 60 } }), false)).toBe(
      "Your turn — answer to the camera. It moves on when the time is up.",
    );
  });

  it("summarises the round by kind", () => {
    expect(completion({ answered: 4, questions: 5, follow_ups: 1, unanswered: 1 }, question())).toMatchObject({
      title: "That's the end of the interview.",
      summary: "4 of 5 answered · 1 follow-up · 1 skipped",
    });
    expect(completion({ answered: 6, negotiation: true }, null)).toMatchObject({ title: "That's the end of the call.", summary: "6 turns with the recruiter" });
    expect(completion(null, question({ drillKind: "retry" }))).toMatchObject({ title: "That's the end of the drill.", summary: null });
  });
});

describe("one-way timer", () => {
  it("thinks, answers, and moves on exactly once when the time is up", () => {
    vi.useFakeTimers();
    const onTimeUp = vi.fn();
    render(<OneWayTimer think={30} answer={60} onTimeUp={onTimeUp} />);
    expect(screen.getByText("Thinking time")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(31_000));
    expect(screen.getByText("Answer time")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(58_500));
    expect(onTimeUp).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1_000));
    expect(screen.getByText("Time's up")).toBeTruthy();
    expect(onTimeUp).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(30_000));
    expect(onTimeUp).toHaveBeenCalledTimes(1);
  });

  it("with no thinking time starts in the answer at full progress of thinking", () => {
    expect(oneWayState(0, 0, 60)).toEqual({ phase: "Answer time", left: 60, progress: 0 });
    expect(oneWayState(200, 0, 60)).toEqual({ phase: "Time's up", left: 0, progress: 1 });
  });

  it("fires nothing after it is gone", () => {
    vi.useFakeTimers();
    const onTimeUp = vi.fn();
    const view = render(<OneWayTimer think={1} answer={1} onTimeUp={onTimeUp} />);
    view.unmount();
    act(() => void vi.advanceTimersByTime(10_000));
    expect(onTimeUp).not.toHaveBeenCalled();
  });
});

describe("typed answer", () => {
  const field = () => screen.getByLabelText("Your answer") as HTMLTextAreaElement;
  const type = (text: string) => fireEvent.input(field(), { target: { value: text } });

  it("keeps 4000 characters, counts down past 3600, and sends once with Ctrl+Enter", () => {
    const onSend = vi.fn();
    const windowKeys = vi.fn();
    window.addEventListener("keydown", windowKeys);
    render(<TypedAnswer micError={false} blocked={false} onSend={onSend} />);
    fireEvent.click(screen.getByText("Can't talk right now? Type your answer instead"));
    type("x".repeat(3600));
    expect(screen.queryByText(/left$/)).toBeNull();
    type("x".repeat(3601));
    expect(screen.getByText("399 left")).toBeTruthy();
    type("y".repeat(4100));
    expect(field().value).toHaveLength(4000);
    fireEvent.keyDown(field(), { key: "Enter", ctrlKey: true });
    fireEvent.keyDown(field(), { key: "Enter", ctrlKey: true });
    fireEvent.click(screen.getByText("Sent"));
    window.removeEventListener("keydown", windowKeys);
    expect(onSend).toHaveBeenCalledTimes(1);
    expect(onSend.mock.calls[0]![0]).toHaveLength(4000);
    expect(field().readOnly).toBe(true);
    // The window's answer key never sees the press the field took.
    expect(windowKeys).not.toHaveBeenCalled();
  });

  it("opens by itself with an alert when the microphone fails, and holds while blocked", () => {
    const onSend = vi.fn();
    const view = render(<TypedAnswer micError={false} blocked={true} onSend={onSend} />);
    expect(screen.queryByLabelText("Your answer")).toBeNull();
    view.rerender(<TypedAnswer micError={true} blocked={true} onSend={onSend} />);
    expect(screen.getByRole("alert").textContent).toContain("can't hear your microphone");
    type("My answer");
    fireEvent.keyDown(field(), { key: "Enter", ctrlKey: true });
    expect(onSend).not.toHaveBeenCalled();
    expect((screen.getByText("Send answer").closest("button") as HTMLButtonElement).disabled).toBe(true);
    view.rerender(<TypedAnswer micError={true} blocked={false} onSend={onSend} />);
    fireEvent.keyDown(field(), { key: "Enter", ctrlKey: true });
    expect(onSend).toHaveBeenCalledWith("My answer");
  });

  it("is fresh for the next question", () => {
    const voice = { speaking: false, supported: true, engine: "device" as const, phase: "idle" as const, stop: () => {}, repeat: () => {}, unlock: () => {} };
    const props = { onNext: () => {}, onAnswer: vi.fn(), voice, ended: false, onViewReport: () => {}, muted: true, onMutedChange: () => {} };
    const live = (q: MockQuestion): LiveState => ({ ...initialLiveState(), connection: "open", state: "listening", mock: q });
    const view = render(<MockInterviewPanel live={live(question())} {...props} />);
    fireEvent.click(screen.getByText("Can't talk right now? Type your answer instead"));
    type("First answer");
    fireEvent.keyDown(field(), { key: "Enter", ctrlKey: true });
    expect(props.onAnswer).toHaveBeenCalledWith("First answer");
    view.rerender(<MockInterviewPanel live={live(question({ questionId: "q2", index: 3 }))} {...props} />);
    expect(screen.queryByLabelText("Your answer")).toBeNull();
    expect(screen.getByText("Question 3 of 5")).toBeTruthy();
  });
});

describe("practice panel and a blocked voice", () => {
  const panel = (phase: VoicePhase, q: MockQuestion | null) => {
    const unlock = vi.fn();
    const voice = { speaking: phase === "preparing", supported: true, engine: "natural" as const, phase, stop: () => {}, repeat: () => {}, unlock };
    const live: LiveState = { ...initialLiveState(), connection: "open", state: "listening", mock: q };
    render(<MockInterviewPanel live={live} voice={voice} onNext={() => {}} onAnswer={() => {}} ended={false} onViewReport={() => {}} muted={false} onMutedChange={() => {}} />);
    return unlock;
  };
  const tap = (el: Element) => fireEvent.pointerDown(el);
  const key = (el: Element) => fireEvent.keyDown(el, { key: "a" });

  it.each([
    ["a tap on the question", question(), () => screen.getByText("Tell me about a hard bug."), tap],
    ["a key press in the typed answer", question(), () => (fireEvent.click(screen.getByText("Can't talk right now? Type your answer instead")), screen.getByLabelText("Your answer")), key],
    ["a tap while small talk comes before the first question", null, () => screen.getByText("The interviewer is getting ready…"), tap],
    // The next tap or key press anywhere in the window, as in the video room.
    ["a key press with the focus on the page", question(), () => document.body, key],
    ["a tap outside the panel, before the first question", null, () => document.body, tap],
  ])("%s unlocks the audio so the line plays again", (_name, q, target, gesture) => {
    const unlock = panel("blocked", q);
    gesture(target());
    expect(unlock).toHaveBeenCalledOnce();
  });

  it("a gesture while the voice plays unlocks nothing", () => {
    const unlock = panel("preparing", question());
    tap(screen.getByText("Tell me about a hard bug."));
    key(screen.getByText("Tell me about a hard bug."));
    tap(document.body);
    key(document.body);
    expect(unlock).not.toHaveBeenCalled();
  });

  it("once the round is over, a press unlocks nothing", () => {
    const unlock = vi.fn();
    const voice = { speaking: false, supported: true, engine: "natural" as const, phase: "blocked" as const, stop: () => {}, repeat: () => {}, unlock };
    const live: LiveState = { ...initialLiveState(), connection: "open", state: "ended", mock: question() };
    render(<MockInterviewPanel live={live} voice={voice} onNext={() => {}} onAnswer={() => {}} ended={true} onViewReport={() => {}} muted={false} onMutedChange={() => {}} />);
    tap(document.body);
    key(document.body);
    expect(unlock).not.toHaveBeenCalled();
  });
});

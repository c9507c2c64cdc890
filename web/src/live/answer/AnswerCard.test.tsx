import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { answerRecord } from "../../../test/live/answers";
import { initialLiveState, type AnswerRecord } from "../../session/state";
import { AnswerCard, type AnswerCardProps } from "./AnswerCard";
import { KeyPoints, useKeyPointProgress } from "./KeyPoints";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const record = answerRecord;

const card = (props: Partial<AnswerCardProps>) =>
  render(<AnswerCard answer={null} pinned={false} onPin={() => {}} onStop={() => {}} compact={false} autoAnswer={true} {...props} />);
const text = () => document.querySelector(".answer-card")!.textContent ?? "";

describe("AnswerCard", () => {
  it.each([
    ["no answer, auto answer on", null, "Answers appear here as soon as a question is detected."],
    ["streaming without content", record({ status: "streaming", has_content: false }, { direct_answer: "" }), "Thinking…"],
    ["failed with its message", record({ status: "failed", error: { code: "x", message: "Model overloaded.", retryable: true } }), "Model overloaded."],
    ["failed without a message", record({ status: "failed", error: null }), "The answer couldn’t be generated."],
    ["stopped chat reply", record({ status: "cancelled", cancel_reason: "stopped", source: "chat" }), "Stopped. Ask again in chat for the whole reply."],
    ["stopped answer", record({ status: "cancelled", cancel_reason: "stopped" }), "Stopped. Press Answer to write it again."],
    ["superseded", record({ status: "cancelled", cancel_reason: "superseded" }), "Stopped — a newer question took over."],
    ["cleared", record({ status: "cancelled", cancel_reason: "cleared" }), "Stopped."],
    ["suggested details", record({ status: "streaming" }, { grounding: "example" }), "Suggested details — check they match your real experience before you say them."],
    ["inferred, complete", record({}, { grounding: "inferred" }), "Based on your documents — some details go beyond them, so check before you say them."],
    ["sources", record({}, { sources: [{ doc_kind: "resume", document: "cv.pdf", excerpt: "Led 6", verified: true }], context_used: ["Resume"] }), "Resume · cv.pdf: Led 6"],
    ["grounded in, without sources", record({}, { context_used: ["Resume", "Notes"] }), "Grounded in: Resume · Notes"],
  ])("%s", (_name, answer, expected) => {
    card({ answer, onRetry: () => {} });
    expect(text()).toContain(expected);
  });

  it("offers Try again only for a retryable failure with something to re-ask", () => {
    const failed = (retryable: boolean) => record({ status: "failed", error: { code: "x", message: "No.", retryable } });
    const onRetry = vi.fn();
    card({ answer: failed(true), onRetry });
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(onRetry).toHaveBeenCalledOnce();
    cleanup();
    card({ answer: failed(false), onRetry });
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    cleanup();
    card({ answer: failed(true) });
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("marks only new chunks while streaming and draws the finished answer plainly", () => {
    const streaming = (t: string) => record({ status: "streaming" }, { direct_answer: t });
    const view = card({ answer: streaming("One two") });
    const chunks = () => [...document.querySelectorAll(".answer-lead .stream-chunk")].map((e) => e.textContent);
    expect(chunks()).toEqual(["One two"]);
    const first = document.querySelector(".answer-lead .stream-chunk");
    view.rerender(<AnswerCard answer={streaming("One two three")} pinned={false} onPin={() => {}} onStop={() => {}} compact={false} autoAnswer />);
    expect(chunks()).toEqual(["One two", " three"]);
    // The older chunk is the same element, so only the new one animates in.
    expect(document.querySelector(".answer-lead .stream-chunk")).toBe(first);
    view.rerender(<AnswerCard answer={record({}, { direct_answer: "One two three." })} pinned={false} onPin={() => {}} onStop={() => {}} compact={false} autoAnswer />);
    expect(chunks()).toEqual([]);
    expect(document.querySelector(".answer-lead")!.textContent).toBe("One two three.");
  });

  it("draws fill-in slots as text with a spoken prefix, never as markup", () => {
    card({ answer: record({}, { direct_answer: "I led [your team size] people <b>x</b>" }) });
    const slot = document.querySelector(".fill-in")!;
    expect(slot.textContent).toBe("Fill in: your team size");
    expect(slot.getAttribute("title")).toBe("Fill this in from your own experience");
    expect(document.querySelector(".answer-lead b")).toBeNull();
    expect(document.querySelector(".answer-lead")!.textContent).toContain("<b>x</b>");
  });

  it("resize buttons: disabled with their reasons when there is no step", () => {
    const onSimpler = vi.fn();
    const onLonger = vi.fn();
    card({ answer: record({ size: "brief" }), onSimpler, onLonger });
    const shorter = screen.getByRole("button", { name: "Shorter" });
    expect(shorter.getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(shorter);
    fireEvent.click(screen.getByRole("button", { name: "Longer" }));
    fireEvent.click(screen.getByRole("button", { name: "Simpler" }));
    expect([onLonger.mock.calls.length, onSimpler.mock.calls.length]).toEqual([1, 1]);
    expect(text()).toContain("Quick answer");
  });

  it("copies the plain text, then says Copied; a refused clipboard says Couldn’t copy", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    card({ answer: record({}, { talking_points: ["Point"] }) });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    });
    expect(writeText).toHaveBeenCalledWith("Use a token bucket.\n- Point");
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    });
    expect(screen.getByRole("button", { name: "Couldn’t copy" })).toBeTruthy();
  });

  it("rating: down opens the reasons; a reason rates down with it and closes them", () => {
    const onRate = vi.fn();
    card({ answer: record(), onRate, rating: null });
    fireEvent.click(screen.getByRole("button", { name: "Not a good answer" }));
    expect(onRate).toHaveBeenLastCalledWith("down");
    fireEvent.click(screen.getByRole("button", { name: "Missed the question" }));
    expect(onRate).toHaveBeenLastCalledWith("down", "off_topic");
    expect(screen.queryByRole("group", { name: "What was off?" })).toBeNull();
  });

  it("rating: the reasons asked about one answer close when another is shown", () => {
    const onRate = vi.fn();
    const props = { pinned: false, onPin: () => {}, onStop: () => {}, compact: false, autoAnswer: true, onRate, rating: null };
    const view = render(<AnswerCard answer={record({ answer_id: "a1" })} {...props} />);
    fireEvent.click(screen.getByRole("button", { name: "Not a good answer" }));
    expect(screen.getByRole("group", { name: "What was off?" })).toBeTruthy();
    view.rerender(<AnswerCard answer={record({ answer_id: "a2" })} {...props} />);
    expect(screen.queryByRole("group", { name: "What was off?" })).toBeNull();
  });

  it("compact: only Shorter, Longer and Simpler hide their words; copy and the Stop, Read aloud and Pin states stay readable", async () => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: vi.fn().mockResolvedValue(undefined) }, configurable: true });
    const reader = { supported: true, readingId: "a1", toggle: () => {} };
    // Words inside a button that only screen readers get, and the words everyone sees.
    const hidden = () => [...document.querySelectorAll(".answer-actions button .sr-only")].map((e) => e.textContent);
    const shown = () => {
      const copy = document.querySelector(".answer-actions")!.cloneNode(true) as HTMLElement;
      copy.querySelectorAll(".sr-only").forEach((e) => e.remove());
      return copy.textContent;
    };
    const view = card({ answer: record(), compact: true, pinned: true, reader, onSimpler: () => {}, onShorter: () => {} });
    expect(hidden()).toEqual(["Shorter", "Longer", "Simpler"]);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    });
    expect(shown()).toMatch(/Reading.*Copied.*Pinned/);
    view.rerender(<AnswerCard answer={record({ status: "streaming" })} pinned={false} onPin={() => {}} onStop={() => {}} compact autoAnswer />);
    expect(hidden()).toEqual([]);
    expect(shown()).toMatch(/^Stop.*Pin$/);
  });
});

describe("walkthrough tabs", () => {
  const coding = (patch: Partial<AnswerRecord> = {}, walkthrough?: unknown) =>
    record(patch, { code: { content: "x = 1", language: "python" }, ...(walkthrough ? { walkthrough } : {}) });

  it("switch with the arrow keys and load a walkthrough once; a failure offers Retry", async () => {
    let fail = true;
    const load = vi.fn(async () => {
      if (fail) throw new Error("Walkthroughs are busy.");
      return { intuition: "Sort first.", commentary: ["a", "b", "c"], complexity_defense: "n log n" };
    });
    card({ answer: coding(), loadWalkthrough: load });
    const code = screen.getByRole("tab", { name: "Code" });
    code.focus();
    await act(async () => {
      fireEvent.keyDown(code, { key: "ArrowRight" });
    });
    expect(document.activeElement?.textContent).toBe("30s Spoken Walkthrough");
    expect(load).toHaveBeenCalledWith("a1");
    expect(await screen.findByText("Walkthroughs are busy.")).toBeTruthy();
    fail = false;
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    });
    expect(await screen.findByText("Sort first.")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("a late walkthrough of an answer no longer shown never shows under the next one", async () => {
    const pending: Record<string, (v: unknown) => void> = {};
    const load = vi.fn((id: string) => new Promise((resolve) => void (pending[id] = resolve)));
    const props = { pinned: false, onPin: () => {}, onStop: () => {}, compact: false, autoAnswer: true, loadWalkthrough: load };
    const view = render(<AnswerCard answer={coding({ answer_id: "a1" })} {...props} />);
    await act(async () => {
      fireEvent.click(screen.getByRole("tab", { name: "30s Spoken Walkthrough" }));
    });
    expect(load).toHaveBeenLastCalledWith("a1");
    view.rerender(<AnswerCard answer={coding({ answer_id: "a2" })} {...props} />);
    await act(async () => {
      fireEvent.click(screen.getByRole("tab", { name: "30s Spoken Walkthrough" }));
    });
    expect(load).toHaveBeenLastCalledWith("a2");
    await act(async () => pending.a1({ intuition: "Answer one.", commentary: ["a", "b", "c"], complexity_defense: "n" }));
    expect(text()).not.toContain("Answer one.");
    expect(text()).toContain("Preparing a walkthrough of this solution…");
    await act(async () => pending.a2({ intuition: "Answer two.", commentary: ["a", "b", "c"], complexity_defense: "n" }));
    expect(text()).toContain("Answer two.");
    // The first answer's reply was dropped: shown again, it loads again.
    await act(async () => view.rerender(<AnswerCard answer={coding({ answer_id: "a1" })} {...props} />));
    expect(load).toHaveBeenLastCalledWith("a1");
    expect(load).toHaveBeenCalledTimes(3);
    await act(async () => pending.a1({ intuition: "Answer one, again.", commentary: ["a", "b", "c"], complexity_defense: "n" }));
    expect(text()).toContain("Answer one, again.");
  });

  it.each([
    ["has a walkthrough of its own", (b: AnswerRecord) => ({ ...b, answer: { ...b.answer, walkthrough: { intuition: "Own.", commentary: ["a", "b", "c"], complexity_defense: "n" } } }), false],
    ["is still streaming", (b: AnswerRecord) => ({ ...b, status: "streaming" as const }), false],
    ["is shown with the Code tab chosen", (b: AnswerRecord) => b, true],
  ])("a reply that arrives while the next answer %s is kept for its own answer", async (_name, patch, codeTab) => {
    let reply!: (v: unknown) => void;
    const load = vi.fn((_id: string) => new Promise((resolve) => void (reply = resolve)));
    const props = { pinned: false, onPin: () => {}, onStop: () => {}, compact: false, autoAnswer: true, loadWalkthrough: load };
    const view = render(<AnswerCard answer={coding({ answer_id: "a1" })} {...props} />);
    await act(async () => {
      fireEvent.click(screen.getByRole("tab", { name: "30s Spoken Walkthrough" }));
    });
    if (codeTab) fireEvent.click(screen.getByRole("tab", { name: "Code" }));
    view.rerender(<AnswerCard answer={patch(coding({ answer_id: "a2" }))} {...props} />);
    await act(async () => reply({ intuition: "Answer one.", commentary: ["a", "b", "c"], complexity_defense: "n" }));
    view.rerender(<AnswerCard answer={coding({ answer_id: "a1" })} {...props} />);
    await act(async () => {
      fireEvent.click(screen.getByRole("tab", { name: "30s Spoken Walkthrough" }));
    });
    expect(text()).toContain("Answer one.");
    expect(load).toHaveBeenCalledOnce();
  });

  it.each([
    ["a complete walkthrough of its own is shown without loading", coding({}, { intuition: "I", commentary: ["1", "2", "3"], complexity_defense: "D" }), "Before typing"],
    ["two commentary items are not complete", record({ status: "streaming" }, { code: { content: "x" }, walkthrough: { intuition: "I", commentary: ["1", "2"], complexity_defense: "D" } }), "The spoken walkthrough appears as Velto finishes this coding answer."],
  ])("%s", async (_name, answer, expected) => {
    const load = vi.fn(async () => null);
    card({ answer, loadWalkthrough: load });
    await act(async () => {
      fireEvent.click(screen.getByRole("tab", { name: "30s Spoken Walkthrough" }));
    });
    expect(text()).toContain(expected);
    expect(load).not.toHaveBeenCalled();
  });
});

describe("key points list", () => {
  it("keeps Hide and Show in settings, and says which point is next", () => {
    const progress = { points: [{ label: "One", covered: true, manual: false }, { label: "Two", covered: false, manual: false }], next: 1 };
    const onToggle = vi.fn();
    const view = render(<KeyPoints progress={progress} compact={false} onToggle={onToggle} />);
    expect(screen.getByRole("button", { name: "Next: Two" }).getAttribute("title")).toBe("Mark as said");
    fireEvent.click(screen.getByRole("button", { name: "One" }));
    expect(onToggle).toHaveBeenCalledWith(0);
    fireEvent.click(screen.getByRole("button", { name: "Hide" }));
    expect(localStorage.getItem("velto.adaptiveNext")).toBe("off");
    view.unmount();
    render(<KeyPoints progress={{ ...progress, next: null }} compact={false} />);
    expect(screen.getByRole("heading").textContent).toBe("All points covered");
    expect(screen.queryByRole("button", { name: "One" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    expect(localStorage.getItem("velto.adaptiveNext")).toBe("on");
  });
});

describe("key point overrides", () => {
  // Ticked by hand on A; then A is shown again after B (or after nothing).
  it.each([
    ["another answer", record({ answer_id: "b" }, { key_points: ["Other point"] })],
    ["no answer", null],
  ])("start empty when an answer is shown again after %s", (_name, between) => {
    const a = record({ answer_id: "a" }, { key_points: ["Measure first", "Then cache"] });
    const live = initialLiveState();
    const { result, rerender } = renderHook(({ shown }: { shown: AnswerRecord | null }) => useKeyPointProgress(live, shown), { initialProps: { shown: a as AnswerRecord | null } });
    act(() => result.current!.toggle(0));
    expect(result.current!.progress.points[0]).toMatchObject({ covered: true, manual: true });
    rerender({ shown: between });
    rerender({ shown: a });
    expect(result.current!.progress.points.map((p) => [p.covered, p.manual])).toEqual([
      [false, false],
      [false, false],
    ]);
  });
});

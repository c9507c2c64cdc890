import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { groupLines, transcriptLines, transcriptText, windowStart, type TranscriptLine } from "./transcript";
import { TranscriptView } from "./TranscriptView";

afterEach(cleanup);

const line = (id: string, speaker: string, at: number | null, text = `line ${id}`, final = true): TranscriptLine => ({ id, speaker, text, final, at });

describe("transcript", () => {
  it("copy text: final lines with text, the name and the time when known", () => {
    const lines = [
      line("1", "interviewer", 5, "  Tell me about yourself. "),
      line("2", "candidate", 3725, "Sure."),
      line("3", "candidate", null, "still talking", false),
      line("4", "other", null, "No time."),
      line("5", "mystery", 61, "   "),
    ];
    expect(transcriptText(lines)).toBe("Interviewer (0:05): Tell me about yourself.\nYou (1:02:05): Sure.\nOther: No time.");
    expect(transcriptText(lines.slice(0, 1), { interviewer: "Priya", candidate: "Me", other: "O", unknown: "?" })).toBe("Priya (0:05): Tell me about yourself.");
  });

  it("groups one speaker's lines until a gap of more than 90 s; a line without a time stays in its group", () => {
    const groups = groupLines([
      line("1", "interviewer", 0),
      line("2", "interviewer", 90),
      line("3", "interviewer", 181),
      line("4", "interviewer", null, "…", false),
      line("5", "candidate", 200),
      line("6", "candidate", 250),
    ]);
    expect(groups.map((g) => [g.speaker, g.at, g.lines.map((l) => l.id).join("")])).toEqual([
      ["interviewer", 0, "12"],
      ["interviewer", 181, "34"],
      ["candidate", 200, "56"],
    ]);
  });

  it("lines come from the turns that are not echoes, each kept while its turn is unchanged", () => {
    const t1 = { turn_id: "t1", speaker: "interviewer", text: "Hi", final: true, start_ms: 2500, end_ms: 3000 };
    const t2 = { turn_id: "t2", speaker: "candidate", text: "Hi", final: true, start_ms: 3100, end_ms: 3500, echo: true as const };
    const t3 = { turn_id: "t3", speaker: "candidate", text: "Hel", final: false, start_ms: null, end_ms: null };
    const state = { turnOrder: ["t1", "t2", "t3"], turns: { t1, t2, t3 } };
    const first = transcriptLines(state);
    expect(first).toEqual([
      { id: "t1", speaker: "interviewer", text: "Hi", final: true, at: 2.5 },
      { id: "t3", speaker: "candidate", text: "Hel", final: false, at: null },
    ]);
    const again = transcriptLines({ ...state, turns: { ...state.turns, t3: { ...t3, text: "Hello" } } });
    expect(again[0]).toBe(first[0]);
    expect(again[1]).not.toBe(first[1]);
  });

  it.each([
    ["following: more than 240 drawn drops to the last 200", 0, 250, true, 50],
    ["not following: the start stays", 0, 250, false, 0],
    ["240 drawn is still fine", 0, 240, true, 0],
    ["a list shorter than the start draws everything again", 50, 30, true, 0],
    ["the window moves on while following", 50, 300, true, 100],
  ])("window: %s", (_name, start, total, following, expected) => {
    expect(windowStart(start, total, following)).toBe(expected);
  });
});

describe("TranscriptView", () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => line(`l${i}`, i % 2 ? "candidate" : "interviewer", i * 10));

  it("draws 200 of 250 lines while following, offering 50 earlier ones; a shorter list draws all again", () => {
    const view = render(<TranscriptView lines={many(250)} />);
    expect(document.querySelectorAll(".transcript-line")).toHaveLength(200);
    expect(screen.getByRole("button", { name: "Show 50 earlier lines" })).toBeTruthy();
    view.rerender(<TranscriptView lines={many(30)} />);
    expect(document.querySelectorAll(".transcript-line")).toHaveLength(30);
    expect(screen.queryByRole("button", { name: /earlier lines/ })).toBeNull();
  });

  it("swap sends the other speaker; a line still being heard has no swap and is hidden from screen readers", () => {
    const onCorrect = vi.fn();
    render(
      <TranscriptView
        lines={[line("a", "candidate", 1, "Mine"), line("b", "interviewer", 2, "Theirs"), line("c", "unknown", 3, "Who?"), line("d", "interviewer", null, "Wai", false)]}
        onCorrectSpeaker={onCorrect}
      />,
    );
    const swaps = screen.getAllByRole("button", { name: /^Wrong speaker\? Swap it/ });
    expect(swaps).toHaveLength(3);
    for (const b of swaps) fireEvent.click(b);
    expect(onCorrect.mock.calls).toEqual([
      ["a", "interviewer"],
      ["b", "candidate"],
      ["c", "candidate"],
    ]);
    expect(document.querySelector(".is-partial")!.getAttribute("aria-hidden")).toBe("true");
    expect(screen.getByRole("log", { name: "Live transcript" })).toBeTruthy();
  });

  it("shows its empty text and no swap without a correction callback", () => {
    const view = render(<TranscriptView lines={[]} emptyText="Nothing yet." label="Transcript" />);
    expect(screen.getByRole("log", { name: "Transcript" }).textContent).toBe("Nothing yet.");
    view.rerender(<TranscriptView lines={[line("a", "candidate", 1)]} />);
    expect(screen.queryByRole("button", { name: /Swap/ })).toBeNull();
  });
});

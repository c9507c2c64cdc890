import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { answerRecord } from "../../../test/live/answers";
import { ReadingPanel, readingLines, scrollStep } from "./ReadingPanel";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const answer = (id: string, direct: string, points: string[] = []) => answerRecord({ answer_id: id }, { direct_answer: direct, talking_points: points });

describe("ReadingPanel", () => {
  it("lines are the paragraphs, then the points, empty ones dropped", () => {
    expect(readingLines(answer("a", "First para.\nstill first.\n\n\nSecond.\n\n", ["  Point  ", ""]))).toEqual(["First para.\nstill first.", "Second.", "Point"]);
    expect(readingLines(null)).toEqual([]);
  });

  it.each([
    [0, 1000, 20, 20, 0],
    [0, 16, 20, 0, 0.32],
    [0.9, 16, 20, 1, 0.22],
    [0.5, -5, 20, 0, 0.5],
  ])("carry %d after %d ms at %d px/s scrolls %d px and keeps %d", (carry, ms, speed, px, kept) => {
    const step = scrollStep(carry, ms, speed);
    expect(step.px).toBe(px);
    expect(step.carry).toBeCloseTo(kept, 6);
  });

  it("moves the current line with the keys, clamped, and starts again at the top for a new answer", () => {
    const view = render(<ReadingPanel answer={answer("a", "One.\n\nTwo.", ["Three"])} />);
    const tele = screen.getByLabelText("Teleprompter — use arrow keys to move between lines");
    const current = () => document.querySelector(".reading-line.is-current")!.textContent;
    for (const key of ["j", "ArrowDown", "ArrowDown"]) fireEvent.keyDown(tele, { key });
    expect(current()).toBe("Three");
    fireEvent.keyDown(tele, { key: "k" });
    expect(current()).toBe("Two.");
    view.rerender(<ReadingPanel answer={answer("b", "New.\n\nAnswer.")} />);
    expect(current()).toBe("New.");
    view.rerender(<ReadingPanel answer={null} />);
    expect(screen.getByText("The next answer will appear here in reading mode.")).toBeTruthy();
  });

  it("stores each control's change and reads bad stored values as defaults", () => {
    localStorage.setItem("velto.teleprompter", '{"fontSize":"huge","speed":60}');
    render(<ReadingPanel answer={answer("a", "One.")} />);
    const size = screen.getByRole("slider", { name: "Font size" }) as HTMLInputElement;
    expect(size.value).toBe("28");
    fireEvent.input(size, { target: { value: "40" } });
    expect(JSON.parse(localStorage.getItem("velto.teleprompter")!)).toEqual({ fontSize: 40, width: 70, speed: 60 });
    expect((screen.getByLabelText("Teleprompter — use arrow keys to move between lines") as HTMLElement).style.fontSize).toBe("40px");
  });
});

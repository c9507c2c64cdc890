import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import Onboarding, { tourStep } from "./Onboarding";

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const stored = () => localStorage.getItem("velto.desktop.onboarded");

describe("the tour", () => {
  it.each([
    [0, 1, 1, false],
    [2, 1, 3, true],
    [3, 1, 3, true],
    [0, -1, 0, false],
    [3, -1, 2, false],
  ])("tourStep(%i, 4, %i) → step %i, done %s", (step, delta, next, done) => {
    expect(tourStep(step, 4, delta)).toEqual({ step: next, done });
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" })],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
    ["Skip tour", () => fireEvent.click(screen.getByRole("button", { name: "Skip tour" }))],
  ])("closing with %s on the first step stores skipped", (_name, close) => {
    const onDone = vi.fn();
    render(<Onboarding onDone={onDone} />);
    expect(screen.getByText("Step 1 of 4")).toBeTruthy();
    close();
    expect(stored()).toBe("skipped");
    expect(onDone).toHaveBeenCalledWith("home");
  });

  it("steps forward and back; the last step names the current shortcuts and sets up a session", () => {
    localStorage.setItem("velto.globalShortcuts", JSON.stringify({ toggleWindow: "CommandOrControl+Alt+H" }));
    const onDone = vi.fn();
    render(<Onboarding onDone={onDone} />);
    expect(screen.queryByRole("button", { name: "Back" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByText("You choose what Velto hears")).toBeTruthy();
    // Linux wording: no other platform's settings.
    expect(document.body.textContent).not.toMatch(/Windows|macOS/);
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(screen.getByText("Step 1 of 4")).toBeTruthy();
    for (let i = 0; i < 3; i++) fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByText("Ready when you are")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Skip tour" })).toBeNull();
    expect(screen.getByText("Ctrl+Alt+H")).toBeTruthy();
    expect(screen.getByText("Ctrl+Alt+Space")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Set up a session" }));
    expect(stored()).toBe("finished");
    expect(onDone).toHaveBeenCalledWith("start");
  });
});

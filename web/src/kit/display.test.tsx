import { cleanup, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { ScoreRing } from "./display";
import { EmptyState } from "./EmptyState";
import { Field, TextInput } from "./fields";
import { createIcon } from "./icons";
import { Notice } from "./Notice";

afterEach(cleanup);

describe("display pieces", () => {
  it.each([
    [5, "good"],
    [4, "good"],
    [3.5, "mid"],
    [3, "mid"],
    [2, "low"],
  ])("score %s is drawn %s and named for screen readers", (score, tone) => {
    render(<ScoreRing score={score} />);
    const ring = screen.getByRole("img", { name: `Review score ${score} out of 5` });
    expect(ring.getAttribute("class")).toContain(`velto-score-${tone}`);
    expect(ring.querySelector("title")?.textContent).toBe(`Review score ${score}/5`);
  });

  it("icons are images only when labelled, and take their weight's paths", () => {
    const Wave = createIcon("wave", ["M0 0h256"], { fill: ["M8 8h8v8z"], mirror: true });
    render(
      <div>
        <Wave label="Sound" />
        <Wave weight="fill" size={16} />
      </div>,
    );
    const named = screen.getByRole("img", { name: "Sound" });
    expect(named.getAttribute("width")).toBe("24");
    expect(named.getAttribute("class")).toContain("velto-icon-mirror");
    const hidden = document.querySelectorAll("svg")[1]!;
    expect(hidden.getAttribute("aria-hidden")).toBe("true");
    expect(hidden.querySelector("path")?.getAttribute("d")).toBe("M8 8h8v8z");
    expect(hidden.getAttribute("fill")).toBe("currentColor");
  });

  it("a required field says so to screen readers, ties its note to the control and warns near the maximum", () => {
    const { rerender } = render(
      <Field id="title" label="Title" required hint="Shown in your history." count={90} max={100}>
        <TextInput id="title" />
      </Field>,
    );
    const input = screen.getByLabelText(/^Title\b.*\(required\)$/);
    expect(document.getElementById(input.getAttribute("aria-describedby")!)?.textContent).toBe("Shown in your history.");
    expect(screen.getByText("90 / 100").className).not.toContain("over");
    rerender(
      <Field id="title" label="Title" required error="Too long." count={91} max={100}>
        <TextInput id="title" />
      </Field>,
    );
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(input.getAttribute("aria-describedby")!)?.textContent).toBe("Too long.");
    expect(screen.getByText("91 / 100").className).toContain("over");
  });

  it("error notices and offline empty states are alerts; Try again shows with onRetry", () => {
    render(
      <div>
        <Notice tone="error">Failed</Notice>
        <Notice tone="success">Fine</Notice>
        <EmptyState kind="offline" title="You're offline" onRetry={() => {}} />
      </div>,
    );
    expect(screen.getAllByRole("alert").map((e) => e.textContent)).toEqual(["Failed", "You're offlineTry again"]);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CodeBlock, tokenLines } from "./CodeBlock";
import { highlightCode } from "./highlight";

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("CodeBlock", () => {
  it("numbers every line, keeps empty ones, and cuts tokens that span lines", () => {
    expect(tokenLines(highlightCode('a = """x\ny"""', "python")).map((l) => l.map((t) => `${t.kind}:${t.text}`))).toEqual([
      ["plain:a = ", 'string:"""x'],
      ['string:y"""'],
    ]);
    render(<CodeBlock code={{ content: "def f():\n\n    return 1", language: "py" }} />);
    const numbers = [...document.querySelectorAll(".code-line-number")];
    expect(numbers.map((n) => n.textContent)).toEqual(["1", "2", "3"]);
    expect(numbers.every((n) => n.getAttribute("aria-hidden") === "true")).toBe(true);
    expect(document.querySelectorAll(".code-line-text")[1]!.textContent).toBe(" ");
    expect([...document.querySelectorAll(".tok-keyword")].map((e) => e.textContent)).toEqual(["def", "return"]);
  });

  it.each([
    [{ content: "x", language: "c" }, "C++"],
    [{ content: "x", language: "kotlin" }, "kotlin"],
    [{ content: "x" }, "code"],
  ])("labels %j as %s", (code, label) => {
    render(<CodeBlock code={code} />);
    expect(document.querySelector(".code-block-language-label")!.textContent).toBe(label);
    cleanup();
    const onLanguage = vi.fn();
    render(<CodeBlock code={code} onLanguage={onLanguage} />);
    const select = screen.getByRole("combobox", { name: "Code language" }) as HTMLSelectElement;
    expect(select.selectedOptions[0]!.textContent).toBe(label);
    select.value = "rust";
    fireEvent.change(select);
    expect(onLanguage).toHaveBeenCalledWith("rust");
  });

  it("keeps Wrap across a remount", () => {
    const view = render(<CodeBlock code={{ content: "x" }} />);
    fireEvent.click(screen.getByRole("button", { name: "No wrap" }));
    expect(localStorage.getItem("velto.codeWrap")).toBe("on");
    view.unmount();
    render(<CodeBlock code={{ content: "x" }} />);
    expect(screen.getByRole("button", { name: "Wrap" }).getAttribute("aria-pressed")).toBe("true");
    expect(document.querySelector(".code-block-body.is-wrapped")).toBeTruthy();
  });

  it("Copy shows Copied for 1.5 s; a failed write leaves Copy", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<CodeBlock code={{ content: "print(1)", language: "python" }} />);
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    });
    expect(writeText).toHaveBeenCalledWith("print(1)");
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(1500);
    });
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    });
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConfirmHost, confirmAction, type ConfirmOptions } from "./dialogs";

beforeEach(() => {
  vi.useFakeTimers();
  document.documentElement.dataset.motion = "full";
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete document.documentElement.dataset.motion;
});

// Opens a confirm request and records its answer.
function ask(options: ConfirmOptions) {
  const answer = { value: undefined as boolean | undefined };
  act(() => {
    void confirmAction(options).then((v) => (answer.value = v));
  });
  return answer;
}
const settle = () => act(async () => {});

describe("confirm dialog", () => {
  it("confirms with the confirm button and shows the labels", async () => {
    render(<ConfirmHost />);
    const a = ask({ title: "Delete session?", body: "This cannot be undone.", confirmLabel: "Delete", danger: true });
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.getAttribute("aria-labelledby")).toBe("velto-confirm-title");
    expect(dialog.getAttribute("aria-describedby")).toBe("velto-confirm-body");
    expect(screen.getByText("Cancel")).toBeTruthy();
    const confirm = screen.getByText("Delete").closest("button")!;
    expect(confirm.className).toContain("velto-btn-destructive");
    expect(document.activeElement).toBe(confirm);
    fireEvent.click(confirm);
    await settle();
    expect(a.value).toBe(true);
  });

  it("type-to-confirm: the wrong case stays disabled and Enter does nothing", async () => {
    render(<ConfirmHost />);
    const a = ask({ title: "Delete account?", typeToConfirm: "DELETE" });
    const input = screen.getByLabelText(/to confirm/) as HTMLInputElement;
    expect(input.id).toBe("velto-confirm-typed");
    expect(document.activeElement).toBe(input);
    expect(input.getAttribute("autocomplete")).toBe("off");
    fireEvent.input(input, { target: { value: "delete" } });
    const confirm = screen.getByText("Confirm").closest("button")!;
    expect(confirm.getAttribute("aria-disabled")).toBe("true");
    expect(confirm.disabled).toBe(false); // still focusable, with its reason
    expect(document.getElementById(confirm.getAttribute("aria-describedby")!.split(" ")[0]!)?.textContent).toBe(
      "Type DELETE to confirm",
    );
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.click(confirm);
    await settle();
    expect(a.value).toBeUndefined();
    expect(screen.getByRole("alertdialog")).toBeTruthy();

    fireEvent.input(input, { target: { value: "DELETE" } });
    expect(confirm.getAttribute("aria-disabled")).toBeNull();
    fireEvent.keyDown(input, { key: "Enter" });
    await settle();
    expect(a.value).toBe(true);
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document.activeElement!, { key: "Escape" })],
    ["the overlay", () => fireEvent.pointerDown(document.querySelector(".velto-overlay")!)],
    ["Cancel", () => fireEvent.click(screen.getByText("Cancel"))],
  ])("%s answers false", async (_name, press) => {
    render(<ConfirmHost />);
    const a = ask({ title: "Leave?" });
    press();
    await settle();
    expect(a.value).toBe(false);
  });

  it("a request replaced by a newer one answers false and the newer one is shown", async () => {
    render(<ConfirmHost />);
    const first = ask({ title: "First?" });
    const second = ask({ title: "Second?", typeToConfirm: "yes" });
    await settle();
    expect(first.value).toBe(false);
    expect(second.value).toBeUndefined();
    expect(screen.getByRole("alertdialog").textContent).toContain("Second?");
    expect((screen.getByLabelText(/to confirm/) as HTMLInputElement).value).toBe("");
    fireEvent.click(screen.getByText("Confirm"));
    fireEvent.input(screen.getByLabelText(/to confirm/), { target: { value: "yes" } });
    fireEvent.click(screen.getByText("Confirm"));
    await settle();
    expect(second.value).toBe(true);
  });

  it("keeps the last request during its 160 ms exit, and none with motion off", async () => {
    render(<ConfirmHost />);
    ask({ title: "Go?" });
    fireEvent.click(screen.getByText("Confirm"));
    expect(screen.getByText("Go?")).toBeTruthy();
    act(() => void vi.advanceTimersByTime(160));
    expect(screen.queryByText("Go?")).toBeNull();

    document.documentElement.dataset.motion = "off";
    ask({ title: "Again?" });
    fireEvent.click(screen.getByText("Confirm"));
    expect(screen.queryByText("Again?")).toBeNull();
  });

  it("an unmounted host answers its open request with false", async () => {
    const { unmount } = render(<ConfirmHost />);
    const a = ask({ title: "Quit?" });
    unmount();
    await settle();
    expect(a.value).toBe(false);
  });

  it("returns focus to the element that had it", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    render(<ConfirmHost />);
    ask({ title: "Sure?" });
    expect(document.activeElement).not.toBe(opener);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { ToastHost } from "./ToastHost";
import { createToastStore } from "./toasts";
// Loaded up front so the host's on-demand import resolves at once under fake timers.
import "./ToastCards";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("shows cards in a labelled region, holds them under the pointer and dismisses on Escape", async () => {
  const store = createToastStore(3, () => 0);
  render(<ToastHost store={store} />);
  act(() => void store.show({ message: "Transcript copied", detail: "12 lines", tone: "success" }));
  await act(async () => {
    await vi.dynamicImportSettled();
  });
  const region = screen.getByRole("region", { name: "Notifications" });
  expect(region.querySelector("ol")?.getAttribute("aria-live")).toBe("polite");
  expect(screen.getByText("Transcript copied")).toBeTruthy();
  expect(screen.getByText("12 lines")).toBeTruthy();

  fireEvent.pointerEnter(region.querySelector("ol")!);
  act(() => void vi.advanceTimersByTime(20_000));
  expect(screen.queryByText("Transcript copied")).toBeTruthy();
  fireEvent.pointerLeave(region.querySelector("ol")!);
  act(() => void vi.advanceTimersByTime(5000));
  expect(screen.queryByText("Transcript copied")).toBeNull();

  act(() => void store.show({ message: "Deleted", action: { label: "Undo", onClick: () => {} } }));
  fireEvent.keyDown(screen.getByRole("button", { name: "Undo" }), { key: "Escape" });
  expect(screen.queryByText("Deleted")).toBeNull();
});

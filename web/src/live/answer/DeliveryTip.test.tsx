import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, expect, it, vi } from "vitest";
import type { Turn } from "../../session/state";
import { DeliveryTip } from "./DeliveryTip";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const long: Record<string, Turn> = {
  c1: { turn_id: "c1", speaker: "candidate", text: "word ".repeat(300), final: true, start_ms: 0, end_ms: 125_000 },
};

it("shows a tip for 12 s after the run last changed, not while paused, and not after it is hidden", async () => {
  vi.useFakeTimers();
  const view = render(<DeliveryTip turnOrder={["c1"]} turns={long} active />);
  expect(screen.getByRole("status").textContent).toBe("Talking for 2:05: land your point and stop");
  await act(async () => void vi.advanceTimersByTime(9_000));
  expect(screen.queryByRole("status")).not.toBeNull();
  await act(async () => void vi.advanceTimersByTime(6_000));
  expect(screen.queryByRole("status")).toBeNull();

  // The run grows: the tip comes back.
  const grown = { ...long, c2: { ...long.c1!, turn_id: "c2", text: "and more", start_ms: 125_000, end_ms: 126_000 } };
  view.rerender(<DeliveryTip turnOrder={["c1", "c2"]} turns={grown} active />);
  expect(screen.queryByRole("status")).not.toBeNull();
  view.rerender(<DeliveryTip turnOrder={["c1", "c2"]} turns={grown} active={false} />);
  expect(screen.queryByRole("status")).toBeNull();
  view.rerender(<DeliveryTip turnOrder={["c1", "c2"]} turns={grown} active />);
  fireEvent.click(screen.getByRole("button", { name: "Hide delivery tips for this session" }));
  const again = { ...grown, c3: { ...long.c1!, turn_id: "c3", text: "even more", start_ms: 126_000, end_ms: 127_000 } };
  view.rerender(<DeliveryTip turnOrder={["c1", "c2", "c3"]} turns={again} active />);
  expect(screen.queryByRole("status")).toBeNull();
});

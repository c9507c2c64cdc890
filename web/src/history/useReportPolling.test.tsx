import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useReportPolling } from "./useReportPolling";

function Poller({ pending, reload }: { pending: boolean; reload: () => Promise<unknown> }) {
  useReportPolling(pending, reload);
  return null;
}

beforeEach(() => vi.useFakeTimers());
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("report polling", () => {
  it("reloads every 3 s while pending, 80 times at most, failures included", async () => {
    let n = 0;
    const reload = vi.fn(() => (++n % 2 ? Promise.reject(new Error("offline")) : Promise.resolve()));
    render(<Poller pending reload={reload} />);
    await advance(2999);
    expect(reload).toHaveBeenCalledTimes(0);
    await advance(1);
    expect(reload).toHaveBeenCalledTimes(1);
    await advance(240_000);
    expect(reload).toHaveBeenCalledTimes(80);
    await advance(60_000);
    expect(reload).toHaveBeenCalledTimes(80);
  });

  it("stops when the status changes or the screen closes, and starts afresh for a new pending spell", async () => {
    const reload = vi.fn(() => Promise.resolve());
    const view = render(<Poller pending reload={reload} />);
    await advance(9000);
    expect(reload).toHaveBeenCalledTimes(3);
    view.rerender(<Poller pending={false} reload={reload} />);
    await advance(30_000);
    expect(reload).toHaveBeenCalledTimes(3);
    view.rerender(<Poller pending reload={reload} />);
    await advance(3000);
    expect(reload).toHaveBeenCalledTimes(4);
    view.unmount();
    await advance(30_000);
    expect(reload).toHaveBeenCalledTimes(4);
  });

  it("waits for a slow reload before counting the next 3 s", async () => {
    let finish = () => {};
    const reload = vi.fn(() => new Promise<void>((r) => (finish = r)));
    render(<Poller pending reload={reload} />);
    await advance(10_000);
    expect(reload).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    await advance(3000);
    expect(reload).toHaveBeenCalledTimes(2);
  });
});

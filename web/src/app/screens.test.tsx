import { cleanup, render, screen, act } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "../prefs/chrome";
import { lazyScreen, queueIdlePrefetch } from "./screens";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("idle prefetch", () => {
  it("without an idle callback the loaders run in order after 1.5 s, failures ignored", async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    const loader = (name: string, fail = false) => () => {
      order.push(name);
      return fail ? Promise.reject(new Error("chunk")) : Promise.resolve();
    };
    const win = { setTimeout: (cb: () => void, ms: number) => setTimeout(cb, ms), clearTimeout: (id: number) => clearTimeout(id) } as never;
    queueIdlePrefetch([loader("setup"), loader("live", true), loader("history")], win);
    vi.advanceTimersByTime(1499);
    expect(order).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(order).toEqual(["setup", "live", "history"]);
    await vi.runAllTimersAsync();
  });

  it("with an idle callback it asks for a 3 s timeout", () => {
    const requestIdleCallback = vi.fn(() => 7);
    const cancelIdleCallback = vi.fn();
    const cancel = queueIdlePrefetch([() => Promise.resolve()], {
      requestIdleCallback,
      cancelIdleCallback,
      setTimeout: () => 0,
      clearTimeout: () => {},
    });
    expect(requestIdleCallback).toHaveBeenCalledWith(expect.any(Function), { timeout: 3000 });
    cancel();
    expect(cancelIdleCallback).toHaveBeenCalledWith(7);
  });
});

describe("lazy screens", () => {
  it("a failed chunk load is fetched again on the next use", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    let attempt = 0;
    const { Screen, prefetch } = lazyScreen<{ text: string }>(() => {
      attempt += 1;
      return attempt === 1 ? Promise.reject(new Error("chunk failed")) : Promise.resolve({ default: ({ text }) => <p>{text}</p> });
    });
    await prefetch();
    render(
      <ErrorBoundary>
        <Screen text="loaded" />
      </ErrorBoundary>,
    );
    await act(() => new Promise<void>((r) => setTimeout(r, 5)));
    expect(screen.getByText("loaded")).toBeTruthy();
    expect(attempt).toBe(2);
    err.mockRestore();
  });

  it("the error boundary shows the failure, and Try again renders the children again", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Flaky() {
      if (fail) throw new Error("Broken screen");
      return <p>fine</p>;
    }
    render(
      <ErrorBoundary>
        <Flaky />
      </ErrorBoundary>,
    );
    await act(() => new Promise<void>((r) => setTimeout(r, 0)));
    expect(screen.getByText("Something went wrong.")).toBeTruthy();
    expect(screen.getByText("Broken screen")).toBeTruthy();
    expect(err.mock.calls[0]?.[0]).toBe("Velto render error:");
    fail = false;
    await act(() => screen.getByRole("button", { name: "Try again" }).click());
    expect(screen.getByText("fine")).toBeTruthy();
    err.mockRestore();
  });
});

import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useCopy, useEntitlements, type CopyState } from "./hooks";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

it("useCopy reports the outcome for 1600 ms", async () => {
  const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
  let api!: { state: CopyState; copy: (t: string) => Promise<boolean> };
  function Probe() {
    api = useCopy();
    return null;
  }
  render(<Probe />);
  await act(async () => void (await api.copy("hello")));
  expect(writeText).toHaveBeenCalledWith("hello");
  expect(api.state).toBe("copied");
  act(() => void vi.advanceTimersByTime(1599));
  expect(api.state).toBe("copied");
  act(() => void vi.advanceTimersByTime(1));
  expect(api.state).toBe("idle");
  await act(async () => void (await api.copy("again")));
  expect(api.state).toBe("failed");
});

it("useEntitlements loads on mount and on focus, keeping the last value on failure", async () => {
  const load = vi
    .fn<() => Promise<{ label: string }>>()
    .mockResolvedValueOnce({ label: "Free" })
    .mockRejectedValueOnce(new Error("offline"))
    .mockResolvedValueOnce({ label: "Pro" });
  let value: { label: string } | null = null;
  function Probe() {
    value = useEntitlements(load);
    return null;
  }
  render(<Probe />);
  expect(value).toBeNull();
  await act(async () => {});
  expect(value).toEqual({ label: "Free" });
  await act(async () => void window.dispatchEvent(new Event("focus")));
  expect(value).toEqual({ label: "Free" });
  await act(async () => void window.dispatchEvent(new Event("focus")));
  expect(value).toEqual({ label: "Pro" });
  expect(load).toHaveBeenCalledTimes(3);
});

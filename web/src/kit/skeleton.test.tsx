import { act, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createSkeletonPhase, LoadingGate, statusLabel, useSkeletonPhase, type SkeletonPhase } from "./skeleton";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

// Records the phase at each millisecond a change happens.
function timeline(loadMs: number) {
  const changes: [number, SkeletonPhase][] = [];
  const m = createSkeletonPhase((p) => changes.push([Date.now(), p]));
  m.update(true);
  vi.advanceTimersByTime(loadMs);
  m.update(false);
  vi.advanceTimersByTime(1000);
  return { changes, m };
}

describe("skeleton phase", () => {
  it("starts done and ignores a repeated value", () => {
    const cb = vi.fn();
    const m = createSkeletonPhase(cb);
    expect(m.phase()).toBe("done");
    m.update(false);
    expect(cb).not.toHaveBeenCalled();
  });

  it("a 100 ms load shows no skeleton", () => {
    expect(timeline(100).changes).toEqual([
      [0, "pending"],
      [100, "done"],
    ]);
  });

  it("a 160 ms load shows the skeleton from 150 to 450 ms", () => {
    expect(timeline(160).changes).toEqual([
      [0, "pending"],
      [150, "skeleton"],
      [450, "done"],
    ]);
  });

  it("a long load ends at once once the minimum is over", () => {
    expect(timeline(1000).changes).toEqual([
      [0, "pending"],
      [150, "skeleton"],
      [1000, "done"],
    ]);
  });

  it("loading again while the skeleton lingers keeps it and cancels the pending end", () => {
    const changes: SkeletonPhase[] = [];
    const m = createSkeletonPhase((p) => changes.push(p));
    m.update(true);
    vi.advanceTimersByTime(200);
    m.update(false);
    m.update(true);
    vi.advanceTimersByTime(1000);
    expect(m.phase()).toBe("skeleton");
    m.update(false);
    expect(changes).toEqual(["pending", "skeleton", "done"]);
  });

  it("dispose stops a pending change", () => {
    const cb = vi.fn();
    const m = createSkeletonPhase(cb);
    m.update(true);
    m.dispose();
    vi.advanceTimersByTime(1000);
    expect(cb.mock.calls).toEqual([["pending"]]);
  });

  it("the hook starts pending when loading at mount", () => {
    let seen: SkeletonPhase | undefined;
    function Probe({ loading }: { loading: boolean }) {
      seen = useSkeletonPhase(loading);
      return null;
    }
    render(<Probe loading />);
    expect(seen).toBe("pending");
    act(() => void vi.advanceTimersByTime(150));
    expect(seen).toBe("skeleton");
  });

  it("LoadingGate shows nothing, then placeholders with a status, then the content", () => {
    const { rerender, container } = render(
      <LoadingGate loading label="Loading your plan...">
        <p>Plan</p>
      </LoadingGate>,
    );
    expect(container.textContent).toBe("");
    act(() => void vi.advanceTimersByTime(150));
    expect(screen.getByRole("status").textContent).toBe("Loading your plan…");
    expect(container.querySelectorAll(".velto-skel")).toHaveLength(3);
    rerender(
      <LoadingGate loading={false} label="Loading your plan...">
        <p>Plan</p>
      </LoadingGate>,
    );
    expect(screen.queryByText("Plan")).toBeNull();
    act(() => void vi.advanceTimersByTime(300));
    expect(screen.getByText("Plan").parentElement?.className).toBe("velto-reveal");
  });

  it.each([
    ["Loading", "Loading…"],
    ["Loading...", "Loading…"],
    ["Loading sessions…", "Loading sessions…"],
  ])("status label %s reads %s", (label, out) => expect(statusLabel(label)).toBe(out));
});

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createToastStore } from "./toasts";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

const ids = (s: ReturnType<typeof createToastStore>) => s.snapshot().map((t) => `${t.id}${t.leaving ? "~" : ""}`);

describe("toast store", () => {
  it("keeps three: the oldest leaves first and is removed after its exit", () => {
    const s = createToastStore();
    for (const m of ["a", "b", "c", "d"]) s.show(m);
    expect(ids(s)).toEqual(["toast-1~", "toast-2", "toast-3", "toast-4"]);
    vi.advanceTimersByTime(159);
    expect(ids(s)).toContain("toast-1~");
    vi.advanceTimersByTime(1);
    expect(ids(s)).toEqual(["toast-2", "toast-3", "toast-4"]);
  });

  it("applies the default durations", () => {
    const s = createToastStore(5, () => 0);
    s.show("plain");
    s.show({ message: "bad", tone: "error" });
    s.show({ message: "undo", tone: "error", action: { label: "Undo", onClick: () => {} } });
    s.show({ message: "sticky", duration: 0 });
    expect(s.snapshot().map((t) => t.duration)).toEqual([5000, 7000, 8000, 0]);
    vi.advanceTimersByTime(5000);
    expect(s.snapshot().map((t) => t.message)).toEqual(["bad", "undo", "sticky"]);
    vi.advanceTimersByTime(3000);
    expect(s.snapshot().map((t) => t.message)).toEqual(["sticky"]);
    vi.advanceTimersByTime(60_000);
    expect(s.snapshot().map((t) => t.message)).toEqual(["sticky"]);
  });

  it("replaces a toast with the same id in place and restarts its time", () => {
    const s = createToastStore(3, () => 0);
    s.show({ id: "save", message: "Saving…" });
    s.show("other");
    vi.advanceTimersByTime(4000);
    s.show({ id: "save", message: "Saved" });
    expect(s.snapshot().map((t) => t.message)).toEqual(["Saved", "other"]);
    vi.advanceTimersByTime(1000);
    expect(s.snapshot().map((t) => t.message)).toEqual(["Saved"]);
    vi.advanceTimersByTime(3999);
    expect(s.snapshot()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(s.snapshot()).toHaveLength(0);
  });

  it("a toast shown again while leaving comes back and stays", () => {
    const s = createToastStore();
    s.show({ id: "x", message: "one" });
    s.dismiss("x");
    s.show({ id: "x", message: "two" });
    vi.advanceTimersByTime(200);
    expect(ids(s)).toEqual(["x"]);
  });

  it("holds keep the remaining time: held at 2 s of 5 s, released at 10 s, it goes at 13 s", () => {
    const s = createToastStore(3, () => 0);
    s.show("hi");
    vi.advanceTimersByTime(2000);
    s.hold("pointer", true);
    s.hold("focus", true);
    vi.advanceTimersByTime(6000);
    s.hold("pointer", false);
    vi.advanceTimersByTime(2000); // still held by focus
    expect(s.snapshot()).toHaveLength(1);
    s.hold("focus", false); // at 10 s
    vi.advanceTimersByTime(2999);
    expect(s.snapshot()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(s.snapshot()).toHaveLength(0);
  });

  it("resuming restarts every toast, including one shown during the hold", () => {
    const s = createToastStore(3, () => 0);
    s.show("early");
    vi.advanceTimersByTime(4000);
    s.hold("hidden", true);
    s.show("during");
    vi.advanceTimersByTime(30_000);
    expect(s.snapshot()).toHaveLength(2);
    s.hold("hidden", false);
    vi.advanceTimersByTime(1000);
    expect(s.snapshot().map((t) => t.message)).toEqual(["during"]);
    vi.advanceTimersByTime(4000);
    expect(s.snapshot()).toHaveLength(0);
  });

  it.each([
    ["off", 0],
    ["on", 160],
  ])("exit time with motion %s is %i ms", (_m, exit) => {
    const s = createToastStore(3, () => exit);
    s.show({ id: "a", message: "a" });
    s.dismiss("a");
    if (exit === 0) {
      expect(s.snapshot()).toHaveLength(0);
      return;
    }
    expect(ids(s)).toEqual(["a~"]);
    vi.advanceTimersByTime(exit - 1);
    expect(ids(s)).toEqual(["a~"]);
    vi.advanceTimersByTime(1);
    expect(s.snapshot()).toHaveLength(0);
  });

  it("update changes a live toast and refuses a leaving or gone one; dismiss ignores leaving toasts", () => {
    const s = createToastStore();
    s.show({ id: "a", message: "Uploading" });
    expect(s.update("a", { message: "Uploaded", tone: "success" })).toBe(true);
    expect(s.snapshot()[0]).toMatchObject({ message: "Uploaded", tone: "success" });
    s.dismiss("a");
    expect(s.update("a", { message: "again" })).toBe(false);
    s.dismiss("a"); // a second dismiss must not restart the exit
    vi.advanceTimersByTime(160);
    expect(s.snapshot()).toHaveLength(0);
    expect(s.update("a", { message: "gone" })).toBe(false);
    expect(s.update("nope", { message: "x" })).toBe(false);
  });

  it("act runs the action, then dismisses", () => {
    const s = createToastStore(3, () => 0);
    const onClick = vi.fn();
    s.show({ id: "u", message: "Deleted", action: { label: "Undo", onClick } });
    s.act("u");
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(s.snapshot()).toHaveLength(0);
  });

  it("a leaving toast's action takes no second click", () => {
    const s = createToastStore(3, () => 160);
    const onClick = vi.fn();
    s.show({ id: "u", message: "Deleted", action: { label: "Undo", onClick } });
    s.act("u");
    expect(s.snapshot()[0]?.leaving).toBe(true);
    s.act("u");
    expect(onClick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(160);
    s.act("u");
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(s.snapshot()).toHaveLength(0);
  });

  it("tells subscribers about changes until they leave", () => {
    const s = createToastStore(3, () => 0);
    const seen = vi.fn();
    const off = s.subscribe(seen);
    s.show("a");
    expect(seen).toHaveBeenCalled();
    off();
    seen.mockClear();
    s.show("b");
    expect(seen).not.toHaveBeenCalled();
  });
});

import { describe, expect, it } from "vitest";
import { createAnswerRatings, type RatingValue } from "./ratings";

// A server whose replies the test releases one by one, in the order it chooses.
function server() {
  const calls: Array<{ rating: RatingValue | null; reason: string | null; settle: (ok: boolean) => void }> = [];
  const send = (_id: string, rating: RatingValue | null, reason: string | null) =>
    new Promise<void>((resolve, reject) => calls.push({ rating, reason, settle: (ok) => (ok ? resolve() : reject(new Error("no"))) }));
  return { calls, send };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("answer ratings", () => {
  it("applies at once and keeps a newer choice when an older request fails", async () => {
    const s = server();
    const ratings = createAnswerRatings(s.send);
    ratings.rate("a1", "up");
    ratings.rate("a1", "down", "too_long");
    expect(ratings.get("a1")).toEqual({ rating: "down", reason: "too_long" });
    await flush();
    // Sent one at a time, in order.
    expect(s.calls.map((c) => c.rating)).toEqual(["up"]);
    s.calls[0]!.settle(false);
    await flush();
    expect(s.calls.map((c) => [c.rating, c.reason])).toEqual([
      ["up", null],
      ["down", "too_long"],
    ]);
    expect(ratings.get("a1")).toEqual({ rating: "down", reason: "too_long" });
    s.calls[1]!.settle(true);
    await flush();
    expect(ratings.get("a1")).toEqual({ rating: "down", reason: "too_long" });
  });

  it("puts back the last accepted value when the shown one is refused", async () => {
    const s = server();
    const ratings = createAnswerRatings(s.send, { a1: { rating: "up", reason: null } });
    ratings.rate("a1", "down", "off_topic");
    await flush();
    s.calls[0]!.settle(false);
    await flush();
    expect(ratings.get("a1")).toEqual({ rating: "up", reason: null });

    ratings.rate("a1", null);
    await flush();
    s.calls[1]!.settle(true);
    ratings.rate("a1", "down");
    await flush();
    s.calls[2]!.settle(false);
    await flush();
    expect(ratings.get("a1")).toBeNull();
  });

  it("keeps a reason only for a thumbs down, and tells subscribers", () => {
    const ratings = createAnswerRatings(() => Promise.resolve());
    let heard = 0;
    const off = ratings.subscribe(() => heard++);
    ratings.rate("a2", "up", "too_long");
    expect(ratings.get("a2")).toEqual({ rating: "up", reason: null });
    off();
    ratings.rate("a2", null);
    expect(heard).toBe(1);
  });
});

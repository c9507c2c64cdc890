// Answer ratings: applied at once, sent in order per answer, and put back only when the server refused
// the value still shown.
import { useEffect, useState } from "preact/hooks";
import { useLatest } from "../../kit/hooks";

export type RatingValue = "up" | "down";
export interface Rating {
  rating: RatingValue;
  reason: string | null;
}

export const RATING_REASONS: ReadonlyArray<{ key: string; label: string }> = [
  { key: "too_long", label: "Too long" },
  { key: "too_generic", label: "Too generic" },
  { key: "inaccurate", label: "Not accurate" },
  { key: "off_topic", label: "Missed the question" },
  { key: "too_formal", label: "Too formal" },
  { key: "inappropriate", label: "Inappropriate or harmful" },
];

export type SendRating = (answerId: string, rating: RatingValue | null, reason: string | null) => Promise<unknown>;

export interface AnswerRatings {
  get(answerId: string): Rating | null;
  rate(answerId: string, rating: RatingValue | null, reason?: string | null): void;
  subscribe(listener: () => void): () => void;
}

export function createAnswerRatings(send: SendRating, seed: Record<string, Rating | null> = {}): AnswerRatings {
  const shown = new Map<string, Rating | null>(Object.entries(seed));
  // What the server last accepted: the value a refusal falls back to.
  const confirmed = new Map<string, Rating | null>(Object.entries(seed));
  const queues = new Map<string, Promise<void>>();
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => l());

  return {
    get: (answerId) => shown.get(answerId) ?? null,
    rate(answerId, rating, reason = null) {
      const value: Rating | null = rating ? { rating, reason: rating === "down" ? (reason ?? null) : null } : null;
      shown.set(answerId, value);
      notify();
      // One request at a time per answer, so they reach the server in the order they were made.
      const queued = (queues.get(answerId) ?? Promise.resolve())
        .then(() => send(answerId, value?.rating ?? null, value?.reason ?? null))
        .then(
          () => void confirmed.set(answerId, value),
          () => {
            if (shown.get(answerId) !== value) return;
            shown.set(answerId, confirmed.get(answerId) ?? null);
            notify();
          },
        );
      queues.set(answerId, queued);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

/** The ratings store of one session; the component re-renders when a rating changes. */
export function useAnswerRatings(send: SendRating, seed?: Record<string, Rating | null>): AnswerRatings {
  // The store sends through the latest callback; made once, from a state initialiser, which keeps
  // nothing of the first render (a memo would keep its factory, and with it the caller's first callback).
  const latest = useLatest(send);
  const [store] = useState(() => createAnswerRatings((...args) => latest.current(...args), seed));
  const [, setTick] = useState(0);
  useEffect(() => store.subscribe(() => setTick((n) => n + 1)), [store]);
  return store;
}

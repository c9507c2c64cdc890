import { describe, expect, it } from "vitest";
import type { SessionSummary } from "../api/endpoints";
import { sessionRecord } from "../../test/history";
import { averageScore, listSubtitle, orderSessions, scoresOf, visibleSessions, type ShowFilter } from "./list";

const session = (id: string, patch: Partial<SessionSummary>) =>
  sessionRecord({ id, title: id, started_at: null, created_at: "2025-03-01T09:00:00Z", duration_seconds: 600, question_count: 3, ...patch });

// Six sessions of mixed types and states; two are scored.
const SIX = [
  session("a", { title: "Interview · Staff engineer", company: "Acme", started_at: "2025-03-05T10:00:00Z" }),
  session("b", { title: "Mock · Behavioral", type: "mock", role: "Product Manager", started_at: "2025-03-07T10:00:00Z" }),
  session("c", { title: "Weekly sync", type: "meeting", status: "live", started_at: "2025-03-06T10:00:00Z" }),
  session("d", { title: "Phone screen", type: "phone", status: "created", created_at: "2025-03-08T10:00:00Z" }),
  session("e", { title: "Mock · System design", type: "mock", company: "Globex", started_at: "2025-03-02T10:00:00Z" }),
  session("f", { title: "Coding round", type: "coding", started_at: "2025-03-04T10:00:00Z" }),
];
const scores = { a: 4, e: 3.5 };

describe("the session list", () => {
  it("orders newest first by start time, falling back to the creation time", () => {
    expect(orderSessions(SIX).map((s) => s.id)).toEqual(["d", "b", "c", "a", "f", "e"]);
    // Unreadable times go last in the server's order.
    const odd = [session("x", { created_at: "" }), session("y", { started_at: "2025-01-01T00:00:00Z" }), session("z", { created_at: "soon" })];
    expect(orderSessions(odd).map((s) => s.id)).toEqual(["y", "x", "z"]);
  });

  it.each<[ShowFilter, string, string[]]>([
    ["all", "", ["a", "b", "c", "d", "e", "f"]],
    ["copilot", "", ["a", "c", "d", "f"]],
    ["practice", "", ["b", "e"]],
    ["practice", "product", ["b"]],
    ["practice", "GLOBEX", ["e"]],
    ["practice", "design", ["e"]],
    ["practice", "acme", []],
    ["all", "  acme ", ["a"]],
    ["copilot", "mock", []],
  ])("Show %s with search %j keeps %j", (show, search, ids) => {
    expect(visibleSessions(SIX, show, search).map((s) => s.id)).toEqual(ids);
  });

  it("the average counts only scored sessions, to one decimal", () => {
    expect(averageScore(SIX, scores)).toBe("3.8");
    expect(averageScore(SIX, { a: 4 })).toBe("4.0");
    expect(averageScore(SIX, {})).toBeNull();
    // A score of a session that is not listed does not count.
    expect(averageScore(SIX.slice(0, 1), scores)).toBe("4.0");
  });

  it.each([
    [SIX, scores, "6 sessions · average review 3.8/5. Transcripts, answers and reviews."],
    [SIX.slice(0, 1), {}, "1 session. Transcripts, answers and reviews."],
    [[], {}, "Transcripts, detected questions, answers and reviews from past sessions."],
  ])("subtitle %#", (sessions, s, text) => {
    expect(listSubtitle(sessions, s)).toBe(text);
  });

  it("reads scores from the progress points, skipping the unscored and the malformed", () => {
    expect(
      scoresOf({ points: [{ id: "a", overall_score: 4.2 }, { id: "b", overall_score: null }, { id: 3, overall_score: 2 }, null, { id: "c", overall_score: Number.NaN }] }),
    ).toEqual({ a: 4.2 });
    expect(scoresOf(null)).toEqual({});
  });
});

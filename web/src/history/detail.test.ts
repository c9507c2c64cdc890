import { describe, expect, it } from "vitest";
import { detailSubtitle, exportFileName, looseAnswers, matchPieces, qaCount, storedRatings, transcriptCopyText } from "./detail";
import { readDetail, readSession } from "./model";

describe("the export name", () => {
  it.each([
    ["Interview · Senior Security Engineer", "Interview_Senior_Security_Engineer.md"],
    ["面接 · バックエンド", "面接_バックエンド.md"],
    ["साक्षात्कार — हिन्दी", "साक्षात्कार_हिन्दी.md"],
    ["Собеседование 2025/03", "Собеседование_2025_03.md"],
    ["keep_this-and-that", "keep_this-and-that.md"],
    ["../../etc/passwd", "_etc_passwd.md"],
    ["  spaced  ", "_spaced_.md"],
    ["", "session.md"],
    ["?!… ", "session.md"],
  ])("%j → %j", (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });

  it("stays within a file name's length", () => {
    expect(exportFileName("é".repeat(400))).toBe(`${"é".repeat(100)}.md`);
  });
});

const TURNS = [
  { id: "t1", speaker: "interviewer", start_ms: 4_200, text: "Tell me about yourself." },
  { id: "t2", speaker: "candidate", start_ms: 59_999, text: "I build secure systems." },
  { id: "t3", speaker: "candidate", start_ms: 3_725_000, text: "And one more thing." },
];

describe("the transcript", () => {
  it("copies every turn as its time and speaker, a line break and its text, hours only from one hour on", () => {
    expect(transcriptCopyText(TURNS)).toBe(
      "00:04 Interviewer\nTell me about yourself.\n\n00:59 Candidate\nI build secure systems.\n\n1:02:05 Candidate\nAnd one more thing.",
    );
  });

  it("marks every case-insensitive match and treats the search as plain text", () => {
    expect(matchPieces("Cache the cache. CACHE", "cache")).toEqual([
      { text: "Cache", match: true },
      { text: " the ", match: false },
      { text: "cache", match: true },
      { text: ". ", match: false },
      { text: "CACHE", match: true },
    ]);
    expect(matchPieces("a (b) c", "(b)")).toEqual([
      { text: "a ", match: false },
      { text: "(b)", match: true },
      { text: " c", match: false },
    ]);
    expect(matchPieces("text", "  ")).toEqual([{ text: "text", match: false }]);
  });
});

describe("the detail", () => {
  const detail = readDetail({
    session: { id: "s1", title: "Weekly sync", type: "meeting", status: "ended", language: "en", created_at: "2025-03-01T09:00:00Z" },
    questions: [
      { id: "q1", text: "One?" },
      { id: "q2", text: "Two?" },
    ],
    answers: [
      { id: "a1", question_id: "q1", content: { direct_answer: "x" }, feedback: { rating: "up", reason: "ignored" } },
      { id: "a2", question_id: "gone", content: {}, feedback: { rating: "down", reason: "too_long" } },
      { id: "a3", question_id: null, content: {}, feedback: { rating: "sideways" } },
    ],
  });

  it("counts questions plus the answers whose question is unknown", () => {
    expect(looseAnswers(detail).map((a) => a.id)).toEqual(["a2", "a3"]);
    expect(qaCount(detail)).toBe(4);
  });

  it("seeds the ratings stored with the answers", () => {
    expect(storedRatings(detail.answers)).toEqual({ a1: { rating: "up", reason: null }, a2: { rating: "down", reason: "too_long" } });
  });

  it.each([
    ["English, no answer language: no pair; the creation time stands in", { language: "en", answer_language: null }, /^Professional meeting · .+ · 10 min$/],
    ["a pair when the answer language differs", { language: "ja", answer_language: "en", started_at: "2025-03-02T09:00:00Z" }, /^Professional meeting · Japanese → English · /],
    ["one language when it is the same", { language: "hi", answer_language: "hi" }, /^Professional meeting · Hindi · /],
    [
      "the type and the role even when the title holds them",
      { title: "Professional meeting · Weekly sync", role: " Weekly sync " },
      /^Professional meeting · Weekly sync · .+ · 10 min$/,
    ],
  ])("subtitle: %s", (_name, patch, pattern) => {
    const s = readSession({ title: "Weekly sync", type: "meeting", created_at: "2025-03-01T09:00:00Z", duration_seconds: 600, ...patch });
    expect(detailSubtitle(s)).toMatch(pattern);
    expect(detailSubtitle(s)).not.toContain("—");
  });
});

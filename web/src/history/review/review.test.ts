import { describe, expect, it } from "vitest";
import { readDebrief, readReview, type Delivery, type ReviewItem } from "../model";
import {
  averageAnswerSeconds,
  countUpValue,
  deliveryTiles,
  fillInPieces,
  inPracticeQueue,
  isWeak,
  nothingSaidBody,
  practiceList,
  radarValues,
  savePrefill,
  scoreLabel,
  signedDifference,
  weakCount,
} from "./review";

const item = (patch: Partial<ReviewItem>): ReviewItem => ({ ...readReview({ items: [{}] })!.items[0]!, question: "Q", you_said: "An answer.", ...patch });

describe("weak answers", () => {
  it.each([
    ["no answer, score 5", { you_said: "", score: 5 }, true, false],
    ["a blank answer counts as none", { you_said: "  \n ", score: 4 }, true, false],
    ["score 3", { score: 3 }, true, true],
    ["score null", { score: null }, true, true],
    ["score 4", { score: 4 }, false, false],
  ] as const)("%s: weak %s, in the queue %s", (_name, patch, weak, queued) => {
    const i = item(patch);
    expect(isWeak(i)).toBe(weak);
    expect(inPracticeQueue(i, false)).toBe(queued);
    // A negotiation never fills the practice queue.
    expect(inPracticeQueue(i, true)).toBe(false);
  });

  it("counts them over the review", () => {
    const review = readReview({ items: [{ you_said: "x", score: 5 }, { you_said: "", score: 5 }, { you_said: "x", score: 2 }] })!;
    expect(weakCount(review)).toBe(2);
  });
});

describe("the practice list", () => {
  it("takes the first three top entries when there are any, else the first three practice texts", () => {
    const top = readReview({
      practice: ["p1"],
      top_practice: [1, 2, 3, 4].map((n) => ({ practice: `t${n}`, questions: [n, "x"] })),
    })!;
    expect(practiceList(top)).toEqual({
      title: "Top 3 to practise",
      entries: [
        { text: "t1", questions: [1] },
        { text: "t2", questions: [2] },
        { text: "t3", questions: [3] },
      ],
    });
    expect(practiceList(readReview({ practice: ["a", "b", "c", "d"], top_practice: [] })!)).toEqual({
      title: "Practice next",
      entries: ["a", "b", "c"].map((text) => ({ text, questions: [] })),
    });
    expect(practiceList(readReview({})!)).toBeNull();
  });
});

const delivery = (patch: Partial<Delivery>): Delivery => ({
  words_per_minute: 140,
  fillers_per_minute: 2,
  talk_share: 0.5,
  average_answer_words: 140,
  median_start_seconds: 3,
  long_pauses: 0,
  speaking_seconds: 600,
  top_fillers: [],
  tips: [],
  ...patch,
});
const tile = (d: Delivery, label: string) => deliveryTiles(d).find((t) => t.label === label);

describe("delivery tiles", () => {
  it.each([
    ["Pace", { words_per_minute: 110 }, "110", "Comfortable"],
    ["Pace", { words_per_minute: 170 }, "170", "Comfortable"],
    ["Pace", { words_per_minute: 109 }, "109", "A bit slow"],
    ["Pace", { words_per_minute: 171 }, "171", "A bit fast"],
    ["Pace", { words_per_minute: 0 }, "—", ""],
    ["Filler words", { fillers_per_minute: 4 }, "4", "Barely noticeable"],
    ["Filler words", { fillers_per_minute: 4.04 }, "4", "Noticeable"],
    ["Your talk time", { talk_share: 0.8 }, "80", "Balanced"],
    ["Your talk time", { talk_share: 0.81 }, "81", "Mostly you"],
    ["Average answer", { average_answer_words: 280, words_per_minute: 140 }, "2:00", "Focused"],
    ["Average answer", { average_answer_words: 282, words_per_minute: 140 }, "2:01", "Long-winded"],
    ["Average answer", { average_answer_words: 100, words_per_minute: 120 }, "50", "Focused"],
    ["Average answer", { average_answer_words: 100, words_per_minute: 0 }, "—", ""],
    ["Average answer", { average_answer_words: null }, "—", ""],
    ["Time to start", { median_start_seconds: 6 }, "6", "Quick"],
    ["Time to start", { median_start_seconds: 6.2 }, "6.2", "Long silence"],
    ["Pauses mid-answer", { long_pauses: 0 }, "0", "None long"],
    ["Pauses mid-answer", { long_pauses: 2 }, "2", "A pause can help"],
  ] as const)("%s with %j: %s, %j", (label, patch, value, verdict) => {
    expect(tile(delivery(patch), label)).toMatchObject({ value, verdict });
  });

  it("units: minutes from 60 s, else seconds; unknown figures leave their tiles out", () => {
    expect(tile(delivery({ average_answer_words: 140, words_per_minute: 140 }), "Average answer")?.unit).toBe("min");
    expect(tile(delivery({ average_answer_words: 139, words_per_minute: 140 }), "Average answer")?.unit).toBe("s");
    const labels = deliveryTiles(delivery({ talk_share: null, median_start_seconds: null, long_pauses: null })).map((t) => t.label);
    expect(labels).toEqual(["Pace", "Filler words", "Average answer"]);
  });

  it("a zero or missing pace gives no average answer at all, never NaN or Infinity", () => {
    for (const wpm of [0, null, -5]) expect(averageAnswerSeconds({ average_answer_words: 200, words_per_minute: wpm })).toBeNull();
    expect(averageAnswerSeconds({ average_answer_words: 0, words_per_minute: 120 })).toBe(0);
  });
});

describe("fill-ins", () => {
  it("highlights brackets of 1 to 80 characters and leaves markup as text", () => {
    const long = "x".repeat(81);
    expect(fillInPieces(`Say <b>[fill]</b> then [] and [${"y".repeat(80)}] not [${long}] [a]`)).toEqual([
      { text: "Say <b>", fill: false },
      { text: "fill", fill: true },
      { text: "</b> then [] and ", fill: false },
      { text: "y".repeat(80), fill: true },
      { text: ` not [${long}] `, fill: false },
      { text: "a", fill: true },
    ]);
  });

  it("the saved answer starts from the better version without ellipses at its ends, else from what was said", () => {
    expect(savePrefill({ better: "…I led it… ", you_said: "x" })).toBe("I led it");
    expect(savePrefill({ better: "", you_said: "...what I said..." })).toBe("what I said");
    expect(savePrefill({ better: "a…b", you_said: "" })).toBe("a…b");
    expect(savePrefill({ better: "z".repeat(3100), you_said: "" })).toHaveLength(3000);
  });
});

describe("the debrief radar", () => {
  const debrief = readDebrief({
    items: [
      {
        question_id: "q1",
        dimensions: { problem_framing: 2, technical_depth: 0, scalability: 6 },
        attempts: [{ score: 4, dimensions: { problem_framing: 4, technical_depth: 3 } }],
      },
      { question_id: "q2", dimensions: { problem_framing: 5, technical_depth: null, edge_case_rigor: 3, communication_clarity: 2 } },
      { question_id: "q3", dimensions: { problem_framing: 3, scalability: 6 }, attempts: [] },
    ],
  });

  it("means the valid 1–5 values, the latest retry replacing the item's own, to two decimals", () => {
    expect(radarValues(debrief.items)).toEqual({
      problem_framing: 4, // (4 from q1's retry + 5 + 3) / 3
      technical_depth: 3,
      scalability: null, // 6 is out of range
      edge_case_rigor: 3,
      communication_clarity: 2,
    });
    const thirds = readDebrief({ items: ["a", "b", "c"].map((id, i) => ({ question_id: id, dimensions: { scalability: [1, 1, 2][i] } })) });
    expect(radarValues(thirds.items).scalability).toBe(1.33);
  });
});

describe("labels and numbers", () => {
  it.each([
    [null, "Not enough to score"],
    [1, "Needs work"],
    [2.4, "Developing"],
    [3, "Solid start"],
    [4.1, "Strong"],
    [5, "Excellent"],
  ])("score %s reads %j", (score, label) => expect(scoreLabel(score)).toBe(label));

  it.each([
    [4, 3, "+1"],
    [2, 3, "−1"],
    [3, 3, "±0"],
    [4.5, 3, "+1.5"],
  ])("a retry of %s after %s is %s", (now, before, text) => expect(signedDifference(now, before)).toBe(text));

  it("the count-up eases out and lands on the score at 900 ms", () => {
    expect(countUpValue(4, 0)).toBe(0);
    expect(countUpValue(4, 450)).toBeCloseTo(4 * (1 - 0.5 ** 3));
    expect(countUpValue(4, 900)).toBe(4);
    expect(countUpValue(4, 5000)).toBe(4);
  });

  it.each([
    [1, "There's no speech to score, so there's no scorecard. The answer from this session is on the Questions & answers tab."],
    [2, "There's no speech to score, so there's no scorecard. The 2 answers from this session are on the Questions & answers tab."],
  ])("nothing said out loud with %s answers", (n, text) => expect(nothingSaidBody(n)).toBe(text));
});

import { describe, expect, it } from "vitest";
import { derivedPoints, keyPointCoverage, nextPoint, profileOf, splitSentences, stemsOf, tokenize, type TextProfile } from "./keyPoints";

const covered = (labels: string[], direct: string, spoken: string, sticky = new Set<string>()) =>
  keyPointCoverage(labels, direct, spoken, sticky).points.map((p) => p.covered);

describe("tokens and stems", () => {
  it("stems the CI example and matches continuous integration through the abbreviation", () => {
    const point = stemsOf(tokenize("Set up CI for the deploy pipeline"));
    expect([...point].sort()).toEqual(["ci", "deplo", "pipel", "set", "up"]);
    const spoken = "continuous integration for our deploy pipeline";
    expect(covered(["Set up CI for the deploy pipeline"], "", spoken)).toEqual([true]);
    // Two of five is not enough on its own.
    expect(covered(["Set up CI for the deploy pipeline"], "", "our deploy pipeline")).toEqual([false]);
  });

  it.each([
    ["Latin text keeps + and #", "C++ and C# on K8s!", ["c++", "and", "c#", "on", "k8s"]],
    ["Cyrillic words stay whole", "Привет мир", ["привет", "мир"]],
    ["Japanese runs of three or more become 2-grams", "設計する", ["設計", "計す", "する"]],
    ["a two-character kanji run stays whole", "設計 test", ["設計", "test"]],
    ["Devanagari keeps its combining marks", "नमस्ते दुनिया", ["नमस्ते", "दुनिया"]],
  ])("%s", (_name, text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
  });

  it("matches Japanese speech through 2-grams", () => {
    expect(covered(["レート制限を設計する"], "", "まずレート制限を設計します")).toEqual([true]);
  });

  it("splits sentences at the danda, CJK stops and line breaks", () => {
    expect(splitSentences("पहला वाक्य। दूसरा वाक्य।तीसरा")).toEqual(["पहला वाक्य।", "दूसरा वाक्य।", "तीसरा"]);
    expect(splitSentences("一つ。二つ？三つ！四つ")).toEqual(["一つ。", "二つ？", "三つ！", "四つ"]);
    expect(splitSentences("One. Two!\nThree? v1.2 stays")).toEqual(["One.", "Two!", "Three?", "v1.2 stays"]);
  });
});

describe("keyPointCoverage", () => {
  const direct = "We deploy every change behind a feature flag with gradual rollout. Do it before the schema migration finishes.";

  it("ticks a stop-word-only point only through its sentence", () => {
    expect(stemsOf(tokenize("Do it")).size).toBe(0);
    expect(covered(["Do it"], direct, "anything at all")).toEqual([false]);
    // Most of the first sentence said: the cursor sentence covers the point.
    expect(covered(["Do it"], direct, "we deploy each change behind a feature flag with a gradual rollout")).toEqual([true]);
  });

  it("keeps a ticked point ticked after the transcript is corrected", () => {
    const sticky = new Set<string>();
    expect(covered(["Shared counter in Redis"], "", "the counter lives in redis", sticky)).toEqual([true]);
    expect(covered(["Shared counter in Redis"], "", "something else entirely", sticky)).toEqual([true]);
    expect(covered(["Shared counter in Redis"], "", "something else entirely")).toEqual([false]);
  });

  it("lets a manual override beat the matcher", () => {
    const overrides = new Map([
      ["Shared counter in Redis", false],
      ["Answer 429", true],
    ]);
    const progress = keyPointCoverage(["Shared counter in Redis", "Answer 429"], "", "counter in redis", new Set(), overrides);
    expect(progress.points).toEqual([
      { label: "Shared counter in Redis", covered: false, manual: true },
      { label: "Answer 429", covered: true, manual: true },
    ]);
  });

  it.each([
    ["1 and 3 covered", [true, false, true, false], 3],
    ["only 4 covered", [false, false, false, true], 0],
    ["none covered", [false, false], 0],
    ["all covered", [true, true], null],
  ])("next point: %s", (_name, flags, expected) => {
    expect(nextPoint(flags.map((c) => ({ covered: c })))).toBe(expected);
  });

  it("keeps one sentence profile per sentence of the answer as it streams, whatever the chunks", () => {
    const sentences = Array.from({ length: 12 }, (_, i) => `Sentence ${i} keeps the shared counter in Redis with one atomic script per request.`);
    const full = sentences.join(" ");
    const words = full.split(" ");
    const labels = ["Shared counter in Redis", "One atomic script"];
    const profiles = new Map<string, TextProfile>();
    // One chunk per word, the growing last sentence a new text each time.
    for (let n = 1; n <= words.length; n++) {
      const partial = words.slice(0, n).join(" ");
      const progress = keyPointCoverage(labels, partial, "the counter lives in redis", new Set(), undefined, profiles);
      expect(progress).toEqual(keyPointCoverage(labels, partial, "the counter lives in redis", new Set()));
      expect(profiles.size).toBe(splitSentences(partial).length);
    }
    // A rewrite from the start leaves nothing of the old text behind.
    keyPointCoverage(labels, "A new start.", "", new Set(), undefined, profiles);
    expect([...profiles.keys()]).toEqual(["A new start."]);
  });

  it("moves the sentence cursor forward only on a match", () => {
    // The second point matches nothing; the third still finds its own sentence after the first one.
    const text = "Alpha bravo charlie delta echo. Foxtrot golf hotel india juliet.";
    const spoken = profileOf("foxtrot golf hotel india juliet");
    expect(spoken.stems.size).toBe(5);
    expect(covered(["Alpha bravo", "Zulu", "Foxtrot golf"], text, "foxtrot golf hotel india juliet")).toEqual([false, false, true]);
  });
});

describe("derivedPoints", () => {
  it("takes the first sentence of each paragraph, cut to 7 words", () => {
    const answer = [
      "First, we design the schema with care for future growth. Then more.",
      "So use a queue.",
      "And then — nothing",
      "Next, monitor it!",
      "Finally we ship.",
      "A sixth paragraph.",
    ].join("\n\n");
    expect(derivedPoints(answer)).toEqual(["we design the schema with care for…", "use a queue", "then — nothing", "monitor it", "we ship"]);
  });

  it("gives no points for a single paragraph", () => {
    expect(derivedPoints("Just one paragraph.\nWith a line break.")).toEqual([]);
  });
});

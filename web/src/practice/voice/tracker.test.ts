import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { analyseBands, bandBins, bandEdges, levelCurve, samplesBands } from "./bands";
import { clipVolume, speechSpan, SpeechTracker, syllables, syntheticBands, wordTimeline, wordWeight } from "./tracker";

describe("syllables and word weights", () => {
  it.each([
    ["cat", 1],
    ["table", 1],
    ["make", 1],
    ["the", 1],
    ["interview", 3],
    ["Why?", 1],
    ["supercalifragilisticexpialidocious", 7],
    ["नमस्ते", 2],
    ["你好吗", 1],
    ["一二三四五六七八九十一二三四五六七八", 6],
  ])("%s has %d", (word, n) => {
    expect(syllables(word)).toBe(n);
  });

  it("weighs sentence and clause ends", () => {
    expect(wordWeight("cat")).toBeCloseTo(1.45);
    expect(wordWeight("cat.")).toBeCloseTo(3.65);
    expect(wordWeight('cat?"')).toBeCloseTo(3.65);
    expect(wordWeight("cat,")).toBeCloseTo(2.55);
  });
});

describe("word timeline", () => {
  it("spreads the words over the span by weight, at the line's offsets", () => {
    const t = wordTimeline("Hi there, friend.", 10, 1, 2);
    expect(t.map((w) => [w.start, w.end])).toEqual([
      [10, 12],
      [13, 19],
      [20, 27],
    ]);
    const total = wordWeight("Hi") + wordWeight("there,") + wordWeight("friend.");
    expect(t[0]!.at).toBe(1);
    expect(t[1]!.at).toBeCloseTo(1 + wordWeight("Hi") / total);
    expect(t[2]!.at).toBeCloseTo(1 + (wordWeight("Hi") + wordWeight("there,")) / total);
  });

  it("finds the speech inside a clip and sets a volume for it", () => {
    const rate = 24_000;
    const samples = new Float32Array(rate); // one second
    for (let i = 0.3 * rate; i < 0.8 * rate; i++) samples[i] = 0.2 * Math.sin((2 * Math.PI * 440 * i) / rate);
    const span = speechSpan(samples, rate);
    expect(span.start).toBeCloseTo(0.3, 2);
    expect(span.end).toBeCloseTo(0.8, 2);
    expect(span.rms).toBeCloseTo(0.2 / Math.SQRT2, 2);
    // Silence throughout: the whole clip.
    expect(speechSpan(new Float32Array(rate), rate)).toMatchObject({ start: 0, end: 1 });
    expect(clipVolume(0.02)).toBe(1);
    expect(clipVolume(0.11)).toBeCloseTo(1);
    expect(clipVolume(0.15)).toBeCloseTo(0.733, 3);
    expect(clipVolume(0.5)).toBe(0.55);
  });
});

describe("band analysis", () => {
  it("puts band edges on a log scale from 140 to 4800 Hz", () => {
    const e = bandEdges(4);
    expect(e[0]).toBeCloseTo(140);
    expect(e[4]).toBeCloseTo(4800);
    expect(e[2]).toBeCloseTo(Math.sqrt(140 * 4800));
  });

  it.each([
    [48_000, 1024, 0, [5, 9]],
    [24_000, 512, 0, [5, 9]],
    [44_100, 1024, 7, [143, 223]],
  ])("at %d Hz with %d bins band %d covers bins %j", (rate, bins, band, range) => {
    expect(bandBins(bandEdges(8), band, bins, rate)).toEqual(range);
  });

  it("lights the band that holds a single loud bin, and nothing for zeros", () => {
    const bins = new Uint8Array(1024);
    const out = new Float32Array(8);
    expect(analyseBands(bins, 48_000, out)).toBe(0);
    expect([...out]).toEqual(Array(8).fill(0));
    // 1000 Hz at 48 kHz over 1024 bins: bin 43 (23.4 Hz each).
    bins[43] = 255;
    const loudest = analyseBands(bins, 48_000, out, -100, -30);
    const lit = [...out].findIndex((v) => v > 0);
    const edges = bandEdges(8);
    expect(edges[lit]! <= 1000 && 1000 < edges[lit + 1]!).toBe(true);
    expect([...out].filter((v) => v > 0)).toHaveLength(1);
    expect(loudest).toBeCloseTo(out[lit]!);
    // Peak 255 and a mean over the band's bins.
    const [from, to] = bandBins(edges, lit, 1024, 48_000);
    const p = 0.65 * 255 + (0.35 * 255) / (to - from);
    expect(out[lit]).toBeCloseTo(Math.min(1, (-100 + (p / 255) * 70 + 82) / 60));
  });

  it("reads a decoded tone in its band, as an analyser would scale it", () => {
    const rate = 24_000;
    const samples = Float32Array.from({ length: 4096 }, (_, i) => 0.3 * Math.sin((2 * Math.PI * 2000 * i) / rate));
    const out = new Float32Array(8);
    const level = samplesBands(samples, 2048, rate, out);
    const edges = bandEdges(8);
    const toneBand = edges.findIndex((e, i) => e <= 2000 && 2000 < edges[i + 1]!);
    expect(out.indexOf(Math.max(...out))).toBe(toneBand);
    expect(out[toneBand]).toBeGreaterThan(0.5);
    expect(out[0]).toBeLessThan(0.1);
    expect(level).toBeCloseTo(levelCurve(0.3 / Math.SQRT2), 2);
  });

  it.each([
    [0, 0],
    [0.006, 0],
    [0.2, 1],
    [0.5, 1],
    [0.103, 0.5 ** 0.7],
  ])("level curve of %d is %d", (rms, level) => {
    expect(levelCurve(rms)).toBeCloseTo(level, 3);
  });

  it("makes up bands that fall with frequency and never pass 1", () => {
    const out = new Float32Array(12);
    syntheticBands(1, 0, out);
    expect(Math.max(...out)).toBeLessThanOrEqual(1);
    expect(out[11]).toBeLessThan(out[1]! * 0.5);
    syntheticBands(0, 500, out);
    expect([...out]).toEqual(Array(12).fill(0));
  });
});

describe("speech tracker with the system voice", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("reveals the line word by word from the estimate, follows word boundaries, and ends whole", () => {
    const t = new SpeechTracker();
    const seen: number[] = [];
    t.subscribe(() => seen.push(t.reveal()!.upTo));
    const line = "Thanks. Now tell me about your last project.";
    t.beginLine("l1", line);
    expect(t.reveal()).toEqual({ id: "l1", text: line, upTo: 0, done: false });
    t.deviceStart(line, 0, 1);
    vi.advanceTimersByTime(200);
    expect(t.reveal()!.upTo).toBe("Thanks.".length);
    // The synthesiser says where it is: "tell" in the spoken text maps to "tell" in the line.
    t.boundary(line.indexOf("tell"));
    expect(t.source()).toBe("words");
    expect(line.slice(t.word()!.start, t.word()!.end)).toBe("tell");
    // Words never go back.
    t.boundary(0);
    expect(t.reveal()!.upTo).toBe(line.indexOf("tell") + 4);
    t.endLine();
    expect(t.reveal()).toMatchObject({ upTo: line.length, done: true });
    expect(seen.length).toBeGreaterThanOrEqual(3);
  });

  it("maps a spoken text of another length onto the displayed line", () => {
    const t = new SpeechTracker();
    const line = "Use SQL and JSON daily.";
    const spoken = "Use sequel and jason daily.";
    t.beginLine("l", line);
    t.deviceStart(spoken, 0, 1);
    t.boundary(spoken.indexOf("daily"));
    expect(line.slice(t.word()!.start, t.word()!.end)).toBe("daily.");
  });
});

import { act, renderHook } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { offeredVoices, preferredVoice, speechPieces, useReadAloud, voiceLabel, type VoiceLike } from "./readAloud";

describe("speechPieces", () => {
  const words = (n: number) => Array.from({ length: n }, (_, i) => `word${String(i).padStart(2, "0")}`).join(" ");

  it("cuts a long unpunctuated sentence at blanks into pieces of at most 220 characters", () => {
    const text = words(71); // 71 × 6 + 70 blanks = 496 characters
    const pieces = speechPieces(text);
    expect(pieces).toHaveLength(3);
    expect(pieces.every((p) => p.length <= 220 && !p.startsWith(" ") && !p.endsWith(" "))).toBe(true);
    expect(pieces.join(" ")).toBe(text);
  });

  it("hard-cuts a run without blanks that is longer than a piece", () => {
    const token = "x".repeat(300);
    expect(speechPieces(`Short first. ${token} end.`)).toEqual(["Short first.", "x".repeat(220), `${"x".repeat(80)} end.`]);
  });

  it.each([
    ["sentences packed while they fit", "One. Two! Three?", ["One. Two! Three?"]],
    ["closing quotes and brackets stay with the sentence", 'He said "stop." (Then left.) Done', ['He said "stop." (Then left.) Done']],
    ["marks that open a sentence are dropped", "... Hello there. !!! Next", ["Hello there. Next"]],
    ["a dot inside a number is not an end", "It took 3.5 seconds.", ["It took 3.5 seconds."]],
    ["nothing to say", "  ... ", []],
  ])("%s", (_name, text, pieces) => {
    expect(speechPieces(text)).toEqual(pieces);
  });

  it("starts a new piece when the next sentence would not fit", () => {
    const a = `${"a".repeat(150)}.`;
    const b = `${"b".repeat(100)}.`;
    expect(speechPieces(`${a} ${b}`)).toEqual([a, b]);
  });
});

const voice = (name: string, lang: string, localService = true, voiceURI = name): VoiceLike => ({ name, lang, localService, voiceURI });

describe("voices", () => {
  it.each([
    ["exact region first, '_' read as '-'", [voice("US", "en-US"), voice("India", "en_IN")], "en-IN", "India"],
    ["base language when the region has none", [voice("Hindi", "hi-IN"), voice("UK", "en-GB")], "en-IN", "UK"],
    ["a 'natural' name wins among its language", [voice("Plain", "en-US"), voice("Aria Natural", "en-US")], "en-US", "Aria Natural"],
    ["then the known names, then the others", [voice("Zed", "en-US"), voice("David", "en-US"), voice("Jenny", "en-US")], "en", "Jenny"],
    ["the first voice of all without a match", [voice("Kal", "de-DE"), voice("Slt", "fr-FR")], "en", "Kal"],
  ])("preferred: %s", (_name, voices, lang, name) => {
    expect(preferredVoice(voices, lang)?.name).toBe(name);
  });

  it("offers the base language's voices, only the local ones when there are any", () => {
    const all = [voice("Kal", "en-US"), voice("Cloud", "en-GB", false), voice("Hindi", "hi-IN")];
    expect(offeredVoices(all, "en-IN", false).map((v) => v.name)).toEqual(["Kal"]);
    const online = [voice("Cloud", "EN-gb", false), voice("Other", "en-US", false)];
    expect(offeredVoices(online, "en", false).map((v) => voiceLabel(v, false))).toEqual(["Cloud (online)", "Other (online)"]);
    // The Linux webview's voices are all local although they say otherwise.
    expect(voiceLabel(voice("kal", "en-US", false, ""), true)).toBe("kal");
  });
});

// ---- The player, with a synthesiser that records what it is asked to say ----

class FakeUtterance {
  voice: VoiceLike | null = null;
  lang = "";
  rate = 1;
  onend: (() => void) | null = null;
  onerror: ((e: { error: string }) => void) | null = null;
  constructor(readonly text: string) {}
}

function fakeSynth(voices: VoiceLike[]) {
  const spoken: FakeUtterance[] = [];
  const synth = {
    spoken,
    getVoices: () => voices,
    speak: vi.fn((u: FakeUtterance) => void spoken.push(u)),
    cancel: vi.fn(),
    pause: vi.fn(),
    resume: vi.fn(),
    addEventListener: () => {},
    removeEventListener: () => {},
  };
  return synth;
}

describe("useReadAloud", () => {
  let synth: ReturnType<typeof fakeSynth>;
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    synth = fakeSynth([voice("Kal", "en-US"), voice("Slt", "en-US")]);
    vi.stubGlobal("speechSynthesis", synth);
    vi.stubGlobal("SpeechSynthesisUtterance", FakeUtterance);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  const long = `${"First sentence here. ".repeat(6)}${"Second part. ".repeat(12)}`;
  const finish = async (u: FakeUtterance) => {
    await act(async () => {
      u.onend?.();
      await vi.advanceTimersByTimeAsync(0);
    });
  };

  it("speaks the pieces in order with the chosen voice, its language and the rate; a rate change applies from the next piece", async () => {
    localStorage.setItem("velto.readAloud.voice", "Slt");
    const { result } = renderHook(() => useReadAloud("en-US"));
    act(() => result.current.play("a1", long));
    expect(result.current.status).toBe("playing");
    expect(result.current.key).toBe("a1");
    const first = synth.spoken[0]!;
    expect([first.voice?.name, first.lang, first.rate]).toEqual(["Slt", "en-US", 1]);
    act(() => result.current.setRate(1.5));
    expect(first.rate).toBe(1);
    await finish(first);
    expect(synth.spoken[1]!.rate).toBe(1.5);
    expect(localStorage.getItem("velto.readAloud.rate")).toBe("1.5");
    await finish(synth.spoken[1]!);
    expect(synth.spoken).toHaveLength(2);
    expect(synth.spoken.map((u) => u.text).join(" ")).toBe(long.trim());
    expect(result.current.status).toBe("idle");
  });

  it("a late end from a stopped reading leaves the new one alone", async () => {
    const { result } = renderHook(() => useReadAloud("en"));
    act(() => result.current.play("a1", long));
    const old = synth.spoken[0]!;
    act(() => result.current.play("a2", "Another answer."));
    await finish(old);
    expect(result.current.status).toBe("playing");
    expect(result.current.key).toBe("a2");
    expect(synth.spoken.map((u) => u.text)).toEqual([old.text, "Another answer."]);
  });

  it.each([
    ["interrupted", "playing"],
    ["canceled", "playing"],
    ["synthesis-failed", "idle"],
  ])("an error %s leaves the player %s", async (error, status) => {
    const { result } = renderHook(() => useReadAloud("en"));
    act(() => result.current.play("a1", long));
    await act(async () => synth.spoken[0]!.onerror?.({ error }));
    expect(result.current.status).toBe(status);
  });

  it("nothing to say stays idle; pause and resume only from the matching state; stop cancels", () => {
    const { result } = renderHook(() => useReadAloud("en"));
    act(() => result.current.play("a1", "  **  "));
    expect([result.current.status, synth.spoken.length]).toEqual(["idle", 0]);
    act(() => result.current.resume());
    expect(synth.resume).not.toHaveBeenCalled();
    act(() => result.current.play("a1", "Hello."));
    act(() => result.current.pause());
    expect(result.current.status).toBe("paused");
    act(() => result.current.resume());
    expect(result.current.status).toBe("playing");
    act(() => result.current.stop());
    expect([result.current.status, result.current.key]).toEqual(["idle", null]);
    expect(synth.cancel).toHaveBeenCalled();
  });

  it("is not supported without a synthesiser, and says there is no voice for a language it lacks", () => {
    const { result } = renderHook(() => useReadAloud("hi"));
    expect([result.current.supported, result.current.hasVoice]).toEqual([true, false]);
    vi.unstubAllGlobals();
    vi.stubGlobal("speechSynthesis", undefined);
    const none = renderHook(() => useReadAloud("en"));
    expect(none.result.current.supported).toBe(false);
  });
});

import { describe, expect, it } from "vitest";
import { mapStore, throwingStore } from "../../test/audio";
import {
  answerLanguageOptions,
  detectScript,
  experienceOptions,
  initialLiveSettings,
  languagePairLabel,
  languageSummary,
  offeredLanguages,
  readAnswerLanguage,
  readAnswerShape,
  readCodingLanguage,
  readExperience,
  readInterviewLanguage,
  readResponseTiming,
  readThinking,
  speechLang,
  writeAnswerShape,
  writeLanguages,
  writeLiveDefault,
  writeResponseTiming,
  writtenInLabel,
} from "./options";

describe("stored answer defaults", () => {
  const readers = [
    { key: "velto.responseTiming", read: readResponseTiming, fallback: "balanced", valid: "patient" },
    { key: "velto.thinking", read: readThinking, fallback: "off", valid: "max" },
    { key: "velto.experience", read: readExperience, fallback: "auto", valid: "fresher" },
    { key: "velto.codingLanguage", read: readCodingLanguage, fallback: null, valid: "rust" },
  ];
  it.each(readers)("$key: missing, unknown and valid values", ({ key, read, fallback, valid }) => {
    expect(read(mapStore())).toBe(fallback);
    expect(read(mapStore({ [key]: "maybe" }))).toBe(fallback);
    expect(read(mapStore({ [key]: "" }))).toBe(fallback);
    expect(read(mapStore({ [key]: valid }))).toBe(valid);
    expect(read(throwingStore())).toBe(fallback);
  });

  it.each([
    ['{"length":"huge","style":"story"}', { length: "auto", style: "story", autoAnswer: true }],
    ['{"length":"short","style":"concise","autoAnswer":false}', { length: "short", style: "concise", autoAnswer: false }],
    ['{"autoAnswer":"false"}', { length: "auto", style: "natural", autoAnswer: true }],
    ["[1]", { length: "auto", style: "natural", autoAnswer: true }],
    ["x", { length: "auto", style: "natural", autoAnswer: true }],
    ["null", { length: "auto", style: "natural", autoAnswer: true }],
  ])("answer shape %s", (stored, shape) => {
    expect(readAnswerShape(mapStore({ "velto.answerShape": stored }))).toEqual(shape);
  });

  it("writes survive a round trip and a throwing store is ignored", () => {
    const store = mapStore();
    writeAnswerShape({ length: "detailed", style: "story", autoAnswer: false }, store);
    writeResponseTiming("quick", store);
    expect(readAnswerShape(store)).toEqual({ length: "detailed", style: "story", autoAnswer: false });
    expect(readResponseTiming(store)).toBe("quick");
    expect(() => writeAnswerShape({ length: "auto", style: "natural", autoAnswer: true }, throwingStore())).not.toThrow();
    expect(() => writeLanguages("hi", "en", throwingStore())).not.toThrow();
  });

  it("live changes are kept as defaults only when they are known values", () => {
    const store = mapStore();
    writeLiveDefault("thinking", "high", store);
    writeLiveDefault("coding_language", "cobol", store);
    writeLiveDefault("experience", "senior", store);
    expect(Object.fromEntries(store.data)).toEqual({ "velto.thinking": "high", "velto.experience": "senior" });
  });
});

describe("languages", () => {
  it("offers languages in table order, English when nothing usable is offered", () => {
    expect(offeredLanguages(["ru", "en", "auto"]).map((l) => l.value)).toEqual(["en", "auto", "ru"]);
    expect(offeredLanguages([]).map((l) => l.value)).toEqual(["en"]);
    expect(offeredLanguages(null).map((l) => l.value)).toEqual(["en"]);
    expect(offeredLanguages(["xx", 3]).map((l) => l.value)).toEqual(["en"]);
  });

  it("reads the stored languages against what the account offers", () => {
    const store = mapStore({ "velto.liveLanguage": "hi", "velto.answerLanguage": "es" });
    expect(readInterviewLanguage(["en"], store)).toBe("en");
    expect(readInterviewLanguage(["en", "hi", "es"], store)).toBe("hi");
    expect(readAnswerLanguage("hi", ["en", "hi", "es"], store)).toBe("es");
    // "es" is the interview language itself here, so it is not an answer option.
    expect(readAnswerLanguage("es", ["en", "hi", "es"], store)).toBe("");
    expect(readAnswerLanguage("hi", ["en", "hi"], store)).toBe("");
  });

  it("stores an answer language equal to the interview's as the same", () => {
    const store = mapStore();
    writeLanguages("fr", "fr", store);
    expect(Object.fromEntries(store.data)).toEqual({ "velto.liveLanguage": "fr", "velto.answerLanguage": "" });
  });

  it("answer options: the same-language option first, never auto or the interview language", () => {
    const offered = ["en", "auto", "hi", "ja"];
    expect(answerLanguageOptions("auto", offered)).toEqual([
      { value: "", label: "Same as each question" },
      { value: "en", label: "English" },
      { value: "hi", label: "हिन्दी (Hindi)" },
      { value: "ja", label: "日本語 (Japanese)" },
    ]);
    expect(answerLanguageOptions("hi", offered).map((o) => o.label)).toEqual([
      "Same as the interview (Hindi)",
      "English",
      "日本語 (Japanese)",
    ]);
  });

  it.each([
    [null, null, null],
    ["en", "", null],
    ["en", "hi", "English → Hindi"],
    ["ja", "ja", "Japanese"],
    ["ja", null, "Japanese"],
    [null, "ru", "English → Russian"],
  ])("language pair of %s and %s is %s", (interview, answer, label) => {
    expect(languagePairLabel(interview, answer)).toBe(label);
  });

  it("labels and summaries", () => {
    expect(languageSummary("hinglish", "")).toBe("Hinglish (Hindi + English)");
    expect(languageSummary("auto", "de")).toBe("Auto-detect, answers in Deutsch (German)");
    expect(languageSummary("en", "xx")).toBe("English, answers in xx");
    expect(writtenInLabel("auto")).toBe("Written in the interview's language");
    expect(writtenInLabel("pt")).toBe("Written in Portuguese");
    expect(writtenInLabel(null)).toBe("Written in English");
  });

  it.each([
    ["\u3040", "ja"],
    ["\u30FF", "ja"],
    ["漢字", "ja"],
    ["\u0900", "hi"],
    ["Привет", "ru"],
    ["Hello", null],
    ["", null],
  ])("script of %j is %s", (text, script) => {
    expect(detectScript(text)).toBe(script);
  });

  it.each([
    [null, "x", "en"],
    ["hinglish", "Привет", "en-IN"],
    ["auto", "Привет", "ru"],
    ["auto", "hello", "en"],
    ["de", "hello", "de"],
  ])("speech language of %s with %j is %s", (language, text, lang) => {
    expect(speechLang(language, text)).toBe(lang);
  });

  it("calls a fresher a student outside India", () => {
    const label = (c: string | null) => experienceOptions(c).find((o) => o.value === "fresher")?.label;
    expect(label("in")).toBe("Fresher");
    expect(label("US")).toBe("Student / new grad");
    expect(label(null)).toBe("Student / new grad");
  });
});

describe("initial live settings", () => {
  it("sends a coding language only when stored and experience only when not auto", () => {
    const session = { auto_answer: false, length: "short", style: "story" };
    expect(initialLiveSettings(session, mapStore({ "velto.codingLanguage": "nope", "velto.experience": "auto" }))).toEqual({
      auto_answer: false,
      length: "short",
      style: "story",
      response_timing: "balanced",
      thinking: "off",
    });
    expect(
      initialLiveSettings({}, mapStore({ "velto.codingLanguage": "go", "velto.experience": "mid", "velto.thinking": "low" })),
    ).toEqual({ response_timing: "balanced", thinking: "low", coding_language: "go", experience: "mid" });
  });
});

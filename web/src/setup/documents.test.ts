import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Document, SetupChoices, TrackerEntry } from "../api/endpoints";
import { interviewDateLabel, roundLabel, upcomingInterviews } from "../kit/tracker";
import {
  contextSummary,
  defaultPicks,
  MAX_UPLOAD_BYTES,
  mergeContextDocumentIds,
  pasteTitle,
  sentDocumentIds,
  sortDocuments,
  uploadRefusal,
  workspaceChanged,
  workspaceLanguages,
  type Workspace,
} from "./documents";

const doc = (id: string, kind: Document["kind"], daysAgo: number, status = "ready"): Document => ({
  id,
  title: id,
  kind,
  filename: null,
  size_bytes: null,
  created_at: new Date(Date.UTC(2026, 0, 30 - daysAgo)).toISOString(),
  status,
});

describe("documents in the setup", () => {
  it("refuses a file over 10 MiB before any request", () => {
    expect(MAX_UPLOAD_BYTES).toBe(10_485_760);
    expect(uploadRefusal({ size: 10_485_760 })).toBeNull();
    expect(uploadRefusal({ size: 10_485_761 })).toBe("That file is over 10 MB.");
  });

  it("names a pasted document by its kind when no title is given", () => {
    expect([pasteTitle("  ", "other"), pasteTitle("", "job_description"), pasteTitle(" Mine ", "notes")]).toEqual([
      "Document",
      "Job description",
      "Mine",
    ]);
  });

  it("lists by kind, newest first within a kind", () => {
    const docs = [doc("n1", "notes", 1), doc("r-old", "resume", 9), doc("o1", "other", 0), doc("j1", "job_description", 3), doc("r-new", "resume", 2)];
    expect(sortDocuments(docs).map((d) => d.id)).toEqual(["r-new", "r-old", "j1", "n1", "o1"]);
  });

  it.each<[string, Document[], string[]]>([
    ["nothing ready", [doc("r", "resume", 0, "processing")], []],
    ["first resume, first job post, then the other resumes and job posts", [doc("j-old", "job_description", 5), doc("r-old", "resume", 4), doc("n", "notes", 0), doc("j-new", "job_description", 1), doc("r-new", "resume", 2)], ["r-new", "j-new", "r-old", "j-old"]],
    ["a failed resume is skipped", [doc("r-bad", "resume", 0, "failed"), doc("r-ok", "resume", 3)], ["r-ok"]],
    ["at most 20", Array.from({ length: 25 }, (_, i) => doc(`r${i}`, "resume", i)), Array.from({ length: 20 }, (_, i) => `r${i}`)],
  ])("default picks: %s", (_name, docs, picks) => {
    expect(defaultPicks(docs)).toEqual(picks);
  });

  it("sends and counts only picked ids still listed, at most 20", () => {
    const docs = [doc("a", "resume", 0), doc("b", "notes", 0)];
    expect(sentDocumentIds(["gone", "a", "b", "a"], docs)).toEqual(["a", "b"]);
    expect(sentDocumentIds(["gone", "a"], null)).toEqual(["gone", "a"]);
    const many = Array.from({ length: 22 }, (_, i) => doc(`d${i}`, "notes", 0));
    // A saved setup naming 5 deleted documents still leaves room for 20 listed ones.
    expect(sentDocumentIds(["x1", "x2", "x3", "x4", "x5", ...many.map((d) => d.id)], many)).toHaveLength(20);
  });

  it("merges a tracked interview's documents with the ready resumes unless it brings its own", () => {
    const docs = [doc("r1", "resume", 1), doc("r2", "resume", 2, "processing"), doc("r3", "resume", 3), doc("j1", "job_description", 0)];
    expect(mergeContextDocumentIds({ document_ids: ["j1", "r3"], resume_included: false }, docs)).toEqual(["j1", "r3", "r1"]);
    expect(mergeContextDocumentIds({ document_ids: ["j1", "r3"], resume_included: true }, docs)).toEqual(["j1", "r3"]);
    const ids = Array.from({ length: 25 }, (_, i) => `c${i}`);
    expect(mergeContextDocumentIds({ document_ids: ids }, docs)).toEqual(ids.slice(0, 20));
    expect(mergeContextDocumentIds({ document_ids: "oops" }, docs)).toEqual(["r1", "r3"]);
  });

  it.each([
    ["nothing", {}, ""],
    ["the job post", { documents: [{ kind: "job_description" }] }, "The job post"],
    ["two parts", { documents: [{ kind: "job_description" }], version: { kind: "tailored", title: "CV for Acme" } }, "The job post and your resume “CV for Acme”"],
    [
      "three parts",
      { documents: [{ kind: "resume" }, { kind: "job_description" }], version: { kind: "snapshot", at: "2026-02-14T12:00:00Z", title: "CV" }, guide: "Acme" },
      `The job post, the resume you sent on ${new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long" }).format(new Date("2026-02-14T12:00:00Z"))} and the Acme guide`,
    ],
    ["a guide alone", { guide: "system design" }, "The system design guide"],
  ])("context summary: %s", (_name, context, text) => {
    expect(contextSummary(context)).toBe(text);
  });
});

describe("saved setups", () => {
  const saved: Workspace = {
    id: "w1",
    name: "Acme",
    company: "Acme",
    session_count: 2,
    role: null,
    session_type: "interview",
    language: "es",
    answer_language: null,
    length: "auto",
    style: "natural",
    auto_answer: true,
    notes: null,
    document_ids: ["a", "b"],
  };
  const same: SetupChoices = {
    role: null,
    sessionType: "interview",
    language: "es",
    answerLanguage: null,
    length: "auto",
    style: "natural",
    autoAnswer: true,
    notes: null,
    documentIds: ["b", "a"],
  };

  it.each<[string, Partial<Workspace>, Partial<SetupChoices>, boolean]>([
    ["the same, documents in another order", {}, {}, false],
    ["null and empty alike", { role: "", notes: "" }, { role: null, notes: null }, false],
    ["an absent answer language reads as none", { answer_language: undefined }, {}, false],
    ["another role", {}, { role: "Lead" }, true],
    ["another type", {}, { sessionType: "coding" }, true],
    ["another answer language", {}, { answerLanguage: "en" }, true],
    ["answering switched", {}, { autoAnswer: false }, true],
    ["a document more", {}, { documentIds: ["a", "b", "c"] }, true],
    ["a document swapped", {}, { documentIds: ["a", "c"] }, true],
  ])("%s: changed %s", (_name, w, c, changed) => {
    expect(workspaceChanged({ ...saved, ...w }, { ...same, ...c })).toBe(changed);
  });

  it.each([
    ["offered languages are applied", { language: "es", answer_language: "en" }, ["en", "es"], { interview: "es", answer: "en" }],
    ["a language no longer offered falls back to English", { language: "ja", answer_language: "es" }, ["en", "es"], { interview: "en", answer: "es" }],
    ["an answer language not offered is dropped", { language: "es", answer_language: "ru" }, ["en", "es"], { interview: "es", answer: "" }],
    ["only English offered", { language: "es", answer_language: "en" }, undefined, { interview: "en", answer: "" }],
  ])("%s", (_name, w, offered, languages) => {
    expect(workspaceLanguages({ ...saved, ...w }, offered)).toEqual(languages);
  });
});

// The window counts calendar days where the user is, so the same instants read differently by zone.
describe.each(["Asia/Kolkata", "America/Los_Angeles"])("upcoming interviews in %s", (zone) => {
  const previous = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = previous;
  });
  // Local times, read when the test runs (in its zone): `now` is 09:30 on 10 March 2026.
  const now = () => new Date(2026, 2, 10, 9, 30);
  const at = (days: number, h = 15, m = 0) => new Date(2026, 2, 10 + days, h, m).toISOString();
  const entry = (id: string, next_at: string | null, status_at = at(-5), status = "interviewing"): TrackerEntry => ({
    id,
    company: "Acme",
    title: id,
    status,
    next_at,
    status_at,
    round_type: null,
    round_number: null,
  });

  it("lists today to 14 days ahead, soonest first, then undated by latest change", () => {
    expect(new Date(2026, 2, 10).getTimezoneOffset()).toBe(zone === "Asia/Kolkata" ? -330 : 420);
    const list = [
      entry("day15", at(15, 0, 1)),
      entry("undated-old", null, at(-9)),
      entry("day14-late", at(14, 23, 59)),
      entry("earlier-today", at(0, 7)),
      entry("yesterday", at(-1, 23, 59)),
      entry("offer", at(1), at(-1), "offer"),
      entry("undated-new", null, at(-1)),
      entry("tomorrow", at(1)),
    ];
    expect(upcomingInterviews(list, now(), 14, 10).map((e) => e.id)).toEqual([
      "earlier-today",
      "tomorrow",
      "day14-late",
      "undated-new",
      "undated-old",
    ]);
    expect(upcomingInterviews(list, now(), 14, 5)).toHaveLength(5);
    expect(upcomingInterviews(list, now(), 14, 3).map((e) => e.id)).toEqual(["earlier-today", "tomorrow", "day14-late"]);
  });

  it("labels the day and the time, except exactly noon, which marks a date alone", () => {
    expect(interviewDateLabel(at(0, 16, 5), now())).toBe("Today, 16:05");
    expect(interviewDateLabel(at(1, 12, 0), now())).toBe("Tomorrow");
    expect(interviewDateLabel(new Date(2026, 2, 11, 12, 0, 1).toISOString(), now())).toBe("Tomorrow, 12:00");
    expect(interviewDateLabel(at(3, 9, 0), now())).toMatch(/13.*, 9:00$/);
  });
});

describe("round labels", () => {
  it.each([
    ["technical", 2, "Round 2 · Technical round"],
    ["hr", null, "HR round"],
    [null, 3, "Round 3"],
    ["unknown", null, ""],
    ["final", 4, "Round 4 · Final round"],
  ] as const)("%s %s", (type, n, text) => {
    expect(roundLabel(type, n)).toBe(text);
  });
});

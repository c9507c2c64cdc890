import { describe, expect, it } from "vitest";
import type { Document } from "../api";
import {
  documentLine,
  effectiveFilter,
  kindCounts,
  pasteLongEnough,
  pasteTitle,
  sizeText,
  statusBadge,
  uploadRefusal,
  visibleDocuments,
} from "./documents";

const doc = (id: string, title: string, kind: Document["kind"], extra: Partial<Document> = {}): Document => ({
  id,
  title,
  kind,
  filename: null,
  size_bytes: null,
  created_at: "2024-03-05T10:00:00Z",
  status: "ready",
  ...extra,
});

describe("limits", () => {
  it.each([
    [10_485_760, null],
    [10_485_761, "That file is over 10 MB."],
    [0, null],
  ])("a file of %d bytes: %s", (size, refusal) => {
    expect(uploadRefusal({ size })).toBe(refusal);
  });

  it.each([
    [`   ${"x".repeat(19)}   \n`, false],
    ["x".repeat(20), true],
    ["", false],
  ])("pasted %j is long enough: %s", (text, ok) => {
    expect(pasteLongEnough(text)).toBe(ok);
  });

  it.each([
    ["", "other", "Other"],
    ["   ", "job_description", "Job description"],
    ["  Acme notes ", "notes", "Acme notes"],
  ] as const)("title %j of kind %s saves as %j", (title, kind, saved) => {
    expect(pasteTitle(title, kind)).toBe(saved);
  });
});

describe("the row's texts", () => {
  it.each([
    [null, null],
    [0, null],
    [1, "1 KB"],
    [1000, "1 KB"],
    [48_213, "47 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [1_572_864, "1.5 MB"],
  ])("%s bytes read as %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it("names the file only when it differs from the title", () => {
    const named = documentLine(doc("a", "Resume", "resume", { filename: "resume-2024.pdf", size_bytes: 48_213 }));
    expect(named.split(" · ").slice(0, 3)).toEqual(["Resume", "resume-2024.pdf", "47 KB"]);
    expect(named.split(" · ")).toHaveLength(4);
    expect(documentLine(doc("b", "notes.md", "notes", { filename: "notes.md" })).split(" · ")).toHaveLength(2);
    expect(documentLine(doc("c", "x", "other", { created_at: "not a date" }))).toBe("Other");
  });

  it.each([
    ["ready", "Ready", "success"],
    ["processing", "Reading…", "warning"],
    ["failed", "Couldn’t read it", "danger"],
    ["", "Couldn’t read it", "danger"],
  ])("status %j shows %s", (status, text, tone) => {
    expect(statusBadge(status)).toEqual({ text, tone });
  });
});

describe("filter and search", () => {
  const docs = [doc("1", "my cv 2024", "resume"), doc("2", "Acme job", "job_description"), doc("3", "Old CV", "resume")];

  it("counts only kinds that have documents", () => {
    expect(kindCounts(docs)).toEqual({ resume: 2, job_description: 1 });
  });

  it("a search matches titles without regard to case, after trimming", () => {
    expect(visibleDocuments(docs, "all", "  CV ").map((d) => d.id)).toEqual(["1", "3"]);
    expect(visibleDocuments(docs, "resume", "2024").map((d) => d.id)).toEqual(["1"]);
    expect(visibleDocuments(docs, "job_description", "cv")).toEqual([]);
  });

  it("a kind with nothing left falls back to all", () => {
    expect(effectiveFilter("notes", docs)).toBe("all");
    expect(visibleDocuments(docs, "notes", "").map((d) => d.id)).toEqual(["1", "2", "3"]);
    expect(effectiveFilter("resume", docs)).toBe("resume");
  });
});

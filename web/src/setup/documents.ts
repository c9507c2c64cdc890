// The setup's documents, saved setups and tracker import as pure functions: the order of the list,
// the default picks, the ids a session is sent, the upload and paste limits, the merge of a tracked
// interview's documents and its summary, and how a saved setup compares with the current choices.
//
// Offers: MAX_PICKED, MAX_UPLOAD_BYTES, PASTE_MIN, UPLOAD_ACCEPT, DOC_KINDS, sortDocuments,
// defaultPicks, sentDocumentIds, uploadRefusal, pasteTitle, mergeContextDocumentIds, contextSummary,
// Workspace, workspaceChanged, workspaceLabel, workspaceLanguages.

import type { Document, DocumentKind, SetupChoices } from "../api/endpoints";
import { DOC_KINDS } from "../kit/documents";
import { answerLanguageOptions, offeredLanguages } from "../session/options";
import type { TrackerContext } from "./session";

export { DOC_KINDS, MAX_UPLOAD_BYTES, PASTE_MIN, UPLOAD_ACCEPT, uploadRefusal } from "../kit/documents";

export const MAX_PICKED = 20;

const isReady = (d: Document) => d.status === "ready";
const time = (d: Document) => {
  const t = Date.parse(d.created_at);
  return Number.isFinite(t) ? t : 0;
};
const kindRank = (k: string) => {
  const i = DOC_KINDS.indexOf(k as DocumentKind);
  return i < 0 ? DOC_KINDS.length : i;
};

/** By kind (resume, job description, notes, other), newest first within a kind. */
export function sortDocuments(docs: readonly Document[]): Document[] {
  return [...docs].sort((a, b) => kindRank(a.kind) - kindRank(b.kind) || time(b) - time(a));
}

/** The first ready resume, the first ready job description, then the other ready ones of both kinds. */
export function defaultPicks(docs: readonly Document[]): string[] {
  const sorted = sortDocuments(docs).filter(isReady);
  const resumes = sorted.filter((d) => d.kind === "resume");
  const jobs = sorted.filter((d) => d.kind === "job_description");
  const ordered = [resumes[0], jobs[0], ...resumes.slice(1), ...jobs.slice(1)].filter((d): d is Document => !!d);
  return ordered.slice(0, MAX_PICKED).map((d) => d.id);
}

/**
 * The picked ids that a session is sent: those still in the loaded list (all of them while it is not
 * loaded), at most 20. The counter and the limit count these, so a deleted document never holds a slot.
 */
export function sentDocumentIds(picked: readonly string[], docs: readonly Document[] | null): string[] {
  const ids = docs ? picked.filter((id) => docs.some((d) => d.id === id)) : [...picked];
  return [...new Set(ids)].slice(0, MAX_PICKED);
}


const PASTE_TITLES: Record<DocumentKind, string> = {
  resume: "Resume",
  job_description: "Job description",
  notes: "Notes",
  other: "Document",
};

export const pasteTitle = (title: string, kind: DocumentKind) => title.trim() || PASTE_TITLES[kind];

const textList = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

/** A tracked interview's documents, plus every ready resume unless it brings its own; no repeats. */
export function mergeContextDocumentIds(context: TrackerContext, docs: readonly Document[]): string[] {
  const resumes = context.resume_included ? [] : sortDocuments(docs).filter((d) => isReady(d) && d.kind === "resume").map((d) => d.id);
  return [...new Set([...textList(context.document_ids), ...resumes])].slice(0, MAX_PICKED);
}

const dayMonth = (at: string) => {
  const d = new Date(at);
  return Number.isNaN(d.getTime()) ? null : new Intl.DateTimeFormat(undefined, { day: "numeric", month: "long" }).format(d);
};

/** "The job post, your resume “CV” and the Acme guide": what a tracked interview brought along. */
export function contextSummary(context: TrackerContext): string {
  const parts: string[] = [];
  const docs = Array.isArray(context.documents) ? (context.documents as Array<{ kind?: unknown }>) : [];
  if (docs.some((d) => d && d.kind === "job_description")) parts.push("the job post");
  const v = context.version;
  if (v) {
    // Only a version marked as a snapshot is dated; any other names the resume by its title.
    const sent = v.kind === "snapshot" && typeof v.at === "string" ? dayMonth(v.at) : null;
    if (sent) parts.push(`the resume you sent on ${sent}`);
    else if (typeof v.title === "string" && v.title.trim()) parts.push(`your resume “${v.title.trim()}”`);
  }
  if (typeof context.guide === "string" && context.guide.trim()) parts.push(`the ${context.guide.trim()} guide`);
  if (parts.length === 0) return "";
  const text = parts.length === 1 ? parts[0]! : `${parts.slice(0, -1).join(", ")} and ${parts.at(-1)}`;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// ---- Saved setups ----

export interface Workspace {
  id: string;
  name: string;
  company: string | null;
  session_count?: number | null;
  role: string | null;
  session_type: string;
  language: string;
  answer_language?: string | null;
  length: string;
  style: string;
  auto_answer: boolean;
  notes: string | null;
  document_ids: string[];
}

const same = <T>(a: readonly T[], b: readonly T[]) => {
  const x = new Set(a);
  const y = new Set(b);
  return x.size === y.size && [...x].every((v) => y.has(v));
};

/** Whether the current choices differ from a saved setup: empty and null alike, document ids as a set. */
export function workspaceChanged(w: Workspace, c: SetupChoices): boolean {
  return (
    (w.role ?? "") !== (c.role ?? "") ||
    w.session_type !== c.sessionType ||
    w.language !== c.language ||
    (w.answer_language ?? null) !== (c.answerLanguage ?? null) ||
    w.length !== c.length ||
    w.style !== c.style ||
    w.auto_answer !== c.autoAnswer ||
    (w.notes ?? "") !== (c.notes ?? "") ||
    !same(textList(w.document_ids), c.documentIds)
  );
}

export function workspaceLabel(w: Workspace): string {
  const n = typeof w.session_count === "number" ? w.session_count : 0;
  return n ? `${w.name} · ${n} session${n === 1 ? "" : "s"}` : w.name;
}

/**
 * The languages a saved setup sets, checked like the stored defaults: one this account is not offered
 * falls back to English (and the answer language to the interview's own).
 */
export function workspaceLanguages(w: Workspace, offered: readonly unknown[] | null | undefined): { interview: string; answer: string } {
  const interview = offeredLanguages(offered).some((l) => l.value === w.language) ? w.language : "en";
  const wanted = w.answer_language ?? "";
  const answer = answerLanguageOptions(interview, offered).some((o) => o.value === wanted) ? wanted : "";
  return { interview, answer };
}

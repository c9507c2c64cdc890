// The documents screen's rules as plain functions: the paste check and title, the size and date texts,
// the kind filter with its counts and the title search. The limits are the kit's (kit/documents.ts).
import type { Document, DocumentKind } from "../api";
import { DOC_KINDS, PASTE_MIN } from "../kit/documents";
import { DOC_KIND_LABELS, joinDot } from "../kit/format";

export { DOC_KINDS, MAX_UPLOAD_MB, UPLOAD_ACCEPT, uploadRefusal } from "../kit/documents";

export const kindLabel = (kind: string): string => DOC_KIND_LABELS[kind as DocumentKind] ?? DOC_KIND_LABELS.other;

export const pasteLongEnough = (text: string): boolean => text.trim().length >= PASTE_MIN;

// A blank title takes the kind's own label.
export const pasteTitle = (title: string, kind: DocumentKind): string => title.trim() || kindLabel(kind);

const KIB = 1024;
const MIB = 1024 * 1024;

export function sizeText(bytes: number | null | undefined): string | null {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes <= 0) return null;
  if (bytes < MIB) return `${Math.max(1, Math.round(bytes / KIB))} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

export function dateText(time: string): string | null {
  const d = new Date(time);
  if (Number.isNaN(d.getTime())) return null;
  return new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short", year: "numeric" }).format(d);
}

// The line under a title: kind, the file name when it differs from the title, size and date.
export function documentLine(doc: Document): string {
  return joinDot([
    kindLabel(doc.kind),
    doc.filename && doc.filename !== doc.title ? doc.filename : null,
    sizeText(doc.size_bytes),
    dateText(doc.created_at),
  ]);
}

export type KindFilter = DocumentKind | "all";

// How many documents each kind has; kinds without any are left out.
export function kindCounts(docs: readonly Document[]): Partial<Record<DocumentKind, number>> {
  const counts: Partial<Record<DocumentKind, number>> = {};
  for (const d of docs) {
    const kind = DOC_KINDS.includes(d.kind) ? d.kind : "other";
    counts[kind] = (counts[kind] ?? 0) + 1;
  }
  return counts;
}

// A filter whose kind has no document left (the last one deleted or moved) shows everything again.
export function effectiveFilter(filter: KindFilter, docs: readonly Document[]): KindFilter {
  return filter !== "all" && kindCounts(docs)[filter] ? filter : "all";
}

export function visibleDocuments(docs: readonly Document[], filter: KindFilter, search: string): Document[] {
  const kind = effectiveFilter(filter, docs);
  const needle = search.trim().toLowerCase();
  return docs.filter(
    (d) =>
      (kind === "all" || (DOC_KINDS.includes(d.kind) ? d.kind : "other") === kind) &&
      (!needle || (d.title ?? "").toLowerCase().includes(needle)),
  );
}

export type StatusBadge = { text: string; tone: "success" | "warning" | "danger" };

export function statusBadge(status: string): StatusBadge {
  if (status === "ready") return { text: "Ready", tone: "success" };
  if (status === "processing") return { text: "Reading…", tone: "warning" };
  return { text: "Couldn’t read it", tone: "danger" };
}

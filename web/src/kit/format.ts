// Shared formatting helpers and labels used by several screens.

export type SessionType = "interview" | "meeting" | "coding" | "assessment" | "phone" | "mock";
export type DocKind = "resume" | "job_description" | "notes" | "other";

export const SESSION_TYPE_LABELS: Record<SessionType, string> = {
  interview: "Interview",
  meeting: "Professional meeting",
  coding: "Coding interview",
  assessment: "Online assessment practice",
  phone: "Phone / room audio",
  mock: "Mock interview",
};

export const DOC_KIND_LABELS: Record<DocKind, string> = {
  resume: "Resume",
  job_description: "Job description",
  notes: "Notes",
  other: "Other",
};

// The session type's label; nothing for an unknown type.
export function typeLabel(type: string | null | undefined): string {
  return (type && SESSION_TYPE_LABELS[type as SessionType]) || "";
}

export function joinDot(parts: ReadonlyArray<string | null | undefined | false>): string {
  return parts.filter((p): p is string => typeof p === "string" && p !== "").join(" · ");
}

export interface SessionLike {
  type?: string | null;
  title?: string | null;
  role?: string | null;
}

// The type's label unless the title already begins with it, and the role unless the title holds it.
export function sessionSubtitle(session: SessionLike): string {
  const title = (session.title ?? "").trim().toLowerCase();
  const label = typeLabel(session.type);
  const role = (session.role ?? "").trim();
  return joinDot([
    label && !title.startsWith(label.toLowerCase()) ? label : "",
    role && !title.includes(role.toLowerCase()) ? role : "",
  ]);
}

export function sessionTitle(type: string | null | undefined, name: string | null | undefined): string {
  const label = typeLabel(type);
  const n = (name ?? "").trim();
  return n ? `${label} — ${n}` : label;
}

export function formatDateTime(time: string | number | Date | null | undefined): string {
  if (time === null || time === undefined || time === "") return "—";
  const d = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(d.getTime())) return "—";
  return new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" }).format(d);
}

export function formatDuration(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "—";
  if (seconds < 60) return "under a minute";
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)} h ${minutes % 60} min`;
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatClock(ms: number): string {
  const total = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 1000) : 0;
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

// Native command failures arrive as plain strings; everything else carries a message or is shown as text.
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

export function downloadTextFile(name: string, text: string, type = "text/markdown"): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// Initials of the account menu: first letters of the first two words, "?" when there is none.
export function initialsOf(name: string | null | undefined): string {
  const words = (name ?? "").split(/[\s._@-]+/).filter(Boolean);
  const letters = words
    .slice(0, 2)
    .map((w) => [...w][0] ?? "")
    .join("")
    .toUpperCase();
  return letters || "?";
}

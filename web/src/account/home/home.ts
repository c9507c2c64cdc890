// The home screen's rules, kept apart from its views: the greeting, the items due soon, the minutes
// left, the promotional entries and the date of a recent session.
import type { Entitlements } from "../../api/endpoints";
import { calendarDaysBetween, clockText } from "../../kit/tracker";

export function greeting(time: Date): string {
  const hour = time.getHours();
  if (hour < 5) return "Working late";
  if (hour < 12) return "Good morning";
  if (hour < 17) return "Good afternoon";
  return "Good evening";
}

export const firstName = (name: string | null | undefined): string => (name ?? "").trim().split(/\s+/)[0] ?? "";

// ---- Due today ----

export interface JobAction {
  id: string;
  title: string;
  path: string;
  kind: string;
  due_at: string | null;
  overdue: boolean;
  [key: string]: unknown;
}

const DAY_MS = 86_400_000;

// Overdue items, undated applications and anything due within a day; the first five, in server order.
export function dueTodayItems(items: readonly JobAction[] | null | undefined, now: Date): JobAction[] {
  if (!Array.isArray(items)) return [];
  const limit = now.getTime() + DAY_MS;
  return items
    .filter((item) => {
      if (!item || typeof item !== "object") return false;
      if (item.overdue) return true;
      if (!item.due_at) return item.kind === "application";
      const due = Date.parse(item.due_at);
      return Number.isFinite(due) && due <= limit;
    })
    .slice(0, 5);
}

const shortDate = (d: Date) => new Intl.DateTimeFormat(undefined, { day: "numeric", month: "short" }).format(d);

// A due time on an earlier date that the server did not mark overdue reads as that date, never as
// "Tomorrow".
export function dueLabel(item: JobAction, now: Date): string {
  if (item.overdue) return "Overdue";
  if (!item.due_at) return "Waiting for your approval";
  const due = new Date(item.due_at);
  if (Number.isNaN(due.getTime())) return "Waiting for your approval";
  const days = calendarDaysBetween(now, due);
  if (days === 0) return `Today, ${clockText(due)}`;
  if (days === 1) return `Tomorrow, ${clockText(due)}`;
  return `${shortDate(due)}, ${clockText(due)}`;
}

// ---- Plan ----

// Minutes left as shown: a hair over a whole minute rounds up, nothing below zero.
export function minutesLeft(credits: NonNullable<Entitlements["credits"]>): number {
  const left = Number(credits.interview_minutes_left);
  return Number.isFinite(left) ? Math.max(0, Math.floor(left + 0.05)) : 0;
}

// ---- Recent sessions ----

export function sessionDateLabel(startedAt: string | null, createdAt: string | null, now: Date): string {
  const text = startedAt || createdAt;
  if (!text) return "";
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return "";
  return calendarDaysBetween(now, d) === 0 ? `Today, ${clockText(d)}` : shortDate(d);
}

// ---- Promotional entries about the web app ----

export interface PromoEntry {
  id: string;
  name: string;
  line: string;
  action: string;
  path: string;
}

export const PROMOS: readonly PromoEntry[] = [
  {
    id: "tracker",
    name: "Job tracker",
    line: "Keep every application, round and follow-up in one place; interview dates show up here.",
    action: "Open the tracker",
    path: "/jobs/tracker",
  },
  {
    id: "resume-score",
    name: "Resume scoring",
    line: "See how your resume reads against a job post, and what to change first.",
    action: "Score my resume",
    path: "/resumes",
  },
  {
    id: "stories",
    name: "Story bank",
    line: "Save real examples once; answers to “Tell me about a time…” use them.",
    action: "Add stories",
    path: "/documents/stories",
  },
  {
    id: "daily",
    name: "Daily overview",
    line: "What to send, prepare and follow up today, across all your applications.",
    action: "See today",
    path: "/home",
  },
];

// The entry a seen count selects among those not hidden, or null when every entry is hidden.
export function pickPromo(entries: readonly PromoEntry[], hidden: readonly string[], seen: number): PromoEntry | null {
  const shown = entries.filter((e) => !hidden.includes(e.id));
  if (shown.length === 0) return null;
  return shown[seen % shown.length] ?? null;
}

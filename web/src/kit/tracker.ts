// Job-tracker helpers shared by the home screen and the session setup: which interviews are coming
// up, and how their dates and rounds read.
import type { TrackerEntry } from "../api/endpoints";

const DAY_MS = 86_400_000;

// Whole local calendar days from `now` to `time` (0 = the same date).
export function calendarDaysBetween(now: Date, time: Date): number {
  const a = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  const b = Date.UTC(time.getFullYear(), time.getMonth(), time.getDate());
  return Math.round((b - a) / DAY_MS);
}

const timeOf = (text: string | null | undefined): number => {
  const t = text ? Date.parse(text) : Number.NaN;
  return Number.isFinite(t) ? t : Number.NaN;
};

// "interviewing" entries dated from today to `days` calendar days ahead, soonest first, then the
// undated ones, most recently updated first; at most `max`.
export function upcomingInterviews(entries: readonly TrackerEntry[], now: Date, days: number, max: number): TrackerEntry[] {
  const interviewing = entries.filter((e) => e?.status === "interviewing");
  const dated = interviewing
    .filter((e) => {
      const t = timeOf(e.next_at);
      if (!Number.isFinite(t)) return false;
      const d = calendarDaysBetween(now, new Date(t));
      return d >= 0 && d <= days;
    })
    .sort((a, b) => timeOf(a.next_at) - timeOf(b.next_at));
  const undated = interviewing
    .filter((e) => !e.next_at || !Number.isFinite(timeOf(e.next_at)))
    .sort((a, b) => (timeOf(b.status_at) || 0) - (timeOf(a.status_at) || 0));
  return [...dated, ...undated].slice(0, max);
}

const two = (n: number) => String(n).padStart(2, "0");

// The local hour and two-digit minute: "9:05", "14:30".
export const clockText = (d: Date): string => `${d.getHours()}:${two(d.getMinutes())}`;

// "Today", "Tomorrow" or the short weekday, day and month, then the local time; exactly 12:00:00
// marks a date without a time.
export function interviewDateLabel(time: string, now: Date = new Date()): string {
  const d = new Date(time);
  if (Number.isNaN(d.getTime())) return "";
  const days = calendarDaysBetween(now, d);
  const day =
    days === 0
      ? "Today"
      : days === 1
        ? "Tomorrow"
        : new Intl.DateTimeFormat(undefined, { weekday: "short", day: "numeric", month: "short" }).format(d);
  const dateOnly = d.getHours() === 12 && d.getMinutes() === 0 && d.getSeconds() === 0;
  return dateOnly ? day : `${day}, ${clockText(d)}`;
}

const ROUND_TYPES: Record<string, string> = {
  hr: "HR round",
  technical: "Technical round",
  managerial: "Managerial round",
  final: "Final round",
};

export function roundLabel(type: string | null | undefined, number: number | null | undefined): string {
  return [typeof number === "number" ? `Round ${number}` : "", (type && ROUND_TYPES[type]) || ""]
    .filter(Boolean)
    .join(" · ");
}

// What the settings screen writes numbers as: minutes and usage of the plan, and the figures of the
// administrator's reports.

// A balance of 4.96 minutes reads as 5: the backend's rounding shows through as a hair below.
export const minutesLeft = (minutes: number): number => Math.max(0, Math.floor(minutes + 0.05));

export function usageLine(used: number, limit: number | null, unit: string): string {
  return limit === null ? `${used} ${unit} used (unlimited)` : `${used} / ${limit} ${unit} used`;
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

export function formatLatency(ms: number): string {
  return ms < 1000 ? `${Math.round(ms)} ms` : `${(ms / 1000).toFixed(2)} s`;
}

// Fractions of a cent keep four decimals, so a cheap model never reads as free.
export function formatUsd(value: unknown, digits?: number): string {
  if (!isNumber(value)) return "—";
  const d = digits ?? (value > 0 && value < 0.01 ? 4 : 2);
  return `$${value.toFixed(d)}`;
}

export function formatShare(share: unknown): string {
  return isNumber(share) ? `${Math.round(share * 100)}%` : "–";
}

export type CacheHealth = "no prompts" | "healthy" | "fair" | "low";

export function cacheHealth(cachedShare: number | null): CacheHealth {
  if (cachedShare === null) return "no prompts";
  if (cachedShare >= 0.5) return "healthy";
  if (cachedShare >= 0.2) return "fair";
  return "low";
}

// A bar's width in percent of the largest count; a count that is there never shrinks out of sight.
export function barPercent(count: number, largest: number): number {
  if (!(largest > 0)) return 4;
  return Math.max(4, (count / largest) * 100);
}

export const periodLabel = (days: number): string => (days === 1 ? "Last day" : `Last ${days} days`);

// "by_question_type" keys such as "system_design" read as "System design".
export function keyLabel(key: string): string {
  const text = key.replace(/_/g, " ").trim();
  return text ? text[0]!.toUpperCase() + text.slice(1) : key;
}

export { isNumber };

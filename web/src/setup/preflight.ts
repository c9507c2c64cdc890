// The ready check's rows: the screen's own checks, the reachability probe of the backend (bounded, so
// a server that accepts and never answers is reported as unreachable) and the summary line.
//
// Offers: LocalCheckInput, localPreflightChecks, PROBE_TIMEOUT_MS, SLOW_MS, probeHealth, serverRow,
// blockersOf, blockerKey, preflightSummary.

import { usesInterviewerAudio } from "../session/launch";
import type { CheckRow } from "./session";

export type { CheckRow };

export interface LocalCheckInput {
  micName: string | null;
  type: string;
  capturesOther: boolean;
  /** The chosen application is quiet while another plays. */
  idle: { app: string; other: string } | null;
  /** The chosen application, when the source is one: its name when listed, and whether it is a browser. */
  app: { name: string | null; browser: boolean } | null;
  /** The name of the output heard, when the source is an output. */
  outputName: string | null;
  resumePicked: boolean;
  jdPicked: boolean;
}

export function localPreflightChecks(i: LocalCheckInput): CheckRow[] {
  const mic: CheckRow = i.micName
    ? { id: "mic", label: "Microphone", status: "ok", detail: i.micName }
    : {
        id: "mic",
        label: "Microphone",
        status: "fail",
        severity: "blocker",
        detail: "No microphone found.",
        fix: "Plug one in, or check that it is enabled in your system's sound settings.",
      };

  let system: CheckRow;
  if (!usesInterviewerAudio(i.type)) {
    system = { id: "system", label: "Interviewer audio", status: "ok", detail: "Not used: this session listens through your microphone." };
  } else if (!i.capturesOther) {
    system = {
      id: "system",
      label: "Interviewer audio",
      status: "warn",
      detail: "Off — Velto only hears your microphone.",
      fix: "Turn on interviewer audio below so Velto can tell who's speaking.",
    };
  } else if (i.idle) {
    system = {
      id: "system",
      label: "Interviewer audio",
      status: "warn",
      detail: `${i.idle.app} isn't playing any sound, but ${i.idle.other} is.`,
      fix: "Pick the app your interview is in under Listen to.",
    };
  } else {
    const detail = i.app
      ? i.app.browser
        ? `Capturing ${i.app.name ?? "the browser"} (all its tabs)`
        : `Capturing ${i.app.name ?? "the selected app"} only`
      : `Capturing ${i.outputName ?? "the default output"}`;
    system = { id: "system", label: "Interviewer audio", status: "ok", detail };
  }

  const picked = (id: string, label: string, ok: boolean, fix: string): CheckRow =>
    ok ? { id, label, status: "ok", detail: "Selected." } : { id, label, status: "warn", detail: "None selected.", fix };

  return [
    mic,
    system,
    picked("resume", "Resume", i.resumePicked, "Add or tick your resume below so answers use your real background."),
    picked("jd", "Job description", i.jdPicked, "Optional: add the job description so answers fit the role."),
  ];
}

export const PROBE_TIMEOUT_MS = 15_000;
export const SLOW_MS = 800;

const UNREACHABLE: CheckRow = {
  id: "network",
  label: "Network",
  status: "fail",
  severity: "blocker",
  detail: "Can't reach the Velto server.",
  fix: "Check your internet connection (the server may also be waking up — re-check in 30 s).",
};

export interface ProbeOptions {
  fetch?: typeof fetch;
  now?: () => number;
  timeoutMs?: number;
}

/**
 * GET of the health address, without the client's token and without the cache. No reply, a reply
 * that is not a success, or none within the time limit reads as unreachable.
 */
export async function probeHealth(url: string, o: ProbeOptions = {}): Promise<CheckRow> {
  const doFetch = o.fetch ?? fetch;
  const now = o.now ?? (() => performance.now());
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), o.timeoutMs ?? PROBE_TIMEOUT_MS);
  const started = now();
  try {
    const res = await doFetch(url, { cache: "no-store", signal: abort.signal });
    if (!res.ok) return UNREACHABLE;
  } catch {
    return UNREACHABLE;
  } finally {
    clearTimeout(timer);
  }
  const ms = Math.round(now() - started);
  const slow = ms > SLOW_MS;
  return {
    id: "network",
    label: "Network",
    status: slow ? "warn" : "ok",
    latency_ms: ms,
    detail: `${ms} ms to the Velto server${slow ? " (slow)" : ""}.`,
    ...(slow ? { fix: "Answers may arrive late. A wired connection or closing downloads helps." } : {}),
  };
}

/** The one row a failed backend check gives; it does not block a start. */
export const serverRow = (message: string | null | undefined): CheckRow => ({
  id: "server",
  label: "Velto server",
  status: "fail",
  detail: message || "Checks unavailable.",
  fix: "Re-check in a moment.",
});

export const blockersOf = (rows: readonly CheckRow[]) => rows.filter((r) => r.status === "fail" && r.severity === "blocker");

/** Equal for lists that block on the same checks. */
export const blockerKey = (rows: readonly CheckRow[]) => [...new Set(rows.map((r) => r.id))].sort().join("\n");

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function preflightSummary(rows: readonly CheckRow[], checking: boolean): string {
  if (checking) return "Checking…";
  const failures = rows.filter((r) => r.status === "fail").length;
  if (failures) return `${plural(failures, "problem")} to fix`;
  const tips = rows.filter((r) => r.status !== "ok").length;
  return tips ? `Ready · ${plural(tips, "tip")}` : "All set";
}

// "Ready check": the screen's own checks, the reachability probe and the backend's checks in one
// list under a one-line summary. The blocking rows go to the screen whenever their set changes, from
// the first render on (before the backend has answered).
//
// Offers: PreflightPanel, PreflightPanelProps.

import { useEffect, useRef, useState } from "preact/hooks";
import { ChevronDown, CircleAlert, CircleCheck, TriangleAlert } from "lucide-preact";
import { apiClient } from "../api";
import { Button } from "../kit";
import { errorText } from "../kit/format";
import { app } from "../native/native";
import { blockerKey, blockersOf, preflightSummary, probeHealth, serverRow, type CheckRow } from "./preflight";

type PreflightCall = (opts: { appVersion?: string | null; refresh?: boolean }) => Promise<{ checks: unknown[] }>;

export interface PreflightPanelProps {
  /** The API base in effect followed by "/health". */
  healthUrl: string;
  local: readonly CheckRow[];
  onStatus: (blockers: CheckRow[]) => void;
  appVersion?: () => Promise<string>;
  preflight?: PreflightCall;
  probe?: (url: string) => Promise<CheckRow>;
}

const STATUSES = new Set(["ok", "warn", "fail"]);
const text = (v: unknown) => (typeof v === "string" ? v : v === null || v === undefined ? "" : String(v));

// The backend's rows, read defensively: the list is drawn as text and only known statuses count.
function backendRows(checks: unknown): CheckRow[] {
  if (!Array.isArray(checks)) return [];
  return checks
    .filter((c): c is Record<string, unknown> => !!c && typeof c === "object")
    .map((c) => ({
      id: text(c.id),
      label: text(c.label),
      status: (STATUSES.has(c.status as string) ? c.status : "warn") as CheckRow["status"],
      severity: typeof c.severity === "string" ? c.severity : null,
      detail: text(c.detail),
      fix: typeof c.fix === "string" && c.fix ? c.fix : null,
    }));
}

const ICON = {
  ok: [CircleCheck, "OK"],
  warn: [TriangleAlert, "Warning"],
  fail: [CircleAlert, "Problem"],
} as const;

export function PreflightPanel({ healthUrl, local, onStatus, appVersion = app.getVersion, preflight, probe = probeHealth }: PreflightPanelProps) {
  const [probed, setProbed] = useState<CheckRow | null>(null);
  const [backend, setBackend] = useState<CheckRow[] | null>(null);
  const [checking, setChecking] = useState(true);
  const [open, setOpen] = useState(false);
  const generation = useRef(0);
  const calls = useRef({ appVersion, preflight: preflight ?? ((o) => apiClient.preflight(o)), probe, onStatus });
  calls.current = { appVersion, preflight: preflight ?? ((o) => apiClient.preflight(o)), probe, onStatus };

  const run = async (refresh: boolean) => {
    const gen = ++generation.current;
    const mine = () => gen === generation.current;
    setChecking(true);
    const c = calls.current;
    const version = await Promise.resolve()
      .then(() => c.appVersion())
      .then(
        (v) => (typeof v === "string" && v ? v : null),
        () => null,
      );
    if (!mine()) return;
    const probing = c.probe(healthUrl).then((row) => mine() && setProbed(row));
    const asking = c
      .preflight({ appVersion: version, refresh })
      .then(
        (reply) => backendRows(reply?.checks),
        (err: unknown) => [serverRow(errorText(err))],
      )
      .then((rows) => mine() && setBackend(rows));
    await Promise.all([probing, asking]);
    if (mine()) setChecking(false);
  };

  useEffect(() => {
    void run(false);
    return () => {
      generation.current += 1;
    };
  }, []);

  const rows = [...local, ...(probed ? [probed] : []), ...(backend ?? [])];
  const blockers = blockersOf(rows);
  const key = blockerKey(blockers);
  const latestBlockers = useRef(blockers);
  latestBlockers.current = blockers;
  useEffect(() => {
    calls.current.onStatus(latestBlockers.current);
  }, [key]);

  const summary = preflightSummary(rows, checking || probed === null || backend === null);
  const failing = rows.some((r) => r.status === "fail");
  const tone = checking ? "neutral" : failing ? "bad" : rows.every((r) => r.status === "ok") ? "good" : "neutral";
  const shown = open ? rows : rows.filter((r) => r.status === "fail");

  return (
    <section class="preflight" data-tone={tone} aria-label="Ready check">
      <div class="preflight-head">
        <button type="button" class="preflight-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          {checking ? <span class="velto-spinner preflight-spinner" aria-hidden="true" /> : null}
          <span class="preflight-title">Ready check</span>
          <span class="preflight-summary" role="status">
            {summary}
          </span>
          <ChevronDown class="preflight-chevron" size={16} aria-hidden="true" />
        </button>
        <Button variant="ghost" size="sm" disabled={checking} onClick={() => void run(true)}>
          {checking ? "Checking…" : "Re-check"}
        </Button>
      </div>
      {shown.length > 0 && (
        <ul class="preflight-rows">
          {shown.map((r, i) => {
            const [Icon, name] = ICON[r.status];
            return (
              <li key={`${r.id}-${i}`} class="preflight-row" data-id={r.id} data-status={r.status}>
                <Icon class="preflight-icon" size={16} role="img" aria-label={name} />
                <div class="preflight-text">
                  <p>
                    <span class="preflight-label">{r.label}</span> — {r.detail}
                  </p>
                  {r.fix && r.status !== "ok" && <p class="preflight-fix">{r.fix}</p>}
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

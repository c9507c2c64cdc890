// The backend's reports for administrators: answer latency, answer ratings and provider costs. Each
// reads its report for the chosen period; figures the report lacks show as a dash.
import type { ComponentChildren } from "preact";
import { useId, useState } from "preact/hooks";
import { ThumbsDown, ThumbsUp } from "lucide-preact";
import type { ApiClient, Json } from "../../api";
import { SelectInput } from "../../kit/fields";
import { ErrorNotice } from "../../kit/Notice";
import { useLoad, type Load } from "../../kit/useLoad";
import { RATING_REASONS } from "../../live/answer/ratings";
import { LoadingGate } from "../../kit/skeleton";
import { barPercent, cacheHealth, formatLatency, formatShare, formatUsd, isNumber, keyLabel, periodLabel } from "../format";

const obj = (v: unknown): Json => (v && typeof v === "object" && !Array.isArray(v) ? (v as Json) : {});
const list = (v: unknown): Json[] => (Array.isArray(v) ? v.filter((x): x is Json => !!x && typeof x === "object") : []);
const num = (v: unknown): number | null => (isNumber(v) ? v : null);
const count = (v: unknown): number => num(v) ?? 0;
const whole = (v: unknown): string => (isNumber(v) ? Math.round(v).toLocaleString() : "—");

function Report({
  title,
  line,
  periods,
  days,
  onDays,
  report,
  children,
}: {
  title: string;
  line: ComponentChildren;
  periods: readonly number[];
  days: number;
  onDays: (days: number) => void;
  report: Load<Json>;
  children: (data: Json) => ComponentChildren;
}) {
  const id = useId();
  return (
    <>
      <div class="settings-report-head">
        <div class="settings-report-title">
          <h3 class="velto-section-title">{title}</h3>
          <p class="velto-section-line">{line}</p>
        </div>
        <SelectInput
          id={`${id}-period`}
          aria-label={`${title}: period`}
          class="settings-period"
          value={String(days)}
          onChange={(e) => onDays(Number(e.currentTarget.value))}
        >
          {periods.map((d) => (
            <option key={d} value={String(d)}>
              {periodLabel(d)}
            </option>
          ))}
        </SelectInput>
      </div>
      {report.error && !report.data ? (
        <ErrorNotice title={`Couldn't load ${title.toLowerCase()}`} onRetry={report.reload} retrying={report.loading}>
          {report.error}
        </ErrorNotice>
      ) : (
        <LoadingGate loading={!report.data} variant="line" count={3} label={`Loading ${title.toLowerCase()}`}>
          {report.data && children(report.data)}
        </LoadingGate>
      )}
    </>
  );
}

function Empty({ children }: { children: ComponentChildren }) {
  return <p class="settings-report-empty">{children}</p>;
}

function Tile({ label, value, hint }: { label: string; value: string; hint?: ComponentChildren }) {
  return (
    <div class="settings-tile">
      <p class="settings-tile-label">{label}</p>
      <p class="settings-tile-value">{value}</p>
      {hint && <p class="settings-tile-hint">{hint}</p>}
    </div>
  );
}

function Table({ caption, head, rows }: { caption: string; head: ComponentChildren[]; rows: ComponentChildren[][] }) {
  return (
    <div class="settings-table-wrap">
      <table class="settings-table">
        <caption>{caption}</caption>
        <thead>
          <tr>
            {head.map((h, i) => (
              <th key={i} scope="col">
                {h}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((cells, i) => (
            <tr key={i}>
              {cells.map((c, j) => (j === 0 ? <th scope="row">{c}</th> : <td>{c}</td>))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

// ---- Latency ----

export const LATENCY_LEGS: ReadonlyArray<readonly [key: string, label: string, note: string]> = [
  ["first_token_after_speech", "Speech end → first AI word", "What you feel in an interview"],
  ["question_after_speech", "Speech end → question detected", "Includes the Wait before answering setting"],
  ["first_token_after_question", "Question → first AI word", "Retrieval + AI model"],
  ["stt_final", "Speech end → final transcript", "Transcription"],
  ["stt_first_partial", "Speech start → first words shown", "Transcription"],
];

const ms = (v: unknown) => (isNumber(v) ? formatLatency(v) : "—");

export function LatencyDashboard({ api }: { api: ApiClient }) {
  const [days, setDays] = useState(7);
  const report = useLoad(() => api.getLatency(days), [days]);
  const sessions = num(report.data?.sessions);
  return (
    <Report
      title="Latency"
      line={<>Measured from the interviewer's actual speech{sessions !== null && ` · ${sessions} sessions`}.</>}
      periods={[1, 7, 30]}
      days={days}
      onDays={setDays}
      report={report}
    >
      {(data) => {
        const metrics = obj(data.metrics);
        const legs = LATENCY_LEGS.filter(([key]) => {
          const m = obj(metrics[key]);
          return isNumber(m.p50) && m.n !== 0;
        });
        if (legs.length === 0) return <Empty>No live sessions with timing data in this period yet.</Empty>;
        return (
          <Table
            caption="Latency by leg"
            head={["Leg", "Typical (p50)", "Slow (p95)", "Samples"]}
            rows={legs.map(([key, label, note]) => {
              const m = obj(metrics[key]);
              return [
                <>
                  <span class="settings-table-main">{label}</span>
                  <span class="settings-table-note">{note}</span>
                </>,
                ms(m.p50),
                ms(m.p95),
                whole(m.n),
              ];
            })}
          />
        );
      }}
    </Report>
  );
}

// ---- Answer ratings ----

// Drawn rather than typed: a desktop without a colour emoji font would show empty boxes.
function Thumb({ down = false }: { down?: boolean }) {
  const Icon = down ? ThumbsDown : ThumbsUp;
  return (
    <span class="settings-thumb" role="img" aria-label={down ? "thumbs down" : "thumbs up"}>
      <Icon size={13} aria-hidden="true" />
    </span>
  );
}

function ratingRows(groups: unknown): ComponentChildren[][] {
  return Object.entries(obj(groups)).map(([key, v]) => {
    const g = obj(v);
    const up = count(g.up);
    const down = count(g.down);
    return [keyLabel(key), String(up), String(down), formatShare(up + down > 0 ? up / (up + down) : null)];
  });
}

export function FeedbackDashboard({ api }: { api: ApiClient }) {
  const [days, setDays] = useState(30);
  const report = useLoad(() => api.getFeedbackReport(days), [days]);
  const rated = report.data ? count(report.data.up) + count(report.data.down) : null;
  return (
    <Report
      title="Answer ratings"
      line={
        <>
          <Thumb />/<Thumb down /> from users on live answers{rated !== null && ` · ${rated} rated`}.
        </>
      }
      periods={[7, 30, 90]}
      days={days}
      onDays={setDays}
      report={report}
    >
      {(data) => {
        const up = count(data.up);
        const down = count(data.down);
        if (up + down === 0) return <Empty>No rated answers in this period yet.</Empty>;
        const reasons = obj(data.reasons);
        const present = RATING_REASONS.filter((r) => count(reasons[r.key]) > 0);
        const largest = Math.max(0, ...present.map((r) => count(reasons[r.key])));
        const byType = ratingRows(data.by_type);
        const byModel = ratingRows(data.by_model);
        return (
          <div class="settings-report-body">
            <div class="settings-tiles">
              <Tile
                label="Satisfied"
                value={formatShare(data.satisfaction)}
                hint={
                  <>
                    {up} <Thumb /> · {down} <Thumb down />
                  </>
                }
              />
              <Tile label="Answers rated" value={formatShare(data.rated_share)} hint="of completed answers" />
            </div>
            {present.length > 0 && (
              <div class="settings-bars">
                <p class="settings-bars-title">
                  Why <Thumb down />
                </p>
                {present.map((r) => (
                  <div key={r.key} class="settings-bar-row">
                    <span class="settings-bar-label">{r.label}</span>
                    <span class="settings-bar-track">
                      <span class="settings-bar-fill" style={{ width: `${barPercent(count(reasons[r.key]), largest)}%` }} />
                    </span>
                    <span class="settings-bar-count">{count(reasons[r.key])}</span>
                  </div>
                ))}
              </div>
            )}
            {byType.length > 0 && <Table caption="Question type" head={["Question type", <Thumb />, <Thumb down />, "Satisfied"]} rows={byType} />}
            {byModel.length > 0 && <Table caption="Model" head={["Model", <Thumb />, <Thumb down />, "Satisfied"]} rows={byModel} />}
          </div>
        );
      }}
    </Report>
  );
}

// ---- Costs ----

// The main provider and the stand-in answer without a "(backup)" mark; any other provider is a fallback.
const PRIMARY_PROVIDERS = new Set(["deepseek", "mock"]);

function CacheGauge({ hits, saved }: { hits: number | null; saved: number | null }) {
  const ring = (r: number, share: number | null, cls: string) => {
    const c = 2 * Math.PI * r;
    return (
      <>
        <circle class="settings-gauge-track" cx="40" cy="40" r={r} />
        <circle
          class={`settings-gauge-fill ${cls}`}
          cx="40"
          cy="40"
          r={r}
          stroke-dasharray={`${c * Math.min(1, Math.max(0, share ?? 0))} ${c}`}
          transform="rotate(-90 40 40)"
        />
      </>
    );
  };
  return (
    <div class="settings-gauge">
      <svg viewBox="0 0 80 80" width="80" height="80" aria-hidden="true">
        {ring(34, hits, "is-hits")}
        {ring(24, saved, "is-saved")}
      </svg>
      <ul class="settings-gauge-legend">
        <li>
          <span class="settings-gauge-dot is-hits" aria-hidden="true" />
          Prompt cache hits <strong>{formatShare(hits)}</strong>
        </li>
        <li>
          <span class="settings-gauge-dot is-saved" aria-hidden="true" />
          Saved by the cache <strong>{formatShare(saved)}</strong>
        </li>
      </ul>
    </div>
  );
}

const perUnit = (total: number | null, units: number | null) => (total !== null && units !== null && units > 0 ? total / units : null);

export function CostDashboard({ api }: { api: ApiClient }) {
  const [days, setDays] = useState(30);
  const report = useLoad(() => api.getCosts(days), [days]);
  return (
    <Report
      title="Costs"
      line="Estimated provider spend. No content is read."
      periods={[7, 30, 90]}
      days={days}
      onDays={setDays}
      report={report}
    >
      {(data) => {
        if (data.has_data !== true) return <Empty>No usage in this period yet.</Empty>;
        const totals = obj(data.totals);
        const notes = obj(data.notes);
        const images = obj(data.images);
        const live = obj(data.live);
        const total = num(totals.cost_usd);
        const spend = num(totals.llm_usd);
        const savings = num(totals.savings_usd);
        const savedShare = savings !== null && spend !== null && savings + spend > 0 ? savings / (savings + spend) : null;
        const imageRequests = count(images.requests);
        const models = list(data.llm);
        const unpriced = count(totals.unpriced_calls) || models.reduce((n, m) => n + count(m.unpriced_calls), 0);
        const users = list(data.per_user).slice(0, 5);
        const hoursText = isNumber(live.hours) ? `${live.hours.toFixed(1)} live hours` : undefined;
        return (
          <div class="settings-report-body">
            <div class="settings-tiles">
              <Tile label="Total" value={formatUsd(total)} />
              <Tile label="AI (LLM)" value={formatUsd(spend)} hint="DeepSeek + backup, from token counts" />
              <Tile label="Transcription" value={formatUsd(totals.stt_usd)} hint={typeof notes.stt === "string" ? notes.stt : undefined} />
              <Tile label="Screenshots (vision)" value={formatUsd(totals.vision_usd)} />
              {imageRequests > 0 && (
                <Tile
                  label="AI headshots"
                  value={formatUsd(totals.image_usd)}
                  hint={[
                    `${count(images.portraits)} portraits`,
                    list(images.models)
                      .map((m) => `${String(m.provider ?? "")} · ${String(m.model ?? "")}`)
                      .join(", "),
                    typeof notes.images === "string" ? notes.images : "",
                  ]
                    .filter(Boolean)
                    .join(" · ")}
                />
              )}
              <Tile label="Per live hour" value={formatUsd(perUnit(total, num(live.hours)))} hint={hoursText} />
              <Tile
                label="Per session"
                value={formatUsd(perUnit(total, num(live.sessions)))}
                hint={isNumber(live.sessions) ? `${live.sessions} sessions` : undefined}
              />
              <Tile
                label="Cache hit ratio"
                value={formatShare(totals.cache_hit_ratio)}
                hint="Share of prompt tokens served from DeepSeek's cache (billed cheaper)"
              />
              <Tile label="Tokens / answer" value={`${whole(totals.tokens_in_per_answer)} in · ${whole(totals.tokens_out_per_answer)} out`} />
            </div>
            <CacheGauge hits={num(totals.cache_hit_ratio)} saved={savedShare} />
            {unpriced > 0 && (
              <p class="settings-warning" role="note">
                {unpriced} {unpriced === 1 ? "call" : "calls"} used a model without a configured price, so these totals are too
                low.
              </p>
            )}
            {models.length > 0 && (
              <Table
                caption="Cost by model"
                head={["Model", "Calls", "Tokens in / out", "Cache", "Cost"]}
                rows={models.map((m) => {
                  const provider = String(m.provider ?? "");
                  const tokensIn = count(m.tokens_in);
                  const share = tokensIn > 0 ? count(m.cached_tokens) / tokensIn : null;
                  const health = cacheHealth(share);
                  const off = count(m.unpriced_calls);
                  return [
                    `${provider} · ${String(m.model ?? "")}${PRIMARY_PROVIDERS.has(provider) ? "" : " (backup)"}`,
                    whole(m.calls),
                    `${whole(m.tokens_in)} / ${whole(m.tokens_out)}`,
                    share === null ? health : `${formatShare(share)} ${health}`,
                    `${formatUsd(m.cost_usd)}${off > 0 ? ` +${off} unpriced` : ""}`,
                  ];
                })}
              />
            )}
            {users.length > 0 && (
              <Table
                caption="Top users"
                head={["User", "Plan", "Cost"]}
                rows={users.map((u) => [String(u.email ?? u.user_id ?? "—"), String(u.plan ?? "—"), formatUsd(u.cost_usd)])}
              />
            )}
          </div>
        );
      }}
    </Report>
  );
}

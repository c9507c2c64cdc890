// The audio test's measurements as pure functions over a monotonic clock: per-source statistics fed
// frame by frame, the channel summary with its verdict and advice, the event log, the name mask and
// the diagnostics report the user may copy.
//
// Offers: TEST_LIMIT_MS, SUMMARY_EVERY_MS, LOG_MAX, SourceStats, emptyStats, addFrame, ChannelSummary,
// summarize, verdict, Verdict, TestSource, LogEntry, logEntry, appendLog, maskNames, DiagnosticsInput,
// diagnosticsReport.

export const TEST_LIMIT_MS = 30_000;
export const SUMMARY_EVERY_MS = 500;
export const LOG_MAX = 50;

const GAP_MS = 250;
const SILENT_BELOW = 0.002;
const LOUD_ABOVE = 0.5;

export interface SourceStats {
  frames: number;
  firstAt: number | null;
  lastAt: number | null;
  gaps: number;
  longestGapMs: number;
  silent: number;
  loud: number;
  peakRms: number;
  sumRms: number;
}

export const emptyStats = (): SourceStats => ({
  frames: 0,
  firstAt: null,
  lastAt: null,
  gaps: 0,
  longestGapMs: 0,
  silent: 0,
  loud: 0,
  peakRms: 0,
  sumRms: 0,
});

/** The statistics after one more frame of level `rms` arriving at `now`. */
export function addFrame(s: SourceStats, rms: number, now: number): SourceStats {
  const level = Number.isFinite(rms) && rms > 0 ? rms : 0;
  let { gaps, longestGapMs } = s;
  if (s.lastAt !== null) {
    const gap = Math.round(now - s.lastAt);
    if (gap >= GAP_MS) gaps += 1;
    longestGapMs = Math.max(longestGapMs, gap);
  }
  return {
    frames: s.frames + 1,
    firstAt: s.firstAt ?? now,
    lastAt: now,
    gaps,
    longestGapMs,
    silent: s.silent + (level < SILENT_BELOW ? 1 : 0),
    loud: s.loud + (level > LOUD_ABOVE ? 1 : 0),
    peakRms: Math.max(s.peakRms, level),
    sumRms: s.sumRms + level,
  };
}

export type TestSource = "mic" | "system";
export type Verdict = "waiting" | "no_audio" | "dropouts" | "silent" | "too_loud" | "ok";

export interface ChannelSummary {
  seconds: number;
  frames: number;
  delivery: number | null;
  dropouts: number;
  longestGapMs: number;
  silentShare: number | null;
  loudShare: number | null;
  peakDbfs: number | null;
  averageDbfs: number | null;
  verdict: Verdict;
  advice: string;
}

const round2 = (v: number) => Math.round(v * 100) / 100;
const dbfs = (rms: number) => (rms > 0 ? Math.round(20 * Math.log10(rms)) + 0 : null);

export interface VerdictInput {
  elapsedMs: number;
  /** How long ago the last frame arrived; null without frames. */
  lastFrameAgeMs: number | null;
  frames: number;
  dropouts: number;
  delivery: number | null;
  silentShare: number | null;
  loudShare: number | null;
}

/** The first rule that applies, on the rounded figures the user sees. */
export function verdict(v: VerdictInput): Verdict {
  if (v.elapsedMs < 2000) return "waiting";
  if (v.frames === 0) return "no_audio";
  if ((v.lastFrameAgeMs ?? 0) >= 1000 || v.dropouts >= 3 || (v.delivery !== null && v.delivery < 0.8)) return "dropouts";
  if (v.silentShare !== null && v.silentShare > 0.95) return "silent";
  if (v.loudShare !== null && v.loudShare > 0.2) return "too_loud";
  return "ok";
}

export function advice(result: Verdict, source: TestSource): string {
  const mic = source === "mic";
  const who = mic ? "your microphone" : "the interviewer's audio";
  switch (result) {
    case "waiting":
      return "Measuring…";
    case "no_audio":
      return `No audio is arriving from ${who}. Check that the device is plugged in and not used exclusively by another app.`;
    case "dropouts":
      return `Audio from ${who} is dropping out. Close other apps using the device, or pick another one.`;
    case "silent":
      return mic
        ? "Your microphone is silent. Check it isn't muted (in your system's sound settings or on the headset) and speak while testing."
        : "Nothing is playing. Play something in the meeting app (or the source you chose) while testing.";
    case "too_loud":
      return `${mic ? "Your microphone" : "The interviewer's audio"} is very loud and may distort. Lower its input or output volume.`;
    case "ok":
      return mic ? "Your microphone sounds good." : "The interviewer's audio is coming through.";
  }
}

/** The channel summary of `s` for a test that began at `start`, as of `now`. */
export function summarize(s: SourceStats, start: number, now: number, source: TestSource): ChannelSummary {
  const elapsed = Math.max(0, now - start);
  const expected = Math.floor(elapsed / 50);
  const delivery = expected > 0 ? Math.min(1, round2(s.frames / expected)) : null;
  const silentShare = s.frames ? round2(s.silent / s.frames) : null;
  const loudShare = s.frames ? round2(s.loud / s.frames) : null;
  const figures = {
    seconds: Math.round(elapsed / 100) / 10,
    frames: s.frames,
    delivery,
    dropouts: s.gaps,
    longestGapMs: s.longestGapMs,
    silentShare,
    loudShare,
    peakDbfs: s.frames ? dbfs(s.peakRms) : null,
    averageDbfs: s.frames ? dbfs(s.sumRms / s.frames) : null,
  };
  const result = verdict({
    elapsedMs: elapsed,
    lastFrameAgeMs: s.lastAt === null ? null : now - s.lastAt,
    frames: s.frames,
    dropouts: s.gaps,
    delivery,
    silentShare,
    loudShare,
  });
  return { ...figures, verdict: result, advice: advice(result, source) };
}

// ---- Event log ----

export interface LogEntry {
  t: number;
  channel: TestSource;
  kind: "status" | "error";
  detail: string;
}

export const logEntry = (start: number, now: number, channel: number, kind: LogEntry["kind"], detail: string): LogEntry => ({
  t: Math.round(Math.max(0, now - start) / 100) / 10,
  channel: channel === 0 ? "mic" : "system",
  kind,
  detail,
});

/** The log with `entry` added, unless 50 are logged already (`always` adds it regardless). */
export function appendLog(log: readonly LogEntry[], entry: LogEntry, always = false): LogEntry[] {
  return log.length < LOG_MAX || always ? [...log, entry] : [...log];
}

// ---- The report ----

// A possessive ending a maximal run of letters, digits, ".", "_" or "-": most device names that carry a
// person's name do so as "Anna's AirPods".
const POSSESSIVE = /(?<![\p{L}\p{N}._-])[\p{L}\p{N}._-]+['’]s(?![\p{L}\p{N}_])/gu;

export const maskNames = (text: string) => text.replace(POSSESSIVE, "[name]'s");

export interface DiagnosticsInput {
  generatedAt: Date;
  appVersion: string | null;
  userAgent: string;
  micLabel: string;
  listenTo: string;
  devices: ReadonlyArray<{ name: string; isDefault: boolean }>;
  outputs: ReadonlyArray<{ name: string; isDefault: boolean }>;
  mic: ChannelSummary | null;
  system: ChannelSummary | null;
  events: readonly LogEntry[];
}

const deviceList = (list: DiagnosticsInput["devices"]) => list.map((d) => ({ name: maskNames(d.name), default: d.isDefault }));

/** The report as two-space JSON, keys in a fixed order; names and details masked. */
export function diagnosticsReport(d: DiagnosticsInput): string {
  const report = {
    report: "velto-audio-diagnostics",
    generated_at: d.generatedAt.toISOString(),
    contains: "measurements and device settings only: no audio, transcripts, account details or keys",
    app_version: d.appVersion,
    platform: d.userAgent,
    selection: { mic: maskNames(d.micLabel), listen_to: maskNames(d.listenTo) },
    devices: { mics: deviceList(d.devices), outputs: deviceList(d.outputs) },
    channels: { mic: d.mic, system: d.system },
    events: d.events.map((e) => ({ t: e.t, channel: e.channel, kind: e.kind, detail: maskNames(e.detail) })),
  };
  return JSON.stringify(report, null, 2);
}

// "Test your audio": captures the chosen sources for up to 30 seconds under a capture id of its own,
// shows a level meter and a verdict per source, and copies a diagnostics report on request. Nothing is
// sent anywhere. Leaving the screen stops the test; a session started meanwhile takes a new id.
//
// Offers: AudioTestPanel, AudioTestProps, AudioTestCommands, listenToLabel.

import { useEffect, useRef, useState } from "preact/hooks";
import { Button, Tooltip } from "../kit";
import { frameLevel } from "../session/health";
import {
  audioErrorText,
  captureStatusText,
  nextCaptureId,
  startCapture,
  stopCapture,
  type AudioDevice,
  type AudioEvent,
  type CaptureStartResult,
  type StartCaptureOptions,
} from "../native/bridge";
import { app, clipboard } from "../native/native";
import {
  addFrame,
  appendLog,
  diagnosticsReport,
  emptyStats,
  logEntry,
  summarize,
  SUMMARY_EVERY_MS,
  TEST_LIMIT_MS,
  type ChannelSummary,
  type LogEntry,
  type SourceStats,
  type TestSource,
} from "./audioTest";
import { cleanLaunch, type LaunchOptions } from "../session/launch";

export interface AudioTestCommands {
  startCapture: (options: StartCaptureOptions) => Promise<CaptureStartResult>;
  stopCapture: (captureId?: number | null) => Promise<unknown>;
  nextCaptureId: () => number;
  appVersion: () => Promise<string>;
  copy: (text: string) => Promise<unknown>;
}

export interface AudioTestProps {
  launch: LaunchOptions;
  /** The microphone's name ("default" when unknown). */
  micLabel: string;
  /** "app: <exe name>" or "output: <name>". */
  listenTo: string;
  /** What the other side is heard from, in words. */
  interviewerName: string;
  devices: readonly AudioDevice[];
  outputs: readonly AudioDevice[];
  now?: () => number;
  commands?: Partial<AudioTestCommands>;
}

/** The report's "listen to": the chosen application's executable name, else the output's name. */
export function listenToLabel(app: { exe?: string | null } | null, appChosen: boolean, outputName: string | null): string {
  if (appChosen) {
    const exe = app?.exe ?? "";
    const last = exe.slice(Math.max(exe.lastIndexOf("/"), exe.lastIndexOf("\\")) + 1);
    return `app: ${last || "unknown"}`;
  }
  return `output: ${outputName || "default"}`;
}

type Phase = "idle" | "capturing" | "running";
type Summaries = Record<TestSource, ChannelSummary | null>;

const TONE: Record<string, string> = {
  waiting: "waiting",
  ok: "ok",
  silent: "warn",
  too_loud: "warn",
  dropouts: "bad",
  no_audio: "bad",
};

const pct = (v: number | null) => (v === null ? "—" : `${Math.round(v * 100)}%`);

function statsTip(s: ChannelSummary): string {
  const base = `received ${pct(s.delivery)} · dropouts ${s.dropouts} · silent ${pct(s.silentShare)}`;
  return s.averageDbfs === null ? base : `${base} · avg ${s.averageDbfs} dBFS, peak ${s.peakDbfs ?? "—"} dBFS`;
}

export function AudioTestPanel(props: AudioTestProps) {
  const commands: AudioTestCommands = {
    startCapture,
    stopCapture,
    nextCaptureId,
    appVersion: app.getVersion,
    copy: (text) => clipboard.writeText(text),
    ...props.commands,
  };
  const latest = useRef({ props, commands });
  latest.current = { props, commands };
  const clock = () => (latest.current.props.now ?? (() => performance.now()))();

  const [phase, setPhase] = useState<Phase>("idle");
  const [summaries, setSummaries] = useState<Summaries | null>(null);
  const [meters, setMeters] = useState<Record<TestSource, number>>({ mic: 0, system: 0 });
  const [message, setMessage] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);

  const testId = useRef(0);
  const capturing = useRef(false);
  const startAt = useRef(0);
  const tested = useRef<{ system: boolean }>({ system: false });
  const stats = useRef<Record<TestSource, SourceStats>>({ mic: emptyStats(), system: emptyStats() });
  const log = useRef<LogEntry[]>([]);
  const timer = useRef<ReturnType<typeof setInterval>>();

  const refresh = () => {
    const now = clock();
    setSummaries({
      mic: summarize(stats.current.mic, startAt.current, now, "mic"),
      system: tested.current.system ? summarize(stats.current.system, startAt.current, now, "system") : null,
    });
    return now;
  };

  const stop = () => {
    clearInterval(timer.current);
    if (!capturing.current) return;
    refresh();
    capturing.current = false;
    setPhase("idle");
    setMeters({ mic: 0, system: 0 });
    const id = testId.current;
    testId.current = 0;
    try {
      void latest.current.commands.stopCapture(id).catch(() => {});
    } catch {
      // a failed stop is ignored
    }
  };

  const addLog = (entry: LogEntry, always = false) => {
    log.current = appendLog(log.current, entry, always);
  };

  const onEvent = (id: number, event: AudioEvent) => {
    if (!capturing.current || testId.current !== id) return;
    const now = clock();
    const source: TestSource = event.channel === 0 ? "mic" : "system";
    if (event.kind === "frame") {
      const rms = typeof event.rms === "number" ? event.rms : 0;
      stats.current[source] = addFrame(stats.current[source], rms, now);
      const level = Math.round(frameLevel(rms) * 100);
      setMeters((m) => (m[source] === level ? m : { ...m, [source]: level }));
    } else if (event.kind === "status") {
      addLog(logEntry(startAt.current, now, event.channel, "status", `${event.state}: ${event.device ?? ""}`));
      const text = captureStatusText(event);
      if (text) setMessage(text);
    } else if (event.kind === "error") {
      addLog(logEntry(startAt.current, now, event.channel, "error", String(event.message)));
      setMessage(audioErrorText(event.message, "press Test audio again", event.channel === 1 ? "meeting" : "microphone"));
    }
  };

  const start = () => {
    const { props: p, commands: c } = latest.current;
    setMessage(null);
    setCopied(false);
    setSummaries(null);
    stats.current = { mic: emptyStats(), system: emptyStats() };
    log.current = [];
    const id = c.nextCaptureId();
    testId.current = id;
    capturing.current = true;
    tested.current = { system: p.launch.systemAudio };
    startAt.current = clock();
    setPhase("capturing");
    let answer: Promise<CaptureStartResult>;
    try {
      answer = c.startCapture({ captureId: id, ...cleanLaunch(p.launch), onEvent: (event) => onEvent(id, event) });
    } catch (err) {
      answer = Promise.reject(err);
    }
    answer.then(
      (result) => {
        if (testId.current !== id) return;
        const now = clock();
        if (result?.micError) {
          addLog(logEntry(startAt.current, now, 0, "error", result.micError));
          setMessage(audioErrorText(result.micError, "press Test audio again", "microphone"));
        }
        if (tested.current.system && result?.systemError) {
          addLog(logEntry(startAt.current, now, 1, "error", result.systemError));
          setMessage(audioErrorText(result.systemError, "press Test audio again", "meeting"));
        }
        setPhase("running");
        clearInterval(timer.current);
        timer.current = setInterval(() => {
          if (testId.current !== id) return;
          const at = refresh();
          if (at - startAt.current >= TEST_LIMIT_MS) stop();
        }, SUMMARY_EVERY_MS);
      },
      (err: unknown) => {
        if (testId.current !== id) return;
        capturing.current = false;
        testId.current = 0;
        setPhase("idle");
        addLog({ t: 0, channel: "mic", kind: "error", detail: String(err) }, true);
        setMessage(audioErrorText(err, "press Test audio again"));
      },
    );
  };

  useEffect(() => stop, []);

  const copy = async () => {
    const { props: p, commands: c } = latest.current;
    if (!summaries) return;
    const version = await c.appVersion().then(
      (v) => (typeof v === "string" ? v : null),
      () => null,
    );
    const text = diagnosticsReport({
      generatedAt: new Date(),
      appVersion: version,
      userAgent: navigator.userAgent,
      micLabel: p.micLabel,
      listenTo: p.listenTo,
      devices: p.devices,
      outputs: p.outputs,
      mic: summaries.mic,
      system: summaries.system,
      events: log.current,
    });
    try {
      await c.copy(text);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  const busy = phase !== "idle";
  // A test shows the sources it measured; before any, the ones a test would measure.
  const showsSystem = busy || summaries ? tested.current.system : props.launch.systemAudio;
  const tiles: Array<{ source: TestSource; label: string; name: string }> = [
    { source: "mic", label: "You", name: props.micLabel },
    ...(showsSystem ? [{ source: "system" as const, label: "Interviewer", name: props.interviewerName }] : []),
  ];

  return (
    <section class="audio-test" aria-labelledby="audio-test-title">
      <div class="audio-test-head">
        <div>
          <h3 id="audio-test-title">Test your audio</h3>
          <p class="audio-test-line">
            Speak, and play something in your meeting app. Listens for up to 30 seconds; nothing is sent anywhere.
          </p>
        </div>
        <div class="audio-test-actions">
          {summaries && !busy && (
            <Button
              variant="ghost"
              size="sm"
              tip="Copies a report with measurements and device settings only: no audio, transcript or account details"
              onClick={() => void copy()}
            >
              {copied ? "Copied" : "Copy diagnostics"}
            </Button>
          )}
          <Button variant="secondary" size="sm" aria-pressed={busy} onClick={() => (busy ? stop() : start())}>
            {busy ? "Stop test" : "Test audio"}
          </Button>
        </div>
      </div>
      <div class="audio-test-tiles">
        {tiles.map(({ source, label, name }) => {
          const s = summaries?.[source] ?? null;
          return (
            <div key={source} class="audio-test-tile" data-source={source}>
              <div class="audio-test-tile-head">
                <span class="audio-test-who">{label}</span>
                <span class="audio-test-name" title={name}>
                  {name}
                </span>
              </div>
              <div
                class="audio-test-meter"
                role="meter"
                aria-label={`${label} level`}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={meters[source]}
              >
                <span style={{ width: `${meters[source]}%` }} />
              </div>
              {s && (
                <p class="audio-test-advice" data-tone={TONE[s.verdict]} data-verdict={s.verdict}>
                  {s.advice}
                </p>
              )}
              {s && s.verdict !== "waiting" && (
                <Tooltip content={statsTip(s)}>
                  <span class="audio-test-seconds" tabIndex={0}>
                    Tested for {s.seconds}s
                  </span>
                </Tooltip>
              )}
            </div>
          );
        })}
      </div>
      {message && (
        <p class="audio-test-message" role="status">
          {message}
        </p>
      )}
    </section>
  );
}

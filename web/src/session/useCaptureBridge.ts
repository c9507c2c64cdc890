// The live screen's capture: `useCaptureBridge(launch, socket, live, speakingRef)` starts the native
// capture on mount, restarts it when the launch options (by value) or the socket change, stops it on
// unmount and when the session ends, forwards frames to the socket, and evaluates the two health pills
// every 250 ms. The screen places AudioHealthPills, AudioConnectionPanel and `messages` (the recovery
// row, with "Retry audio" calling `start`).
//
// The levels the pills show change with every refresh while anyone speaks; they reach the pills through
// `healthFeed`, so that a level change redraws the pills alone. The hook's own state (and so the screen
// that calls it) changes only when a pill's state or advice does.
//
// Offers: useCaptureBridge, CaptureBridgeState, CaptureBridgeHookOptions, HealthFeed.

import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { launchKey, type LaunchOptions } from "./launch";
import { CaptureBridge, type AudioSink, type CaptureCommands, type CaptureView } from "./captureBridge";
import {
  AudioHealthTracker,
  captureHealth,
  captureMessages,
  evaluateHealth,
  HEALTH_TIMING,
  samePillHealth,
  type CaptureHealth,
  type CaptureSource,
  type PillHealth,
  type SourceState,
} from "./health";
import type { LiveState } from "./state";

export interface CaptureBridgeHookOptions {
  /** A monotonic clock in ms (tests pass their own). */
  now?: () => number;
  commands?: Partial<CaptureCommands>;
}

export interface CaptureBridgeState {
  mic: SourceState;
  system: SourceState;
  /** The meeting audio for the panel: "not_selected" when the session does not capture it. */
  meeting: SourceState | "not_selected";
  /** The recovery row's texts; empty once the session ended. */
  messages: string[];
  restarting: boolean;
  captureHealth: CaptureHealth;
  /** Each pill's state and advice; its level as of the last change of those (the feed has the latest). */
  health: Record<CaptureSource, PillHealth>;
  /** The latest pill health, levels included, for the pills to subscribe to. */
  healthFeed: HealthFeed;
  /** The session state is "ended", or the user confirmed ending it. */
  ended: boolean;
  /** The rms of the latest microphone frame (read per animation frame, never rendered state). */
  micAmplitude: () => number;
  /** Starts capture again ("Retry audio", "Restart audio devices"). */
  start: () => void;
  /** The user confirmed ending the session: stop capturing at once. */
  end: () => void;
}

const OFF: PillHealth = { state: "off", level: 0, advice: null };

/** The latest pill health of both sources, with subscribers; `get` returns one object until it changes. */
export interface HealthFeed {
  get: () => Record<CaptureSource, PillHealth>;
  subscribe: (listener: () => void) => () => void;
}

function createHealthFeed(): HealthFeed & { set: (next: Record<CaptureSource, PillHealth>) => void } {
  let value: Record<CaptureSource, PillHealth> = { mic: OFF, system: OFF };
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    set: (next) => {
      if (samePillHealth(value.mic, next.mic) && samePillHealth(value.system, next.system)) return;
      value = next;
      listeners.forEach((f) => f());
    },
  };
}

const sameShape = (a: PillHealth, b: PillHealth) => a.state === b.state && a.advice === b.advice;

export function useCaptureBridge(
  launch: LaunchOptions,
  socket: AudioSink | null,
  live: Pick<LiveState, "state" | "connection">,
  interviewerSpeakingRef: { readonly current: boolean },
  options: CaptureBridgeHookOptions = {},
): CaptureBridgeState {
  const key = launchKey(launch);
  const capturesSystem = launch.systemAudio === true;
  const [view, setView] = useState<CaptureView>(() => ({
    mic: "recovering",
    system: capturesSystem ? "recovering" : "muted",
    messages: {},
    restarting: false,
  }));
  const [health, setHealth] = useState<Record<CaptureSource, PillHealth>>({ mic: OFF, system: OFF });
  const [healthFeed] = useState(createHealthFeed);
  const [userEnded, setUserEnded] = useState(false);

  const trackers = useMemo(() => ({ mic: new AudioHealthTracker(), system: new AudioHealthTracker() }), []);
  const bridge = useRef<CaptureBridge | null>(null);
  const viewRef = useRef(view);
  const pillOn = useRef({ mic: false, system: false });
  const now = options.now ?? (() => performance.now());
  // Read by the frame path and the timers: always this render's values.
  const latest = useRef({ launch, socket, live, userEnded, now, commands: options.commands });
  latest.current = { launch, socket, live, userEnded, now, commands: options.commands };

  const ended = live.state === "ended" || userEnded;

  const evaluate = useCallback(() => {
    const { live: l, launch: lo, now: clock } = latest.current;
    const v = viewRef.current;
    const paused = l.state === "paused";
    const on = { mic: v.mic === "active", system: lo.systemAudio === true && v.system === "active" };
    const t = clock();
    const next = {
      mic: evaluateHealth(trackers.mic, "mic", { on: on.mic, paused, now: t }),
      system: evaluateHealth(trackers.system, "system", { on: on.system, paused, now: t }),
    };
    healthFeed.set(next);
    setHealth((prev) => (sameShape(prev.mic, next.mic) && sameShape(prev.system, next.system) ? prev : next));
  }, []);

  const onChange = useCallback((next: CaptureView) => {
    viewRef.current = next;
    // A pill that turns on starts measuring afresh.
    const on = { mic: next.mic === "active", system: latest.current.launch.systemAudio === true && next.system === "active" };
    for (const source of ["mic", "system"] as const) {
      if (on[source] && !pillOn.current[source]) trackers[source].reset();
    }
    pillOn.current = on;
    setView(next);
  }, []);

  useEffect(() => {
    const b = new CaptureBridge({
      launch: latest.current.launch,
      trackers,
      sink: () => latest.current.socket,
      forwarding: () => {
        const { live: l, userEnded: gone } = latest.current;
        return l.state !== "paused" && l.state !== "ended" && !gone && !interviewerSpeakingRef.current;
      },
      onChange: (v) => {
        if (bridge.current === b) onChange(v);
      },
      now: () => latest.current.now(),
      commands: latest.current.commands,
    });
    bridge.current = b;
    onChange(b.view);
    const { live: l, userEnded: gone } = latest.current;
    if (l.state !== "ended" && !gone) b.start();
    return () => {
      b.dispose();
      if (bridge.current === b) bridge.current = null;
    };
  }, [key, socket]);

  useEffect(() => {
    if (live.state === "ended") bridge.current?.stop();
  }, [live.state === "ended"]);

  useEffect(() => {
    evaluate();
    const timer = setInterval(evaluate, HEALTH_TIMING.refreshMs);
    return () => clearInterval(timer);
  }, []);
  // At once when a source or the session state changes, not only on the next tick.
  useEffect(evaluate, [view.mic, view.system, live.state, capturesSystem]);

  const start = useCallback(() => {
    const { live: l, userEnded: gone } = latest.current;
    if (l.state !== "ended" && !gone) bridge.current?.start();
  }, []);
  const end = useCallback(() => {
    latest.current.userEnded = true;
    setUserEnded(true);
    bridge.current?.stop();
  }, []);
  const micAmplitude = useCallback(() => bridge.current?.micAmplitude ?? 0, []);

  return {
    mic: view.mic,
    system: view.system,
    meeting: capturesSystem ? view.system : "not_selected",
    messages: captureMessages(view.messages, { mic: health.mic.advice, system: health.system.advice }, ended),
    restarting: view.restarting,
    captureHealth: captureHealth(live.connection, view.mic, view.system),
    health,
    healthFeed,
    ended,
    micAmplitude,
    start,
    end,
  };
}

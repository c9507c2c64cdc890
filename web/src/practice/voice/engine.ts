// The interviewer's voice: speaks each line once, with the natural voice when there is one and the
// system voice otherwise (or for what the natural voice could not say), and reports what happened.
// Everything runs on the page's thread; one playback at a time, each with its own abort signal, and a
// check that the line is still current before every change.
import { speechText } from "../../session/speechText";
import { cachedClip, voiceCacheKey } from "./cache";
import { playClip, unlockAudio, type PlayerEnv } from "./clipPlayer";
import { fetchClip, isAbort, meansGone, NaturalFailure, playNatural, type SpeakClient } from "./natural";
import type { NaturalVoice } from "./naturalVoice";
import { NATURAL_SPEED, playbackRate, SYSTEM_RATE, type Pace } from "./speed";
import { languageVoices, personaVoice, speakUtterance, SpeechFailure, synthesizer } from "./systemVoice";
import { SpeechTracker } from "./tracker";

export interface VoiceLine {
  id: string;
  text: string;
  /** The speaker's persona (panel interviews). */
  speaker?: string;
  /** Small talk: its audio is kept in the cache. */
  keep?: boolean;
}

export type VoicePhase = "idle" | "preparing" | "speaking" | "done" | "blocked" | "unavailable";
export type VoiceEvent = "started" | "finished" | "unavailable" | "blocked" | "stalled" | "fallback" | "interrupted";
export type VoiceEngineKind = "natural" | "device";

export interface VoiceOptions {
  lang: string;
  enabled: boolean;
  natural: NaturalVoice;
  pace: Pace;
  nextLineComing: boolean;
  onEvent(event: VoiceEvent, lineId: string, detail?: string): void;
}

export interface VoiceState {
  phase: VoicePhase;
  lineId: string | null;
  engine: VoiceEngineKind;
  acking: boolean;
}

export const ACKNOWLEDGEMENTS = ["Mm-hmm.", "Okay.", "Right.", "Got it.", "I see."] as const;

export interface EngineDeps {
  client: SpeakClient;
  env?: PlayerEnv;
  synth?: () => SpeechSynthesis | null;
  random?: () => number;
}

export class VoiceEngine {
  readonly tracker = new SpeechTracker();
  state: VoiceState = { phase: "idle", lineId: null, engine: "device", acking: false };
  private opts: VoiceOptions;
  private line: VoiceLine | null = null;
  /** The screen hands no line any more (the round is over). */
  private noLine = false;
  private spoken = new Set<string>();
  private personas = new Map<string, number>();
  private playback: AbortController | null = null;
  private gaveUp = false;
  private ackPlaying: Promise<void> | null = null;
  private ackAbort: AbortController | null = null;
  private lastAck: string | null = null;
  private ackWanted = 2;
  private ackFailures = 0;
  private ackFetching = false;
  private ackFetch: AbortController | null = null;
  private ackCached = new Set<string>();
  private disposed = false;
  private listeners = new Set<() => void>();
  private synth: () => SpeechSynthesis | null;
  private random: () => number;

  constructor(
    opts: VoiceOptions,
    private deps: EngineDeps,
  ) {
    this.opts = opts;
    this.synth = deps.synth ?? synthesizer;
    this.random = deps.random ?? Math.random;
  }

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private set(change: Partial<VoiceState>): void {
    const next = { ...this.state, ...change };
    if (next.phase === this.state.phase && next.lineId === this.state.lineId && next.engine === this.state.engine && next.acking === this.state.acking) return;
    const wasDone = this.state.phase !== "done" && next.phase === "done";
    this.state = next;
    for (const fn of [...this.listeners]) fn();
    if (wasDone) this.prefetchAck();
  }

  /** New options from the screen (a line that waited for the natural voice goes at the next `say`). */
  update(opts: VoiceOptions): void {
    this.opts = opts;
  }

  get supported(): boolean {
    return this.usableNatural() !== null || this.deviceVoices() !== null;
  }

  /** The system voices for the language (empty: the synthesiser lists none at all); null when it has none for it. */
  private deviceVoices(): SpeechSynthesisVoice[] | null {
    const synth = this.synth();
    if (!synth) return null;
    const all = synth.getVoices();
    if (all.length === 0) return [];
    return languageVoices(all, this.opts.lang).length > 0 ? all : null;
  }

  private usableNatural(): { voices: string[]; pace: Pace } | null {
    const n = this.opts.natural;
    if (this.gaveUp || n === null || n === "pending" || n.voices.length === 0) return null;
    return n;
  }

  /** The line to speak now (each id once). None: no further line; the one playing still plays to its end. */
  say(line: VoiceLine | null): void {
    if (this.disposed) return;
    this.noLine = line === null;
    if (!line) return;
    this.line = line;
    if (this.spoken.has(line.id)) return;
    if (!this.opts.enabled) {
      this.spoken.add(line.id);
      this.cancel();
      this.tracker.beginLine(line.id, line.text);
      this.tracker.endLine();
      this.set({ lineId: line.id, phase: "done" });
      this.opts.onEvent("started", line.id);
      this.opts.onEvent("finished", line.id);
      return;
    }
    if (this.opts.natural === "pending" && !this.gaveUp) return;
    this.spoken.add(line.id);
    this.start(line);
  }

  private personaIndex(line: VoiceLine): number | undefined {
    if (!line.speaker) return undefined;
    if (!this.personas.has(line.speaker)) this.personas.set(line.speaker, this.personas.size);
    return this.personas.get(line.speaker);
  }

  private start(line: VoiceLine): void {
    this.cancel();
    const controller = new AbortController();
    this.playback = controller;
    const signal = controller.signal;
    const current = () => !signal.aborted && this.line?.id === line.id && !this.disposed;
    this.tracker.beginLine(line.id, line.text);
    const k = this.personaIndex(line);
    const natural = this.usableNatural();
    if (!natural) {
      void this.speakDevice(line, 0, k, signal, false);
      return;
    }
    this.set({ lineId: line.id, phase: "preparing", engine: "natural" });
    let started = false;
    const speed = NATURAL_SPEED[natural.pace];
    playNatural(
      { text: line.text, voice: natural.voices[(k ?? 0) % natural.voices.length]!, speed, keep: line.keep === true },
      {
        signal,
        client: this.deps.client,
        tracker: this.tracker,
        env: this.deps.env,
        ackDone: () => this.ackPlaying ?? Promise.resolve(),
        onStarted: () => {
          if (!current()) return;
          started = true;
          this.set({ phase: "speaking" });
          this.opts.onEvent("started", line.id);
        },
        onBlocked: () => {
          if (!current()) return;
          this.set({ phase: "blocked" });
          this.opts.onEvent("blocked", line.id, "autoplay");
        },
        onStalled: (detail) => current() && this.opts.onEvent("stalled", line.id, detail),
      },
    ).then(
      () => {
        if (!current()) return;
        this.tracker.endLine();
        this.set({ phase: "done" });
        this.opts.onEvent("finished", line.id);
      },
      (e) => {
        if (!current() || isAbort(e)) return;
        const failure = e instanceof NaturalFailure ? e : new NaturalFailure({ text: line.text, offset: 0 }, e);
        if (meansGone(failure.cause)) this.gaveUp = true;
        this.opts.onEvent("fallback", line.id, failure.message);
        void this.speakDevice(line, failure.rest.offset, k, signal, started);
      },
    );
  }

  private async speakDevice(line: VoiceLine, offset: number, k: number | undefined, signal: AbortSignal, startedAlready: boolean): Promise<void> {
    const current = () => !signal.aborted && this.line?.id === line.id && !this.disposed;
    const synth = this.synth();
    const voices = this.deviceVoices();
    if (!synth || !voices) {
      this.tracker.endLine();
      this.set({ lineId: line.id, phase: "unavailable", engine: "device" });
      this.opts.onEvent("unavailable", line.id, synth ? `no voice for ${this.opts.lang}` : "no speech engine");
      return;
    }
    if (this.state.phase !== "speaking") this.set({ lineId: line.id, phase: "preparing", engine: "device" });
    else this.set({ engine: "device" });
    const spoken = speechText(line.text.slice(offset));
    const { voice, pitch } = personaVoice(voices, this.opts.lang, k);
    const rate = SYSTEM_RATE[this.usableNatural()?.pace ?? this.opts.pace];
    let started = startedAlready;
    for (;;) {
      try {
        await speakUtterance(synth, {
          text: spoken,
          lang: this.opts.lang,
          voice,
          pitch,
          rate,
          signal,
          onStart: () => {
            if (!current()) return;
            this.tracker.deviceStart(spoken, offset, rate);
            this.set({ phase: "speaking" });
            if (!started) {
              started = true;
              this.opts.onEvent("started", line.id);
            }
          },
          onBoundary: (i) => current() && this.tracker.boundary(i),
        });
        if (!current()) return;
        this.tracker.endLine();
        this.set({ phase: "done" });
        this.opts.onEvent("finished", line.id);
        return;
      } catch (e) {
        if (!current() || isAbort(e)) return;
        const failure = e instanceof SpeechFailure ? e : new SpeechFailure("unavailable", String(e));
        if (failure.kind === "blocked") {
          this.set({ phase: "blocked" });
          this.opts.onEvent("blocked", line.id, failure.message);
          await this.nextUnlock(signal);
          if (!current()) return;
          this.set({ phase: "preparing" });
          continue;
        }
        this.tracker.endLine();
        this.set({ phase: "unavailable" });
        this.opts.onEvent("unavailable", line.id, failure.message);
        return;
      }
    }
  }

  private unlockWaiters = new Set<() => void>();
  private nextUnlock(signal: AbortSignal): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        this.unlockWaiters.delete(done);
        resolve();
      };
      this.unlockWaiters.add(done);
      signal.addEventListener("abort", done, { once: true });
    });
  }

  /** From a user gesture: unlocks audio, and a blocked line goes on. */
  unlock(): void {
    unlockAudio(this.deps.env);
    for (const wake of [...this.unlockWaiters]) wake();
  }

  private cancel(): void {
    this.playback?.abort();
    this.playback = null;
    this.tracker.stop();
    const synth = this.synth();
    if (synth && this.state.engine === "device" && (this.state.phase === "speaking" || this.state.phase === "preparing")) synth.cancel();
  }

  /** Stops everything and ends the line. */
  stop(): void {
    this.cancel();
    this.stopAck();
    if (this.line) this.tracker.endLine();
    if (this.state.phase !== "idle") this.set({ phase: "done" });
  }

  /** Stops the voice when it is about to speak or speaking (the candidate talked over it). */
  interrupt(): void {
    if (this.state.phase !== "preparing" && this.state.phase !== "speaking") return;
    const id = this.state.lineId;
    this.stop();
    if (id) this.opts.onEvent("interrupted", id);
  }

  /** The current line again from the start. */
  repeat(): void {
    if (!this.line || this.noLine || !this.opts.enabled) return;
    this.start(this.line);
  }

  dispose(): void {
    this.cancel();
    this.stopAck();
    this.ackFetch?.abort();
    this.disposed = true;
    this.listeners.clear();
  }

  // ---- Acknowledgements ----

  private stopAck(): void {
    this.ackAbort?.abort();
    this.ackAbort = null;
  }

  /** Fetches one missing acknowledgement into the cache, when the voice is idle. */
  private prefetchAck(): void {
    const natural = this.usableNatural();
    if (!natural || this.ackFetching || this.ackFailures >= 3 || this.disposed) return;
    if (this.opts.nextLineComing || this.state.phase !== "done" || this.state.acking) return;
    const missing = ACKNOWLEDGEMENTS.slice(0, this.ackWanted).find((a) => !this.ackCached.has(a));
    if (!missing) return;
    const voice = natural.voices[0]!;
    const speed = NATURAL_SPEED[natural.pace];
    this.ackFetching = true;
    const controller = new AbortController();
    this.ackFetch = controller;
    fetchClip(this.deps.client, voice, speed, speechText(missing), true, controller.signal)
      .then(
        () => void this.ackCached.add(missing),
        (e) => {
          this.ackFailures += 1;
          if (meansGone(e)) {
            this.gaveUp = true;
            this.ackFailures = 3;
          }
        },
      )
      .finally(() => {
        this.ackFetching = false;
        if (this.ackFetch === controller) this.ackFetch = null;
      });
  }

  /** A short acknowledgement while the interviewer thinks. */
  ack(): void {
    if (!this.opts.enabled || this.state.acking || this.state.phase === "speaking" || this.disposed) return;
    const natural = this.usableNatural();
    const others = ACKNOWLEDGEMENTS.filter((a) => a !== this.lastAck);
    const from = Math.floor(this.random() * others.length);
    const ordered = [...others.slice(from), ...others.slice(0, from)];
    const controller = new AbortController();
    this.ackAbort = controller;
    if (natural) {
      const voice = natural.voices[0]!;
      const speed = NATURAL_SPEED[natural.pace];
      const run = (async () => {
        for (const text of ordered) {
          const clip = await cachedClip(voiceCacheKey(voice, speed, speechText(text)));
          if (!clip) continue;
          if (controller.signal.aborted) return;
          this.lastAck = text;
          this.ackWanted = Math.min(ACKNOWLEDGEMENTS.length, this.ackWanted + 1);
          this.set({ acking: true });
          await playClip({
            blob: clip.blob,
            rate: playbackRate(speed, clip.speed),
            signal: controller.signal,
            text,
            offset: 0,
            env: this.deps.env,
            onBlocked: () => controller.abort(),
            onStalled: () => {},
            onPlaying: () => {},
          }).catch(() => {});
          return;
        }
      })();
      this.ackPlaying = run.finally(() => {
        this.set({ acking: false });
        this.ackPlaying = null;
      });
      return;
    }
    const synth = this.synth();
    if (!synth || this.state.phase === "preparing") return;
    const text = ordered[0]!;
    this.lastAck = text;
    const { voice, pitch } = personaVoice(synth.getVoices(), this.opts.lang, undefined);
    this.set({ acking: true });
    this.ackPlaying = speakUtterance(synth, {
      text,
      lang: this.opts.lang,
      voice,
      pitch,
      rate: SYSTEM_RATE[this.opts.pace],
      signal: controller.signal,
      onStart: () => {},
      onBoundary: () => {},
    })
      .catch(() => {})
      .finally(() => {
        this.set({ acking: false });
        this.ackPlaying = null;
      });
  }
}

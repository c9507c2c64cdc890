// Follows the interviewer's speech for the captions and the visualiser: which word is being said (from
// a clip's time, or the system voice's estimate and word boundaries) and how loud (from the decoded
// clip, or a made-up syllable envelope).
import { speechText } from "../../session/speechText";
import { samplesBands } from "./bands";

// ---- Words and their timing ----

export function syllables(word: string): number {
  const w = word.toLowerCase();
  if (/\p{Script=Latin}/u.test(w)) {
    const groups = w.match(/[aeiouy]+/g)?.length ?? 0;
    const silentE = groups > 1 && /[^aeiouy]e$/.test(w.replace(/[^\p{L}]+$/u, ""));
    return Math.min(7, Math.max(1, groups - (silentE ? 1 : 0)));
  }
  const chars = [...w].filter((c) => !/[\s\p{P}]/u.test(c)).length;
  return Math.min(6, Math.max(1, Math.round(chars / 2.5)));
}

export function wordWeight(word: string): number {
  let w = 0.45 + syllables(word);
  if (/[.!?]["'”’)\]]*$/.test(word)) w += 2.2;
  else if (/[,;:]$/.test(word)) w += 1.1;
  return w;
}

export interface WordSpan {
  /** Characters of the line. */
  start: number;
  end: number;
}

export interface TimedWord extends WordSpan {
  /** Seconds from the start of the piece. */
  at: number;
}

export function wordsOf(text: string, offset = 0): Array<WordSpan & { word: string }> {
  return [...text.matchAll(/\S+/g)].map((m) => ({ word: m[0], start: offset + m.index!, end: offset + m.index! + m[0].length }));
}

/** The words of `text` (at `offset` in the line) spread from `from` to `to` seconds by their weight. */
export function wordTimeline(text: string, offset: number, from: number, to: number): TimedWord[] {
  const words = wordsOf(text, offset);
  const weights = words.map((w) => wordWeight(w.word));
  const total = weights.reduce((a, b) => a + b, 0) || 1;
  const span = Math.max(0.1, to - from);
  let run = 0;
  return words.map((w, i) => {
    const at = from + (span * run) / total;
    run += weights[i]!;
    return { start: w.start, end: w.end, at };
  });
}

/** The system voice's estimate of how long it takes to say `text`. */
export function estimatedSeconds(text: string, rate: number): number {
  const syl = wordsOf(text).reduce((sum, w) => sum + syllables(speechText(w.word) || w.word), 0);
  return (syl * 0.19) / Math.max(0.5, rate) + 0.4;
}

/** Where the speech sits inside a clip: the first and last 10 ms windows above RMS 0.015 (seconds). */
export function speechSpan(samples: Float32Array, rate: number): { start: number; end: number; rms: number } {
  const win = Math.max(1, Math.round(rate / 100));
  let first = -1;
  let last = -1;
  for (let w = 0; w * win < samples.length; w++) {
    let sq = 0;
    const end = Math.min(samples.length, (w + 1) * win);
    for (let i = w * win; i < end; i++) sq += samples[i]! * samples[i]!;
    if (Math.sqrt(sq / (end - w * win)) > 0.015) {
      if (first < 0) first = w;
      last = w;
    }
  }
  const [from, to] = first < 0 ? [0, samples.length] : [first * win, Math.min(samples.length, (last + 1) * win)];
  let sq = 0;
  for (let i = from; i < to; i++) sq += samples[i]! * samples[i]!;
  return { start: from / rate, end: to / rate, rms: Math.sqrt(sq / Math.max(1, to - from)) };
}

/** Quiet clips are raised, loud ones never pushed past full volume. */
export const clipVolume = (rms: number): number => Math.max(0.55, Math.min(1, 0.11 / Math.max(rms, 1e-9)));

// ---- Made-up loudness ----

export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Bump {
  start: number;
  dur: number;
  amp: number;
}

const SYLLABLE_MS = 190;

/** One raised-cosine bump per syllable; the level is the highest bump at a time. */
export class SyllableEnvelope {
  private bumps: Bump[] = [];
  private random = mulberry32(7);
  private nextWordAt = 0;
  private madeUp = 0;
  private pauseEvery = 6;

  clear(): void {
    this.bumps = [];
    this.nextWordAt = 0;
  }

  /** Bumps for a word said at `t` ms. */
  word(count: number, t: number): void {
    let at = t;
    let prev = 0;
    for (let i = 0; i < Math.min(6, count); i++) {
      at += prev * 0.92;
      const dur = SYLLABLE_MS * (0.75 + 0.5 * this.random());
      this.bumps.push({ start: at, dur, amp: (i === 0 ? 0.92 : 0.7) * (0.75 + 0.25 * this.random()) });
      prev = dur;
    }
    if (this.bumps.length > 48) this.bumps.splice(0, this.bumps.length - 48);
  }

  /** Made-up words while only an estimate runs, scheduled up to `t` ms. */
  babble(t: number): void {
    if (t - this.nextWordAt > 1000 || this.nextWordAt === 0) this.nextWordAt = t;
    while (this.nextWordAt <= t) {
      const count = 1 + Math.floor(this.random() * 3);
      this.word(count, this.nextWordAt);
      this.madeUp += 1;
      let gap = SYLLABLE_MS * 0.92 * count;
      if (this.madeUp % this.pauseEvery === 0) {
        gap += 320;
        this.pauseEvery = 6 + Math.floor(this.random() * 5);
      } else gap += 40 + this.random() * 90;
      this.nextWordAt += gap;
    }
  }

  level(t: number): number {
    let best = 0;
    for (const b of this.bumps) {
      if (t < b.start || t > b.start + b.dur) continue;
      const v = b.amp * (0.5 - 0.5 * Math.cos((2 * Math.PI * (t - b.start)) / b.dur));
      if (v > best) best = v;
    }
    return best;
  }
}

/** Bands made from a level: falling with frequency, rising over the first fifth, with a slow shimmer. */
export function syntheticBands(level: number, t: number, out: Float32Array | number[]): void {
  const n = out.length;
  for (let i = 0; i < n; i++) {
    const fall = Math.exp((-1.6 * i) / Math.max(1, n - 1));
    const rise = 0.92 + 0.08 * Math.min(1, i / Math.max(1, 0.2 * n));
    const shimmer = 0.72 + 0.28 * (0.5 + 0.5 * Math.sin(0.013 * t + 1.9 * i) * Math.sin(0.0071 * t + 0.7 * i));
    out[i] = Math.min(1, level * fall * rise * shimmer * 1.05);
  }
}

// ---- The tracker ----

export type TrackerMode = "estimate" | "decoded" | "words" | null;

export interface TrackedLine {
  id: string;
  text: string;
  /** Characters revealed. */
  upTo: number;
  done: boolean;
}

export interface ClipSource {
  el: HTMLAudioElement;
  blob: Blob;
}

const DECODE_RATE = 24_000;

type Decoder = { decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer> };

export class SpeechTracker {
  private line: TrackedLine | null = null;
  private span: WordSpan | null = null;
  private mode: TrackerMode = null;
  private timeline: TimedWord[] = [];
  private clip: { el: HTMLAudioElement; samples: Float32Array | null; generation: number } | null = null;
  private device: { started: number; spoken: string; text: string; offset: number } | null = null;
  private envelope = new SyllableEnvelope();
  private listeners = new Set<() => void>();
  private ticker: ReturnType<typeof setInterval> | null = null;
  private generation = 0;
  private decoder: Decoder | null | undefined;

  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  private notify(): void {
    for (const fn of [...this.listeners]) fn();
  }

  /** The current line's word being said. */
  word(): WordSpan | null {
    return this.span;
  }

  reveal(): TrackedLine | null {
    return this.line;
  }

  source(): TrackerMode {
    return this.mode;
  }

  beginLine(id: string, text: string): void {
    this.stop();
    this.line = { id, text, upTo: 0, done: false };
    this.span = null;
    this.notify();
  }

  endLine(): void {
    this.stop();
    if (this.line && !this.line.done) this.line = { ...this.line, upTo: this.line.text.length, done: true };
    this.span = null;
    this.notify();
  }

  /** The offline context that decodes clips, made once. */
  prepare(): void {
    if (this.decoder !== undefined) return;
    try {
      const Ctor = (globalThis as { OfflineAudioContext?: typeof OfflineAudioContext }).OfflineAudioContext;
      this.decoder = Ctor ? new Ctor(1, DECODE_RATE, DECODE_RATE) : null;
    } catch {
      this.decoder = null;
    }
  }

  /** A clip starts playing the piece `text` found at `offset` in the line. Returns the detach. */
  attach(el: HTMLAudioElement, blob: Blob, text: string, offset: number): (natural: boolean) => void {
    this.stopPlayback();
    const generation = ++this.generation;
    this.clip = { el, samples: null, generation };
    const duration = () => (Number.isFinite(el.duration) && el.duration > 0 ? el.duration : 0);
    const plan = () => {
      if (this.clip?.generation === generation && !this.clip.samples) {
        this.timeline = wordTimeline(text, offset, 0.04, Math.max(0.2, duration() - 0.12));
      }
    };
    this.mode = "estimate";
    plan();
    el.addEventListener("loadedmetadata", plan);
    this.prepare();
    const decoder = this.decoder;
    if (decoder) {
      void blob
        .arrayBuffer()
        .then((data) => decoder.decodeAudioData(data))
        .then((buffer) => {
          if (this.clip?.generation !== generation) return;
          const samples = buffer.getChannelData(0);
          const speech = speechSpan(samples, buffer.sampleRate);
          this.clip.samples = samples;
          this.timeline = wordTimeline(text, offset, speech.start, speech.end);
          this.mode = "decoded";
          el.volume = clipVolume(speech.rms);
        })
        .catch(() => {});
    }
    this.startTicker();
    return (natural) => {
      el.removeEventListener("loadedmetadata", plan);
      if (this.clip?.generation !== generation) return;
      if (natural && this.line) this.moveTo({ start: offset, end: offset + text.length });
      this.stopPlayback();
      this.notify();
    };
  }

  /** The system voice starts saying `spoken` (the speech text of the line from `offset`). */
  deviceStart(spoken: string, offset: number, rate: number): void {
    this.stopPlayback();
    if (!this.line) return;
    const text = this.line.text.slice(offset);
    this.device = { started: now(), spoken, text, offset };
    this.mode = "estimate";
    this.timeline = wordTimeline(text, offset, 0.15, estimatedSeconds(text, rate));
    this.envelope.clear();
    this.startTicker();
  }

  /** A word boundary from the synthesiser at `charIndex` of the spoken text. */
  boundary(charIndex: number): void {
    const d = this.device;
    if (!d || !this.line) return;
    this.mode = "words";
    this.timeline = [];
    const at = d.offset + Math.round((charIndex / Math.max(1, d.spoken.length)) * d.text.length);
    const word = wordsOf(d.text, d.offset).find((w) => at < w.end) ?? wordsOf(d.text, d.offset).at(-1);
    if (word) {
      this.envelope.word(syllables(word.word), now() - d.started);
      this.moveTo(word);
      this.notify();
    }
  }

  deviceEnd(): void {
    this.stopPlayback();
    this.notify();
  }

  /** Stops following whatever plays (the line keeps what was revealed). */
  stop(): void {
    this.stopPlayback();
  }

  private stopPlayback(): void {
    this.generation += 1;
    this.clip = null;
    this.device = null;
    this.mode = null;
    this.timeline = [];
    if (this.ticker !== null) clearInterval(this.ticker);
    this.ticker = null;
  }

  private moveTo(span: WordSpan): void {
    const line = this.line;
    if (!line) return;
    this.span = span;
    if (span.end > line.upTo) this.line = { ...line, upTo: Math.min(line.text.length, span.end) };
  }

  private elapsed(): number {
    if (this.clip) return this.clip.el.currentTime;
    if (this.device) return (now() - this.device.started) / 1000;
    return 0;
  }

  private startTicker(): void {
    if (this.ticker !== null) return;
    this.ticker = setInterval(() => this.tick(), 40);
  }

  private tick(): void {
    const t = this.elapsed();
    const ahead = this.clip ? 0.02 : 0;
    let current: TimedWord | null = null;
    for (const w of this.timeline) if (w.at <= t + ahead) current = w;
    if (current && (!this.span || current.start !== this.span.start)) {
      const word = this.line?.text.slice(current.start, current.end) ?? "";
      // The system voice's estimate has made-up words instead (see sample).
      if (this.clip && this.mode === "estimate") this.envelope.word(syllables(word), t * 1000);
      this.moveTo(current);
      this.notify();
    }
  }

  /**
   * The voice's loudness now (0–1), writing the band levels into `bands`; null while nothing plays
   * (or the clip is paused). `t` is the page's time in ms.
   */
  sample(bands: Float32Array | number[], t: number): number | null {
    if (this.clip) {
      const { el, samples } = this.clip;
      if (el.paused) return null;
      if (samples) return samplesBands(samples, el.currentTime * DECODE_RATE, DECODE_RATE, bands);
    } else if (!this.device) return null;
    const at = this.clip ? this.clip.el.currentTime * 1000 : now() - this.device!.started;
    if (this.mode === "estimate" && this.device) this.envelope.babble(at);
    const level = this.envelope.level(at);
    syntheticBands(level, t, bands);
    return level;
  }

  /** The loudness alone (the barge-in detector compares it with the microphone). */
  level(): number {
    const scratch = new Float32Array(8);
    return this.sample(scratch, now()) ?? 0;
  }
}

const now = () => (typeof performance !== "undefined" ? performance.now() : Date.now());

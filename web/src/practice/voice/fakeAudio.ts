// Test doubles for the voice: audio elements whose clock the test moves, a speak client that answers
// from a table, and a speech synthesiser that reports what it was asked to say.
import type { PlayerEnv } from "./clipPlayer";

export class FakeAudio extends EventTarget {
  src = "";
  paused = true;
  ended = false;
  currentTime = 0;
  duration = 2;
  volume = 1;
  playbackRate = 1;
  defaultPlaybackRate = 1;
  /** What play() does: "play" starts, "block" refuses for want of a gesture, "fail" refuses otherwise. */
  mode: "play" | "block" | "fail" = "play";
  plays = 0;

  play(): Promise<void> {
    this.plays += 1;
    if (this.mode === "block") return Promise.reject(new DOMException("gesture", "NotAllowedError"));
    if (this.mode === "fail") return Promise.reject(new DOMException("bad", "NotSupportedError"));
    this.paused = false;
    this.dispatchEvent(new Event("playing"));
    return Promise.resolve();
  }

  pause(): void {
    this.paused = true;
  }

  /** Moves the clip on; at its end it reports "ended". */
  advance(seconds: number): void {
    if (this.paused) return;
    this.currentTime = Math.min(this.duration, this.currentTime + seconds);
    if (this.currentTime >= this.duration) {
      this.ended = true;
      this.paused = true;
      this.dispatchEvent(new Event("ended"));
    }
  }
}

export function fakeEnv(now: () => number = () => Date.now()): PlayerEnv & { made: FakeAudio[] } {
  const made: FakeAudio[] = [];
  return {
    made,
    now,
    createAudio: () => {
      const a = new FakeAudio();
      made.push(a);
      return a as unknown as HTMLAudioElement;
    },
  };
}

export interface SpokenUtterance {
  text: string;
  voice: string | null;
  pitch: number;
  rate: number;
  lang: string;
  volume: number;
  u: SpeechSynthesisUtterance;
}

/** A speech synthesiser: each utterance starts at once (unless told otherwise) and ends when told. */
export class FakeSynth {
  spoken: SpokenUtterance[] = [];
  voices: Array<{ name: string; lang: string }> = [];
  speaking = false;
  pending = false;
  /** What speak() does with the next utterances. */
  mode: "start" | "silent" | "not-allowed" = "start";
  cancels = 0;

  getVoices = () => this.voices as unknown as SpeechSynthesisVoice[];

  speak = (u: SpeechSynthesisUtterance) => {
    this.spoken.push({
      text: u.text,
      voice: (u.voice as unknown as { name: string } | null)?.name ?? null,
      pitch: u.pitch,
      rate: u.rate,
      lang: u.lang,
      volume: u.volume,
      u,
    });
    if (this.mode === "not-allowed") {
      queueMicrotask(() => u.onerror?.({ error: "not-allowed" } as SpeechSynthesisErrorEvent));
      return;
    }
    this.speaking = true;
    if (this.mode === "start") queueMicrotask(() => u.onstart?.({} as SpeechSynthesisEvent));
  };

  cancel = () => {
    this.cancels += 1;
    const last = this.spoken.at(-1);
    if (this.speaking && last) {
      this.speaking = false;
      last.u.onerror?.({ error: "interrupted" } as SpeechSynthesisErrorEvent);
    }
  };

  resume = () => {};
  pause = () => {};

  /** The latest utterance ends. */
  finish(): void {
    const last = this.spoken.at(-1);
    this.speaking = false;
    last?.u.onend?.({} as SpeechSynthesisEvent);
  }

  boundary(charIndex: number): void {
    this.spoken.at(-1)?.u.onboundary?.({ name: "word", charIndex } as SpeechSynthesisEvent);
  }
}

/** A fake SpeechSynthesisUtterance for pages without one. */
export class FakeUtterance {
  voice: unknown = null;
  lang = "";
  pitch = 1;
  rate = 1;
  volume = 1;
  onstart: ((e: unknown) => void) | null = null;
  onend: ((e: unknown) => void) | null = null;
  onerror: ((e: unknown) => void) | null = null;
  onboundary: ((e: unknown) => void) | null = null;
  constructor(public text: string) {}
}

// Plays one clip of the natural voice on an audio element that a user gesture has unlocked, watching it
// for stalls; and `unlockAudio`, which a tap or key press calls.
import type { SpeechTracker } from "./tracker";

/** 20 ms of silence: a 364-byte PCM WAV (8000 Hz, mono, 16 bits). */
export function silentWav(): Uint8Array {
  const bytes = new Uint8Array(364);
  const view = new DataView(bytes.buffer);
  const text = (at: number, s: string) => [...s].forEach((c, i) => (bytes[at + i] = c.charCodeAt(0)));
  text(0, "RIFF");
  view.setUint32(4, 356, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, 8000, true);
  view.setUint32(28, 16000, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, 320, true);
  return bytes;
}

export interface PlayerEnv {
  createAudio(): HTMLAudioElement;
  now(): number;
}

export const pageEnv: PlayerEnv = {
  createAudio: () => new Audio(),
  now: () => performance.now(),
};

// ---- The shared element and unlocking ----

const shared: { el: HTMLAudioElement | null; ready: Promise<void>; busy: boolean } = { el: null, ready: Promise.resolve(), busy: false };
const unlockWaiters = new Set<() => void>();

/** Resolves at the next unlock (a tap or key press), or rejects when `signal` aborts. */
function nextUnlock(signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    const done = () => {
      unlockWaiters.delete(done);
      signal.removeEventListener("abort", abort);
      resolve();
    };
    const abort = () => {
      unlockWaiters.delete(done);
      reject(signal.reason ?? new DOMException("Aborted", "AbortError"));
    };
    if (signal.aborted) return abort();
    unlockWaiters.add(done);
    signal.addEventListener("abort", abort, { once: true });
  });
}

const synthesizer = (): SpeechSynthesis | null =>
  typeof speechSynthesis !== "undefined" && typeof SpeechSynthesisUtterance === "function" ? speechSynthesis : null;

/** Call from a user gesture: unlocks the shared audio element and the speech synthesiser. */
export function unlockAudio(env: PlayerEnv = pageEnv): void {
  if (!shared.el) shared.el = env.createAudio();
  const el = shared.el;
  if (!shared.busy) {
    // The page's policy allows media from blob: URLs, not data: ones.
    const url = URL.createObjectURL(new Blob([silentWav() as BlobPart], { type: "audio/wav" }));
    el.src = url;
    const pause = () => el.pause();
    el.addEventListener("playing", pause, { once: true });
    let played: Promise<unknown>;
    try {
      played = Promise.resolve(el.play());
    } catch (e) {
      played = Promise.reject(e);
    }
    const settled = played.then(
      () => {},
      () => {},
    );
    shared.ready = Promise.race([settled, new Promise<void>((r) => setTimeout(r, 1000))]).then(() => {
      el.removeEventListener("playing", pause);
      URL.revokeObjectURL(url);
    });
  }
  const synth = synthesizer();
  if (synth && !synth.speaking && !synth.pending) {
    try {
      const blank = new SpeechSynthesisUtterance(" ");
      blank.volume = 0;
      synth.speak(blank);
      synth.resume();
    } catch {
      // no speech
    }
  }
  for (const wake of [...unlockWaiters]) wake();
}

async function borrow(env: PlayerEnv): Promise<{ el: HTMLAudioElement; back: () => void }> {
  if (shared.el && !shared.busy) {
    shared.busy = true;
    await shared.ready;
    const el = shared.el;
    return {
      el,
      back: () => {
        if (shared.el === el) shared.busy = false;
      },
    };
  }
  return { el: env.createAudio(), back: () => {} };
}

/** Tests: start without a shared element. */
export function resetSharedAudio(): void {
  shared.el = null;
  shared.busy = false;
  shared.ready = Promise.resolve();
  unlockWaiters.clear();
}

// ---- Playing a clip ----

export const STALL_CHECK_MS = 250;
export const STALL_LIMIT_MS = 1500;

export interface ClipPlayback {
  blob: Blob;
  rate: number;
  signal: AbortSignal;
  /** The piece and where it starts in the line, for the captions. */
  text: string;
  offset: number;
  tracker?: SpeechTracker;
  volume?: number;
  /** Playback needs a gesture; it goes on at the next unlock. */
  onBlocked(): void;
  onStalled(detail: string): void;
  /** The clip is audible (first time only). */
  onPlaying(): void;
  env?: PlayerEnv;
}

const oneDecimal = (n: number) => (Number.isFinite(n) ? n.toFixed(1) : "?");

const aborted = (signal: AbortSignal) => signal.reason ?? new DOMException("Aborted", "AbortError");

/** Resolves when the clip has played to its end; rejects with the failure (or the abort). */
export async function playClip(p: ClipPlayback): Promise<void> {
  const env = p.env ?? pageEnv;
  const url = URL.createObjectURL(p.blob);
  let { el, back } = await borrow(env);
  let detach: (natural: boolean) => void = () => {};
  let natural = false;
  let announced = false;
  let stalls = 0;
  const cleanups: Array<() => void> = [];

  const load = (target: HTMLAudioElement, at = 0) => {
    target.src = url;
    target.playbackRate = p.rate;
    target.defaultPlaybackRate = p.rate;
    if (at > 0) target.currentTime = at;
    detach = p.tracker ? p.tracker.attach(target, p.blob, p.text, p.offset) : () => {};
  };

  // Plays until it sounds; a refusal for want of a gesture waits for the next unlock.
  const start = async () => {
    for (;;) {
      if (p.signal.aborted) throw aborted(p.signal);
      try {
        await el.play();
        break;
      } catch (e) {
        if (p.signal.aborted) throw aborted(p.signal);
        if ((e as { name?: string })?.name !== "NotAllowedError") throw new Error("The voice couldn't play.");
        p.onBlocked();
        await nextUnlock(p.signal);
      }
    }
    if (!announced) {
      announced = true;
      p.onPlaying();
    }
  };

  try {
    load(el);
    await start();
    await new Promise<void>((resolve, reject) => {
      let last = el.currentTime;
      let movedAt = env.now();
      let unwatch = () => {};
      const watch = (target: HTMLAudioElement) => {
        const ended = () => {
          natural = true;
          resolve();
        };
        const failed = () => reject(new Error("The voice couldn't play."));
        target.addEventListener("ended", ended);
        target.addEventListener("error", failed);
        unwatch = () => {
          target.removeEventListener("ended", ended);
          target.removeEventListener("error", failed);
        };
      };
      watch(el);
      const abort = () => reject(aborted(p.signal));
      p.signal.addEventListener("abort", abort, { once: true });
      const timer = setInterval(() => {
        if (el.paused || el.ended) return;
        const t = el.currentTime;
        if (t !== last) {
          last = t;
          movedAt = env.now();
          return;
        }
        if (env.now() - movedAt < STALL_LIMIT_MS) return;
        stalls += 1;
        p.onStalled(`at ${oneDecimal(t)}s of ${oneDecimal(el.duration)}s`);
        if (stalls > 1) return reject(new Error("The voice stalled."));
        // The first stall: carry on from the same place on a fresh element.
        unwatch();
        el.pause();
        detach(false);
        back();
        el = env.createAudio();
        back = () => {};
        load(el, t);
        watch(el);
        movedAt = env.now();
        start().catch(reject);
      }, STALL_CHECK_MS);
      cleanups.push(() => {
        clearInterval(timer);
        unwatch();
        p.signal.removeEventListener("abort", abort);
      });
    });
  } finally {
    for (const c of cleanups.splice(0)) c();
    el.pause();
    detach(natural);
    URL.revokeObjectURL(url);
    back();
  }
}

// The system's speech voice for the interviewer: a voice per persona, and one utterance spoken with
// its start, word boundaries and failures reported.

export interface VoiceLike {
  name: string;
  lang: string;
}

const norm = (lang: string) => lang.toLowerCase().replace(/_/g, "-");
const base = (lang: string) => norm(lang).split("-")[0]!;

/** The voices of a language, the exact region first; none of another language. */
export function languageVoices<V extends VoiceLike>(voices: readonly V[], lang: string): V[] {
  const wanted = norm(lang);
  const exact = wanted.includes("-") ? voices.filter((v) => norm(v.lang) === wanted) : [];
  return [...exact, ...voices.filter((v) => base(v.lang) === base(wanted) && !exact.includes(v))];
}

const PITCHES = [1, 0.85, 1.15] as const;

/**
 * The voice and pitch of persona k (none: the first voice at pitch 1). Personas take the voices in
 * turn; each further round of them speaks at another pitch.
 */
export function personaVoice<V extends VoiceLike>(voices: readonly V[], lang: string, k: number | undefined): { voice: V | null; pitch: number } {
  const list = languageVoices(voices, lang);
  if (k === undefined) return { voice: list[0] ?? null, pitch: 1 };
  if (list.length === 0) return { voice: null, pitch: PITCHES[k % 3]! };
  return { voice: list[k % list.length]!, pitch: PITCHES[Math.floor(k / list.length) % 3]! };
}

export const synthesizer = (): SpeechSynthesis | null =>
  typeof window !== "undefined" && "speechSynthesis" in window && typeof SpeechSynthesisUtterance === "function"
    ? window.speechSynthesis
    : null;

export class SpeechFailure extends Error {
  constructor(
    readonly kind: "blocked" | "unavailable",
    detail: string,
  ) {
    super(detail);
  }
}

export const SPEECH_START_LIMIT_MS = 4000;

export interface Utterance {
  text: string;
  lang: string;
  voice: SpeechSynthesisVoice | null;
  pitch: number;
  rate: number;
  volume?: number;
  signal: AbortSignal;
  onStart(): void;
  onBoundary(charIndex: number): void;
}

/** Speaks once; resolves at the end, rejects with a SpeechFailure or the abort. */
export function speakUtterance(synth: SpeechSynthesis, s: Utterance): Promise<void> {
  return new Promise((resolve, reject) => {
    synth.cancel();
    const u = new SpeechSynthesisUtterance(s.text);
    if (s.voice) u.voice = s.voice;
    u.lang = s.voice?.lang || s.lang;
    u.pitch = s.pitch;
    u.rate = s.rate;
    if (s.volume !== undefined) u.volume = s.volume;
    let started = false;
    let settled = false;
    const finish = (fn: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(never);
      s.signal.removeEventListener("abort", abort);
      keep.delete(u);
      fn();
    };
    const start = () => {
      if (started) return;
      started = true;
      s.onStart();
    };
    u.onstart = start;
    u.onboundary = (e) => {
      start();
      if (e.name === undefined || e.name === "word") s.onBoundary(e.charIndex);
    };
    u.onend = () => finish(resolve);
    u.onerror = (e) => {
      if (e.error === "not-allowed") return finish(() => reject(new SpeechFailure("blocked", "speech not-allowed")));
      // Cancelled by us, or by another voice of the page: the line is over either way.
      if (e.error === "interrupted" || e.error === "canceled") return finish(resolve);
      finish(() => reject(new SpeechFailure("unavailable", `speech ${e.error}`)));
    };
    const abort = () => {
      finish(() => reject(s.signal.reason ?? new DOMException("Aborted", "AbortError")));
      synth.cancel();
    };
    const never = setTimeout(() => {
      if (started) return;
      finish(() => reject(new SpeechFailure("unavailable", "speech never started")));
      synth.cancel();
    }, SPEECH_START_LIMIT_MS);
    if (s.signal.aborted) return abort();
    s.signal.addEventListener("abort", abort, { once: true });
    // Held until it ends: an utterance nobody holds may be collected before its events.
    keep.add(u);
    synth.speak(u);
  });
}

const keep = new Set<SpeechSynthesisUtterance>();

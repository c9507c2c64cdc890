// Read-aloud with the system's speech voices: the text is made speakable, cut into short pieces and
// spoken one piece after another, so a rate or voice change applies from the next piece.
import { useEffect, useRef, useState } from "preact/hooks";
import { settings } from "../../prefs/settings";
import { speechText } from "../../session/speechText";

export const PIECE_MAX = 220;
export const READ_ALOUD_RATES = [0.75, 1, 1.25, 1.5] as const;

// ---- Pieces ----

// A sentence ends after a run of . ! ? and any closing quotes or brackets, before white space or the end.
const SENTENCE_END = /[.!?]+["'”’)\]]*(?=\s|$)/g;

function sentences(text: string): string[] {
  const out: string[] = [];
  let at = 0;
  for (const m of text.matchAll(SENTENCE_END)) {
    const end = m.index! + m[0].length;
    out.push(text.slice(at, end));
    at = end;
  }
  out.push(text.slice(at));
  // Marks that open a sentence (". . ." after an ellipsis) are not read.
  return out.map((s) => s.trim().replace(/^[.!?]+/, "").trim()).filter(Boolean);
}

// A long sentence is cut at blanks; a run without blanks longer than a piece is cut where it must be.
function cutAtBlanks(sentence: string, max: number): string[] {
  const out: string[] = [];
  let current = "";
  for (let word of sentence.split(/\s+/).filter(Boolean)) {
    while (word.length > max) {
      if (current) out.push(current);
      current = "";
      out.push(word.slice(0, max));
      word = word.slice(max);
    }
    if (!current) current = word;
    else if (current.length + 1 + word.length <= max) current += ` ${word}`;
    else {
      out.push(current);
      current = word;
    }
  }
  if (current) out.push(current);
  return out;
}

/** The text in pieces of at most `max` characters, whole sentences where they fit. */
export function speechPieces(text: string, max = PIECE_MAX): string[] {
  const out: string[] = [];
  let current = "";
  for (const sentence of sentences(text)) {
    if (sentence.length > max) {
      if (current) out.push(current);
      current = "";
      out.push(...cutAtBlanks(sentence, max));
    } else if (!current) current = sentence;
    else if (current.length + 1 + sentence.length <= max) current += ` ${sentence}`;
    else {
      out.push(current);
      current = sentence;
    }
  }
  if (current) out.push(current);
  return out.map((p) => p.trim()).filter(Boolean);
}

// ---- Voices ----

export interface VoiceLike {
  voiceURI: string;
  name: string;
  lang: string;
  localService: boolean;
}

const normLang = (lang: string) => lang.toLowerCase().replace(/_/g, "-");
const baseOf = (lang: string) => normLang(lang).split("-")[0]!;

const PREFERRED_NAMES = [/natural/i, /aria|jenny|guy|sonia|ryan|libby/i, /zira|david|mark/i];

function byName<V extends VoiceLike>(voices: readonly V[]): V | null {
  for (const re of PREFERRED_NAMES) {
    const hit = voices.find((v) => re.test(v.name));
    if (hit) return hit;
  }
  return voices[0] ?? null;
}

/** The voice to use for a language: exact region first (when it has one), then its base language, then any. */
export function preferredVoice<V extends VoiceLike>(voices: readonly V[], language: string): V | null {
  const wanted = normLang(language);
  if (wanted.includes("-")) {
    const exact = voices.filter((v) => normLang(v.lang) === wanted);
    if (exact.length) return byName(exact);
  }
  const base = voices.filter((v) => baseOf(v.lang) === baseOf(wanted));
  if (base.length) return byName(base);
  return voices[0] ?? null;
}

// The Linux webview speaks with Flite: every voice is on this computer, though each reports itself as not
// local (and with no identifier).
const ALL_VOICES_LOCAL =
  typeof window !== "undefined" && !!(window as { webkit?: { messageHandlers?: unknown } }).webkit?.messageHandlers;

export const isLocal = (v: VoiceLike, allLocal = ALL_VOICES_LOCAL) => v.localService || allLocal;
export const voiceId = (v: VoiceLike) => v.voiceURI || v.name;

/** The voices offered for a language: those of its base language, only the local ones when there are any. */
export function offeredVoices<V extends VoiceLike>(all: readonly V[], language: string, allLocal = ALL_VOICES_LOCAL): V[] {
  const base = baseOf(language);
  const matching = all.filter((v) => normLang(v.lang).startsWith(base));
  const local = matching.filter((v) => isLocal(v, allLocal));
  return local.length ? local : matching;
}

export const voiceLabel = (v: VoiceLike, allLocal = ALL_VOICES_LOCAL) => (isLocal(v, allLocal) ? v.name : `${v.name} (online)`);

// ---- Player ----

export type ReadAloudStatus = "idle" | "playing" | "paused";

export interface ReadAloud {
  supported: boolean;
  status: ReadAloudStatus;
  /** What is being read (an answer id), or null. */
  key: string | null;
  rate: number;
  setRate: (rate: number) => void;
  voices: Array<{ id: string; name: string }>;
  voiceId: string | null;
  setVoiceId: (id: string) => void;
  /** False when the synthesiser has no voice for the language: nothing would be heard. */
  hasVoice: boolean;
  play: (key: string, text: string) => void;
  pause: () => void;
  resume: () => void;
  stop: () => void;
}

const synthesizer = (): SpeechSynthesis | null =>
  typeof window !== "undefined" && "speechSynthesis" in window && typeof SpeechSynthesisUtterance === "function" ? window.speechSynthesis : null;

function systemVoices(synth: SpeechSynthesis | null): SpeechSynthesisVoice[] {
  try {
    return synth ? synth.getVoices() : [];
  } catch {
    return [];
  }
}

export function useReadAloud(language: string): ReadAloud {
  const synth = synthesizer();
  const [all, setAll] = useState<SpeechSynthesisVoice[]>(() => systemVoices(synth));
  const [status, setStatus] = useState<ReadAloudStatus>("idle");
  const [key, setKey] = useState<string | null>(null);
  const [rate, setRateState] = useState(() => settings.readAloudRate.get());
  const [stored, setStored] = useState(() => settings.readAloudVoice.get());
  const generation = useRef(0);
  // Kept while spoken: an utterance nobody holds may be collected before its end event.
  const speaking = useRef<SpeechSynthesisUtterance | null>(null);

  useEffect(() => {
    if (!synth) return;
    const update = () => setAll(systemVoices(synth));
    synth.addEventListener?.("voiceschanged", update);
    update();
    return () => {
      synth.removeEventListener?.("voiceschanged", update);
      if (speaking.current) {
        generation.current += 1;
        synth.cancel();
      }
    };
  }, []);

  const offered = offeredVoices(all, language);
  const voice = offered.find((v) => voiceId(v) === stored) ?? preferredVoice(offered, language);

  // Read by the next piece.
  const latest = useRef({ voice, rate });
  latest.current = { voice, rate };

  const finish = (g: number) => {
    if (g !== generation.current) return;
    generation.current += 1;
    speaking.current = null;
    setStatus("idle");
    setKey(null);
  };

  const play = (next: string, text: string) => {
    if (!synth) return;
    generation.current += 1;
    const g = generation.current;
    speaking.current = null;
    synth.cancel();
    const pieces = speechPieces(speechText(text));
    if (pieces.length === 0) {
      setStatus("idle");
      setKey(null);
      return;
    }
    setStatus("playing");
    setKey(next);
    let i = 0;
    const speakNext = () => {
      if (g !== generation.current) return;
      if (i >= pieces.length) return finish(g);
      const u = new SpeechSynthesisUtterance(pieces[i++]);
      const { voice: v, rate: r } = latest.current;
      if (v) u.voice = v;
      u.lang = v?.lang || document.documentElement.lang || language;
      u.rate = r;
      // The webview loses the end of an utterance started inside another's end handler: start the
      // next piece from a task of its own.
      u.onend = () => setTimeout(speakNext, 0);
      u.onerror = (e) => {
        // Cancelling (stop, or a newer reading) interrupts the piece on the way out.
        if (e.error === "interrupted" || e.error === "canceled") return;
        finish(g);
      };
      speaking.current = u;
      synth.speak(u);
    };
    speakNext();
  };

  return {
    supported: synth !== null,
    status,
    key,
    rate,
    setRate: (r) => {
      setRateState(r);
      latest.current.rate = r;
      settings.readAloudRate.set(r);
    },
    voices: offered.map((v) => ({ id: voiceId(v), name: voiceLabel(v) })),
    voiceId: voice ? voiceId(voice) : null,
    setVoiceId: (id) => {
      setStored(id);
      const chosen = offered.find((v) => voiceId(v) === id);
      if (chosen) latest.current.voice = chosen;
      settings.readAloudVoice.set(id);
    },
    hasVoice: offered.length > 0,
    play,
    pause: () => {
      if (!synth || status !== "playing") return;
      synth.pause();
      setStatus("paused");
    },
    resume: () => {
      if (!synth || status !== "paused") return;
      synth.resume();
      setStatus("playing");
    },
    stop: () => {
      generation.current += 1;
      speaking.current = null;
      synth?.cancel();
      setStatus("idle");
      setKey(null);
    },
  };
}

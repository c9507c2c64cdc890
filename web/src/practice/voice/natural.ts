// Speaking a line with the backend's natural voice: the pieces fetched ahead (or from the cache),
// played one after another, and what is left when something fails.
import { ApiError } from "../../api/client";
import { speechText } from "../../session/speechText";
import { cachedClip, storeClip, voiceCacheKey, type VoiceClip } from "./cache";
import { playClip, type PlayerEnv } from "./clipPlayer";
import { naturalPieces, type Piece } from "./pieces";
import { appliedSpeed, playbackRate } from "./speed";
import type { SpeechTracker } from "./tracker";

export interface SpeakClient {
  /** POST /v1/voice/speak: the raw reply, whose body is the audio. */
  speak(req: { text: string; voice: string | null; speed?: number | null }, signal?: AbortSignal): Promise<Response>;
}

export const RETRY_WINDOW_MS = 4000;
export const START_LIMIT_MS = 10_000;

/** A failure worth one more try: no answer at all, or a server error that may pass. */
export function isTransient(e: unknown): boolean {
  if (e instanceof ApiError) return e.code === "offline" || e.status === 500 || e.status === 502 || e.status === 504;
  return e instanceof TypeError;
}

/** The natural voice is not to be used again: no access, or the allowance is spent or switched off. */
export function meansGone(e: unknown): boolean {
  return e instanceof ApiError && (e.status === 401 || e.status === 403 || e.code === "voice_allowance_used" || e.code === "voice_off");
}

export const isAbort = (e: unknown): boolean => (e as { name?: string } | null)?.name === "AbortError";

/** Fetches the clip of one text (the cache first for kept lines); one retry for a transient failure. */
export async function fetchClip(
  client: SpeakClient,
  voice: string,
  speed: number,
  text: string,
  keep: boolean,
  signal: AbortSignal,
  now: () => number = () => Date.now(),
): Promise<VoiceClip> {
  const key = voiceCacheKey(voice, speed, text);
  if (keep) {
    const hit = await cachedClip(key);
    if (hit) return hit;
  }
  const started = now();
  for (let attempt = 0; ; attempt++) {
    try {
      const reply = await client.speak({ text, voice, speed }, signal);
      const clip = { blob: await reply.blob(), speed: appliedSpeed(reply.headers.get("X-Velto-Speed")) };
      if (keep) void storeClip(key, clip);
      return clip;
    } catch (e) {
      if (signal.aborted || attempt > 0 || !isTransient(e) || now() - started > RETRY_WINDOW_MS) throw e;
    }
  }
}

export interface NaturalLine {
  text: string;
  voice: string;
  speed: number;
  keep: boolean;
}

export interface NaturalCallbacks {
  signal: AbortSignal;
  client: SpeakClient;
  tracker?: SpeechTracker;
  env?: PlayerEnv;
  /** Resolves once no acknowledgement is playing. */
  ackDone(): Promise<void>;
  onStarted(): void;
  onBlocked(): void;
  onStalled(detail: string): void;
}

/** Where the natural voice stopped: the text not played, from `offset` in the line. */
export class NaturalFailure extends Error {
  constructor(
    readonly rest: Piece,
    override readonly cause: unknown,
  ) {
    super(cause instanceof Error ? cause.message : String(cause));
  }
}

const restFrom = (line: string, offset: number): Piece => ({ text: line.slice(offset), offset });

/** Plays the line's pieces; rejects with a NaturalFailure (or the abort). */
export async function playNatural(line: NaturalLine, cb: NaturalCallbacks): Promise<void> {
  const pieces = naturalPieces(line.text);
  if (pieces.length === 0) return;
  // Whatever way this ends, nothing of it may go on playing or fetching.
  const inner = new AbortController();
  const outer = () => inner.abort(cb.signal.reason);
  if (cb.signal.aborted) outer();
  else cb.signal.addEventListener("abort", outer, { once: true });
  const signal = inner.signal;
  const fetches = new Map<number, Promise<VoiceClip>>();
  const fetchPiece = (i: number) => {
    if (i >= pieces.length) return;
    if (!fetches.has(i)) {
      const p = fetchClip(cb.client, line.voice, line.speed, speechText(pieces[i]!.text), line.keep, signal);
      p.catch(() => {});
      fetches.set(i, p);
    }
    return fetches.get(i)!;
  };
  fetchPiece(0);
  fetchPiece(1);

  let started = false;
  let blocked = false;
  let tooSlow: () => void = () => {};
  const slow = new Promise<never>((_, reject) => {
    tooSlow = () => reject(new NaturalFailure(restFrom(line.text, pieces[0]!.offset), new Error("natural voice too slow")));
  });
  slow.catch(() => {});
  const timer = setTimeout(() => {
    if (!started && !blocked) tooSlow();
  }, START_LIMIT_MS);

  try {
    await Promise.race([cb.ackDone(), slow]);
    for (let i = 0; i < pieces.length; i++) {
      const piece = pieces[i]!;
      try {
        const clip = await Promise.race([fetchPiece(i)!, slow]);
        const playing = playClip({
          blob: clip.blob,
          rate: playbackRate(line.speed, clip.speed),
          signal,
          text: piece.text,
          offset: piece.offset,
          tracker: cb.tracker,
          env: cb.env,
          onBlocked: () => {
            blocked = true;
            cb.onBlocked();
          },
          onStalled: cb.onStalled,
          onPlaying: () => {
            blocked = false;
            if (!started) {
              started = true;
              cb.onStarted();
            }
            fetchPiece(i + 1);
          },
        });
        await (started ? playing : Promise.race([playing, slow]));
      } catch (e) {
        if (isAbort(e) || cb.signal.aborted) throw e;
        if (e instanceof NaturalFailure) throw e;
        throw new NaturalFailure(restFrom(line.text, piece.offset), e);
      }
    }
  } finally {
    clearTimeout(timer);
    cb.signal.removeEventListener("abort", outer);
    inner.abort();
  }
}

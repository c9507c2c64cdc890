// Kept interviewer audio (small talk and acknowledgements): Cache Storage across launches, plus the
// newest clips in memory. Failures (no Cache Storage, quota) leave the clip uncached.

export interface VoiceClip {
  blob: Blob;
  /** The speed the server applied. */
  speed: number;
}

export const VOICE_CACHE_NAME = "velto-voice-v1";
// Never fetched: the key only names an entry. ".invalid" can never resolve.
const KEY_BASE = "https://voice-cache.velto.invalid/voice/";
const MEMORY_CLIPS = 40;
const STORED_CLIPS = 200;

/**
 * The entry of a clip. The whole text is in it, each part encoded, so that two texts (or voices, or
 * speeds) never share an entry.
 */
export function voiceCacheKey(voice: string, speed: number, text: string): string {
  return `${KEY_BASE}${encodeURIComponent(voice)}/${speed}/${encodeURIComponent(text)}`;
}

const memory = new Map<string, VoiceClip>();

function remember(key: string, clip: VoiceClip): void {
  memory.delete(key);
  memory.set(key, clip);
  while (memory.size > MEMORY_CLIPS) memory.delete(memory.keys().next().value!);
}

const storage = (): CacheStorage | null => (typeof caches !== "undefined" ? caches : null);

export async function cachedClip(key: string): Promise<VoiceClip | null> {
  const hit = memory.get(key);
  if (hit) return hit;
  try {
    const store = storage();
    const response = store ? await (await store.open(VOICE_CACHE_NAME)).match(key) : undefined;
    if (!response) return null;
    const speed = Number(response.headers.get("X-Velto-Speed"));
    const clip = { blob: await response.blob(), speed: Number.isFinite(speed) && speed > 0 ? speed : 1 };
    remember(key, clip);
    return clip;
  } catch {
    return null;
  }
}

export async function storeClip(key: string, clip: VoiceClip): Promise<void> {
  remember(key, clip);
  try {
    const store = storage();
    if (!store) return;
    const cache = await store.open(VOICE_CACHE_NAME);
    const headers = { "Content-Type": "audio/mpeg", "X-Velto-Speed": String(clip.speed) };
    await cache.put(key, new Response(clip.blob, { headers }));
    // New small talk adds entries for ever: keep the newest.
    const keys = await cache.keys();
    for (const old of keys.slice(0, Math.max(0, keys.length - STORED_CLIPS))) await cache.delete(old);
  } catch {
    // uncached
  }
}

/** Tests: forget the clips held in memory. */
export function forgetVoiceClips(): void {
  memory.clear();
}

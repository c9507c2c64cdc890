// Test pieces for the audio screens: stores over a Map (and one that throws), capture frames, and
// device and application records.
import type { AudioApp, AudioDevice, AudioEvent } from "../src/native/bridge";
import type { LocalStore } from "../src/prefs/settings";

export function mapStore(entries: Record<string, string> = {}): LocalStore & { data: Map<string, string> } {
  const data = new Map(Object.entries(entries));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
    keys: () => [...data.keys()],
  };
}

export function throwingStore(): LocalStore {
  const fail = () => {
    throw new DOMException("denied", "SecurityError");
  };
  return { getItem: fail, setItem: fail, removeItem: fail, keys: fail };
}

/** Standard Base64 of 800 signed 16-bit little-endian samples, all equal to `v` (one 50 ms frame). */
export function pcmOf(v: number, samples = 800): string {
  const bytes = new Uint8Array(samples * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples; i++) view.setInt16(i * 2, v, true);
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/** A frame event whose rms matches its samples: |v| / 32768 (v = 33 is about 0.001). */
export function frame(channel: number, v: number): Extract<AudioEvent, { kind: "frame" }> {
  return { kind: "frame", channel, pcm: pcmOf(v), rms: Math.abs(v) / 32768 };
}

export const app = (pid: number, exe: string, active = false, name = exe.replace(/\.exe$/, "")): AudioApp => ({
  pid,
  exe,
  name,
  active,
});

export const device = (id: string, name = id, isDefault = false): AudioDevice => ({
  id,
  name,
  isDefault,
  isCommunications: false,
});

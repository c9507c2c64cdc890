// Whether the backend's natural voice is on offer, and which voices to use: `useNaturalVoice`.
import { useEffect, useState } from "preact/hooks";
import { settings } from "../../prefs/settings";
import { asPace, type Pace } from "./speed";

export interface VoiceStatus {
  available: boolean;
  can_choose: boolean;
  voices: unknown[];
  default_voice: string | null;
}

export interface VoiceStatusClient {
  voiceStatus(): Promise<VoiceStatus>;
}

/** Voice ids in the order to use (persona k takes k modulo their count), and the pace. */
export interface NaturalChoice {
  voices: string[];
  pace: Pace;
}

/** A choice, none (the system voice) or pending (the status is still loading). */
export type NaturalVoice = NaturalChoice | null | "pending";

export const STATUS_TTL_MS = 600_000;
export const PENDING_MAX_MS = 2500;

const voiceIds = (status: VoiceStatus): string[] =>
  (Array.isArray(status.voices) ? status.voices : [])
    .map((v) => (v && typeof v === "object" && typeof (v as { id?: unknown }).id === "string" ? (v as { id: string }).id : null))
    .filter((id): id is string => !!id);

/** The choice a status gives with the stored voice and pace (both heeded only when the user may choose). */
export function naturalChoice(status: VoiceStatus, storedVoice: string | null, storedPace: string | null): NaturalChoice | null {
  const ids = voiceIds(status);
  const choose = status.can_choose === true;
  let list: string[] = [];
  if (status.available === true && ids.length > 0 && !(choose && storedVoice === "device")) {
    const first =
      choose && storedVoice && ids.includes(storedVoice)
        ? storedVoice
        : status.default_voice && ids.includes(status.default_voice)
          ? status.default_voice
          : ids[0]!;
    list = [first, ...ids.filter((id) => id !== first)];
  }
  if (choose) return { voices: list, pace: asPace(storedPace) };
  return list.length ? { voices: list, pace: "normal" } : null;
}

// One status per client, fresh for ten minutes; failures are not kept.
const statusCache = new WeakMap<object, { at: number; status: VoiceStatus }>();

export function useNaturalVoice(client: VoiceStatusClient | null, enabled: boolean): NaturalVoice {
  const fresh = () => {
    const hit = client && statusCache.get(client);
    return hit && Date.now() - hit.at < STATUS_TTL_MS ? hit.status : null;
  };
  const choose = (status: VoiceStatus) => naturalChoice(status, settings.interviewerVoice.get(), settings.interviewerPace.get());
  const [choice, setChoice] = useState<NaturalVoice>(() => {
    if (!client || !enabled) return null;
    const cached = fresh();
    return cached ? choose(cached) : "pending";
  });

  useEffect(() => {
    if (!client || !enabled) {
      setChoice(null);
      return;
    }
    const cached = fresh();
    if (cached) {
      setChoice(choose(cached));
      return;
    }
    let live = true;
    setChoice("pending");
    const cap = setTimeout(() => live && setChoice((c) => (c === "pending" ? null : c)), PENDING_MAX_MS);
    client.voiceStatus().then(
      (status) => {
        statusCache.set(client, { at: Date.now(), status });
        if (live) setChoice(choose(status));
      },
      () => live && setChoice(null),
    );
    return () => {
      live = false;
      clearTimeout(cap);
    };
  }, [client, enabled]);

  return choice;
}

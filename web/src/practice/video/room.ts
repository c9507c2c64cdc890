// The video room's rules as plain functions: the interviewer's mood, the layout for a window size, the
// stage before it is ready, the caption and what the transcript may show of a line, the turn
// announcements and when to acknowledge the candidate.
import type { VoicePhase } from "../voice/engine";
import type { TranscriptLine } from "../../session/transcript/transcript";

export type Mood = "joining" | "preparing" | "speaking" | "listening" | "hearing" | "thinking" | "paused";

export interface MoodInput {
  hasLine: boolean;
  phase: VoicePhase;
  muted: boolean;
  /** The voice has taken up the current line. */
  voiceOnLine: boolean;
  /** The server prepares the next line. */
  serverThinking: boolean;
  /** The candidate pressed "I'm done" for the current question. */
  done: boolean;
  paused: boolean;
  hearing: boolean;
}

export function roomMood(m: MoodInput): Mood {
  if (!m.hasLine) return "joining";
  if (m.phase === "speaking") return "speaking";
  if (m.phase === "preparing" || (!m.muted && !m.voiceOnLine)) return "preparing";
  if (m.serverThinking || m.done) return "thinking";
  if (m.paused) return "paused";
  if (m.hearing) return "hearing";
  return "listening";
}

/** The tile's label (after the name) and what screen readers are told. */
export function moodText(mood: Mood, name: string): { label: string; announce: string } {
  switch (mood) {
    case "joining":
      return { label: "joining the call…", announce: `${name} is joining the call` };
    case "preparing":
      return { label: "about to speak…", announce: `${name} is about to speak` };
    case "speaking":
      return { label: "speaking", announce: `${name} is speaking` };
    case "listening":
      return { label: "listening", announce: `${name} is listening` };
    case "hearing":
      return { label: "listening to you", announce: `${name} is listening` };
    case "thinking":
      return { label: "thinking…", announce: `${name} is thinking` };
    case "paused":
      return { label: "your mic is paused", announce: "Your mic is paused" };
  }
}

export type Placeholder = "joining" | "reconnecting" | "connecting";

export function placeholderKind(hasLine: boolean, connection: string): Placeholder {
  if (hasLine || connection === "open") return "joining";
  return connection === "reconnecting" ? "reconnecting" : "connecting";
}

export function placeholderText(kind: Placeholder, name: string): { label: string; announce: string; stage: string } {
  switch (kind) {
    case "connecting":
      return { label: "connecting…", announce: "Connecting to the interview", stage: "Connecting…" };
    case "reconnecting":
      return { label: "reconnecting…", announce: "Reconnecting to the interview", stage: "Reconnecting…" };
    case "joining":
      return { label: "joining the call…", announce: `${name} is joining the call`, stage: `${name} is joining…` };
  }
}

/** The stage shows once there is a line and the room has settled (or the interviewer already speaks). */
export const stageReady = (hasLine: boolean, settled: boolean, phase: VoicePhase): boolean => hasLine && (settled || phase === "speaking");

export interface Layout {
  wide: boolean;
  short: boolean;
  landscapeShort: boolean;
  side: boolean;
  twoColumn: boolean;
  staticVisuals: boolean;
  gentle: boolean;
}

/** `motion` is the design setting's motion; `systemReduced` the system's reduced-motion wish. */
export function roomLayout(width: number, height: number, motion: "full" | "reduced" | "off", systemReduced: boolean): Layout {
  const wide = width >= 1024;
  const short = height <= 560;
  const landscapeShort = width > height && height <= 560 && width >= 640;
  const staticVisuals = motion === "off" || systemReduced;
  return {
    wide,
    short,
    landscapeShort,
    side: wide || landscapeShort,
    twoColumn: width >= 768 && !landscapeShort,
    staticVisuals,
    gentle: !staticVisuals && motion === "reduced",
  };
}

export interface CaptionWord {
  text: string;
  current: boolean;
}

/** The words of the line that start before `upTo`; the one being said marked. */
export function captionWords(text: string, upTo: number, current: { start: number } | null): CaptionWord[] {
  const out: CaptionWord[] = [];
  for (const m of text.matchAll(/\S+/g)) {
    if (m.index! >= upTo) break;
    out.push({ text: m[0], current: current !== null && current.start === m.index });
  }
  return out;
}

/**
 * The transcript without what the interviewer has not said yet: the last interviewer line with the
 * current line's text goes while nothing is revealed, and is cut to what is while revealing.
 */
export function unsaidHidden(lines: readonly TranscriptLine[], current: string | null, revealed: number): readonly TranscriptLine[] {
  if (!current || revealed >= current.length) return lines;
  let at = -1;
  for (let i = lines.length - 1; i >= 0; i--) {
    if (lines[i]!.speaker === "interviewer" && lines[i]!.text.trim() === current.trim()) {
      at = i;
      break;
    }
  }
  if (at < 0) return lines;
  const out = [...lines];
  if (revealed <= 0) out.splice(at, 1);
  else out[at] = { ...out[at]!, text: current.slice(0, revealed), final: false };
  return out;
}

/** Screen readers hear each turn: the announcement alternates so that it is read every time. */
export const nextTurnAnnouncement = (previous: string | null): string => (previous === "Your turn." ? "Your turn to answer." : "Your turn.");

export const ACK_WAIT_MS = 450;
export const ACK_ACTIVE_MS = 3450;

/** Whether to acknowledge the candidate when the interviewer starts thinking: every other time they had just spoken. */
export class AckPacer {
  private lastActive = -Infinity;
  private lastOccasion = -Infinity;
  private occasions = 0;

  /** The candidate talked, or words of theirs were heard, at t. */
  active(t: number): void {
    this.lastActive = t;
  }

  /** Asked ACK_WAIT_MS after the interviewer began to think. */
  occasion(t: number): boolean {
    const fresh = t - this.lastActive <= ACK_ACTIVE_MS && this.lastActive > this.lastOccasion;
    if (!fresh) return false;
    this.lastOccasion = t;
    this.occasions += 1;
    return this.occasions % 2 === 1;
  }
}

// The transcript as the views draw it: lines from the live state, speaker names, the drawn window of a
// long transcript, groups of one speaker, and the copy text. The history screen uses these too.
import type { LiveState, Turn } from "../state";
import { formatSessionTime } from "../status";

export type TranscriptSpeaker = "interviewer" | "candidate" | "other" | "unknown";

export interface TranscriptLine {
  id: string;
  /** "interviewer", "candidate", "other" or "unknown"; anything else reads as "unknown". */
  speaker: string;
  text: string;
  /** Still being heard when false. */
  final: boolean;
  /** Seconds from the session start, or null when unknown. */
  at: number | null;
}

export type SpeakerNames = Record<TranscriptSpeaker, string>;

export const SPEAKER_NAMES: SpeakerNames = { interviewer: "Interviewer", candidate: "You", other: "Other", unknown: "Speaker" };

export function speakerName(speaker: string, names: SpeakerNames = SPEAKER_NAMES): string {
  return Object.prototype.hasOwnProperty.call(names, speaker) ? names[speaker as TranscriptSpeaker] : names.unknown;
}

/** m:ss, or h:mm:ss from one hour on. */
export const lineTime = (seconds: number): string => formatSessionTime(seconds * 1000);

// One line object per turn object: turns are replaced, never changed, so unchanged lines keep their
// identity and their groups are not drawn again.
const lineOf = new WeakMap<Turn, TranscriptLine>();

/** The live state's turns that are not echoes, in order. */
export function transcriptLines(live: Pick<LiveState, "turnOrder" | "turns">): TranscriptLine[] {
  const out: TranscriptLine[] = [];
  for (const id of live.turnOrder) {
    const turn = Object.prototype.hasOwnProperty.call(live.turns, id) ? live.turns[id] : undefined;
    if (!turn || turn.echo) continue;
    let line = lineOf.get(turn);
    if (!line) {
      line = {
        id: turn.turn_id,
        speaker: String(turn.speaker),
        text: turn.text,
        final: turn.final,
        at: typeof turn.start_ms === "number" && Number.isFinite(turn.start_ms) ? turn.start_ms / 1000 : null,
      };
      lineOf.set(turn, line);
    }
    out.push(line);
  }
  return out;
}

/** The transcript as copyable text: "Name (m:ss): text" for every final line with text. */
export function transcriptText(lines: readonly TranscriptLine[], names: SpeakerNames = SPEAKER_NAMES): string {
  return lines
    .filter((l) => l.final && l.text.trim() !== "")
    .map((l) => `${speakerName(l.speaker, names)}${l.at !== null ? ` (${lineTime(l.at)})` : ""}: ${l.text.trim()}`)
    .join("\n");
}

// ---- Drawing window ----

/** More lines than this drawn while following drops the window to the last WINDOW_KEEP. */
export const WINDOW_MAX = 240;
export const WINDOW_KEEP = 200;

/** The first drawn line: moves up only while following; a list shorter than the start draws everything. */
export function windowStart(start: number, total: number, following: boolean): number {
  if (total <= start) return 0;
  if (following && total - start > WINDOW_MAX) return total - WINDOW_KEEP;
  return start;
}

/** "Show N earlier lines" reveals this many more. */
export const earlierCount = (start: number): number => Math.min(start, WINDOW_KEEP);

// ---- Groups ----

/** A line more than this many seconds after the group's previous line starts a new group. */
export const GROUP_GAP_S = 90;

export interface LineGroup {
  key: string;
  speaker: string;
  /** The first known time of its lines, or null. */
  at: number | null;
  lines: TranscriptLine[];
}

export function groupLines(lines: readonly TranscriptLine[]): LineGroup[] {
  const groups: LineGroup[] = [];
  let last: { group: LineGroup; at: number | null } | null = null;
  for (const line of lines) {
    // A line without a time (still being heard) stays with its speaker's current group.
    const gap = last !== null && line.at !== null && last.at !== null && line.at - last.at > GROUP_GAP_S;
    if (!last || last.group.speaker !== line.speaker || gap) {
      const group: LineGroup = { key: line.id, speaker: line.speaker, at: line.at, lines: [line] };
      groups.push(group);
      last = { group, at: line.at };
    } else {
      last.group.lines.push(line);
      if (line.at !== null) {
        last.at = line.at;
        if (last.group.at === null) last.group.at = line.at;
      }
    }
  }
  return groups;
}

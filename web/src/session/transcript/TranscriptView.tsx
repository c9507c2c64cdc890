// The transcript view, used by the live screen's side panel (tone "panel"), the video room (tone "room")
// and the history screen:
//
//   <TranscriptView lines={TranscriptLine[]} tone?="panel"|"room" names?={Partial<SpeakerNames>}
//     interviewerMark?={node} onCorrectSpeaker?={(lineId, speaker) => …}
//     label?="Live transcript" emptyText?="The transcript appears here as people speak." />
//
// It follows the bottom as lines arrive (see follow.ts), draws at most about 240 lines while following,
// groups consecutive lines of one speaker, and offers "swap" on final lines when `onCorrectSpeaker` is
// given. Text is drawn as text.
import type { ComponentChildren } from "preact";
import { memo } from "preact/compat";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { useLatest } from "../../kit/hooks";
import { ArrowDown } from "lucide-preact";
import { useFollow } from "./follow";
import {
  earlierCount,
  groupLines,
  lineTime,
  SPEAKER_NAMES,
  speakerName,
  windowStart,
  type LineGroup,
  type SpeakerNames,
  type TranscriptLine,
} from "./transcript";

export type CorrectSpeaker = (lineId: string, speaker: "interviewer" | "candidate") => void;

export interface TranscriptViewProps {
  lines: readonly TranscriptLine[];
  tone?: "panel" | "room";
  names?: Partial<SpeakerNames>;
  /** Drawn before the interviewer's name. */
  interviewerMark?: ComponentChildren;
  onCorrectSpeaker?: CorrectSpeaker;
  label?: string;
  emptyText?: string;
}

const swapTo = (speaker: string) => (speaker === "candidate" ? "interviewer" : "candidate");

interface GroupProps {
  group: LineGroup;
  names: SpeakerNames;
  mark?: ComponentChildren;
  onSwap?: { current: CorrectSpeaker | undefined };
}

const sameLines = (a: readonly TranscriptLine[], b: readonly TranscriptLine[]) => a.length === b.length && a.every((l, i) => l === b[i]);

// A group is drawn again only when one of its lines changed.
const Group = memo(
  function Group({ group, names, mark, onSwap }: GroupProps) {
    const known = group.speaker in SPEAKER_NAMES ? group.speaker : "unknown";
    return (
      <div class={`transcript-group is-${known}`}>
        <div class="transcript-who">
          {group.speaker === "interviewer" && mark}
          <span class="transcript-name">{speakerName(group.speaker, names)}</span>
          {group.at !== null && <span class="transcript-time">{lineTime(group.at)}</span>}
        </div>
        {group.lines.map((line) =>
          line.final ? (
            <p key={line.id} class="transcript-line">
              <span class="transcript-text">{line.text}</span>
              {onSwap && (
                <button
                  type="button"
                  class="transcript-swap"
                  title="Wrong speaker? Swap it"
                  aria-label={`Wrong speaker? Swap it: ${line.text.slice(0, 40)}`}
                  onClick={() => onSwap.current?.(line.id, swapTo(line.speaker))}
                >
                  swap
                </button>
              )}
            </p>
          ) : (
            <p key={line.id} class="transcript-line is-partial" aria-hidden="true">
              <span class="transcript-text">{line.text}</span>
              <span class="transcript-caret" />
            </p>
          ),
        )}
      </div>
    );
  },
  (a, b) => a.names === b.names && a.mark === b.mark && !!a.onSwap === !!b.onSwap && a.group.speaker === b.group.speaker && a.group.at === b.group.at && sameLines(a.group.lines, b.group.lines),
);

// Memoised on its props: the screens around it re-render for many reasons (an answer streaming in, the
// audio pills), and drawing a long transcript again for each would make garbage faster than the engine
// collects it.
export const TranscriptView = memo(function TranscriptView({
  lines,
  tone = "panel",
  names: nameOverrides,
  interviewerMark,
  onCorrectSpeaker,
  label = "Live transcript",
  emptyText = "The transcript appears here as people speak.",
}: TranscriptViewProps) {
  const list = useRef<HTMLDivElement>(null);
  const namesRef = useRef<{ given?: Partial<SpeakerNames>; names: SpeakerNames }>({ names: SPEAKER_NAMES });
  if (namesRef.current.given !== nameOverrides) {
    namesRef.current = { given: nameOverrides, names: nameOverrides ? { ...SPEAKER_NAMES, ...nameOverrides } : SPEAKER_NAMES };
  }
  const names = namesRef.current.names;
  const swap = useLatest(onCorrectSpeaker);

  const last = lines[lines.length - 1];
  const finals = lines.reduce((n, l) => n + (l.final ? 1 : 0), 0);
  const follow = useFollow(list, `${lines.length}:${last?.text.length ?? 0}:${last?.final ?? ""}`, finals);

  const start = useRef(0);
  start.current = windowStart(start.current, lines.length, follow.stuck);
  const hidden = start.current;
  // Revealing earlier lines keeps the lines in view where they were.
  const [, redraw] = useState(0);
  const heightBefore = useRef<number | null>(null);
  const showEarlier = () => {
    heightBefore.current = list.current?.scrollHeight ?? null;
    start.current = Math.max(0, hidden - earlierCount(hidden));
    redraw((n) => n + 1);
  };
  useLayoutEffect(() => {
    const el = list.current;
    if (el && heightBefore.current !== null) el.scrollTop += el.scrollHeight - heightBefore.current;
    heightBefore.current = null;
  });
  const groups = groupLines(hidden > 0 ? lines.slice(hidden) : lines);

  const unseenLabel = follow.unseen > 0 ? `Jump to latest, ${follow.unseen} new line${follow.unseen === 1 ? "" : "s"}` : "Jump to latest";
  return (
    <div class={`transcript is-${tone}`}>
      <div
        ref={list}
        class={["transcript-list", follow.scrolled && "is-faded"].filter(Boolean).join(" ")}
        role="log"
        aria-label={label}
        tabIndex={0}
      >
        {lines.length === 0 ? (
          <p class="transcript-empty">{emptyText}</p>
        ) : (
          <>
            {hidden > 0 && (
              <button type="button" class="transcript-earlier" onClick={showEarlier}>
                Show {earlierCount(hidden)} earlier lines
              </button>
            )}
            {groups.map((g) => (
              <Group key={g.key} group={g} names={names} mark={interviewerMark} onSwap={onCorrectSpeaker ? swap : undefined} />
            ))}
          </>
        )}
      </div>
      {!follow.stuck && lines.length > 0 && (
        <button type="button" class="follow-jump" aria-label={unseenLabel} onClick={follow.jump}>
          <ArrowDown size={14} aria-hidden="true" />
          Jump to latest
          {follow.unseen > 0 && <span class="follow-jump-badge">{follow.unseen} new</span>}
        </button>
      )}
    </div>
  );
});

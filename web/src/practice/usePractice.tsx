// Practice sessions in the live screen: the interviewer's voice speaks the server's lines (unless muted),
// its events go back as `mock.voice`, and the main column shows the practice panel, or the whole screen
// the video room. A non-practice session gets nothing from here.
import type { ComponentChildren } from "preact";
import { lazy, Suspense } from "preact/compat";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { apiClient } from "../api";
import { settings } from "../prefs/settings";
import type { LivePartContext } from "../session/livePart";
import { isTurnCueOn, playTurnCue, shouldChime } from "./turnCue";
import type { VoiceLine, VoicePhase } from "./voice/engine";
import { useNaturalVoice } from "./voice/naturalVoice";
import { useInterviewerVoice } from "./voice/useInterviewerVoice";
import { heardWords, HeardStrip } from "./HeardStrip";
import { MockInterviewPanel } from "./MockInterviewPanel";
import { voiceLanguage } from "./practice";
import { nextTurnAnnouncement } from "./video/room";
import "./practice.css";

const VideoInterviewRoom = lazy(() => import("./video/VideoInterviewRoom"));

/** The AI interviewer's name in the video room. */
export const INTERVIEWER_NAME = "Nora";

export interface PracticeContext extends LivePartContext {
  /** The microphone's latest level. */
  micLevel: () => number;
  onEnd: () => void;
  onViewReport: () => void;
  /** The answer and toggle-listening keys, as shown. */
  keys: { answer: string; listen: string };
}

export interface LivePractice {
  /** The interviewer's voice is audible (captured audio is held back meanwhile). */
  audible: boolean;
  /** About to speak or speaking: the candidate may talk over it. */
  speaking: boolean;
  interrupt: () => void;
  /** The voice's loudness now, for the barge-in detector. */
  outputLevel: () => number;
  practice?: ComponentChildren;
  videoRoom?: (chrome: { banners: ComponentChildren; notice: ComponentChildren }) => ComponentChildren;
}

const scratch = new Float32Array(8);

export function usePractice(ctx: PracticeContext): LivePractice {
  const { session, live, actions, mock } = ctx;
  const english = !session.language || session.language === "en";
  const natural = useNaturalVoice(apiClient, mock && english);
  const [muted, setMuted] = useState(() => settings.interviewerMuted.get());
  const onMutedChange = (next: boolean) => {
    setMuted(next);
    settings.interviewerMuted.set(next);
  };
  const over = live.state === "ended" || live.mockCompleted;
  const ml = live.mockLine;
  // None once the round or the session is over: a line still waiting for the natural voice's status
  // must not start after the end.
  const line = useMemo<VoiceLine | null>(
    () => (mock && ml && !over ? { id: ml.id, text: ml.text, speaker: ml.speaker, keep: ml.kind === "smalltalk" } : null),
    [mock, ml?.id, ml?.text, over],
  );
  const voice = useInterviewerVoice(line, {
    lang: voiceLanguage(session.language),
    enabled: mock && !muted,
    natural,
    pace: natural !== null && natural !== "pending" ? natural.pace : "normal",
    nextLineComing: live.mockThinking,
    onEvent: (event, lineId, detail) => mock && actions.mockVoice(event, lineId, detail),
  });

  // The turn chime, and a turn announcement that alternates so screen readers read each one.
  const previous = useRef<VoicePhase>(voice.phase);
  const [announcement, setAnnouncement] = useState<string | null>(null);
  useEffect(() => {
    const before = previous.current;
    previous.current = voice.phase;
    if (!mock || !shouldChime(before, voice.phase, { enabled: isTurnCueOn(), muted, paused: live.state === "paused", done: over })) return;
    playTurnCue();
    setAnnouncement((a) => nextTurnAnnouncement(a));
  }, [voice.phase]);

  const base = {
    audible: mock && voice.audible,
    speaking: mock && voice.speaking,
    interrupt: voice.interrupt,
    outputLevel: () => (voice.phase === "speaking" ? (voice.activity.sample(scratch, performance.now()) ?? 0) : 0.5),
  };
  if (!mock) return base;

  const ended = live.state === "ended";
  // The region is there before its first text, so that the first "Your turn." is read too.
  const turn = (
    <p class="sr-only" role="status" aria-live="polite">
      {announcement}
    </p>
  );
  if (session.video === true) {
    const heard = heardWords(live);
    return {
      ...base,
      // The region stays outside the lazily loaded part, so that it is in the page while the part loads.
      videoRoom: (chrome) => (
        <>
          <Suspense fallback={<div class="video-room" />}>
            <VideoInterviewRoom
              name={INTERVIEWER_NAME}
              title={session.title?.trim() || undefined}
              live={live}
              voice={voice}
              ended={ended || ctx.ending}
              paused={live.state === "paused"}
              muted={muted}
              onMutedChange={onMutedChange}
              candidateText={heard ? heard.join(" ") : null}
              onNext={actions.mockNext}
              onTogglePause={actions.togglePause}
              keys={ctx.keys}
              banners={chrome.banners}
              notice={chrome.notice}
              onEnd={ctx.onEnd}
              onViewReport={ctx.onViewReport}
              micLevel={ctx.micLevel}
            />
          </Suspense>
          {turn}
        </>
      ),
    };
  }
  return {
    ...base,
    practice: (
      <>
        <HeardStrip live={live} />
        <MockInterviewPanel
          live={live}
          onNext={actions.mockNext}
          onAnswer={actions.mockAnswer}
          voice={voice}
          ended={ended}
          onViewReport={ctx.onViewReport}
          muted={muted}
          onMutedChange={onMutedChange}
        />
        {turn}
      </>
    ),
  };
}

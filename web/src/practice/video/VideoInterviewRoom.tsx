// The video interview room: the AI interviewer's tile with its voice and captions, the candidate's own
// camera (kept on this device), the transcript beside the stage or in a drawer, and the call controls.
import type { ComponentChildren } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { Camera, CameraOff, Captions, CaptionsOff, Mic, MicOff, PhoneOff, Repeat, SkipForward, Volume2, VolumeX } from "lucide-preact";
import { Button, IconButton } from "../../kit/Button";
import { useMotion } from "../../prefs/appearance";
import { settings } from "../../prefs/settings";
import { showToast } from "../../kit/toasts";
import { useSystemReducedMotion } from "../../session/code/canvas";
import { transcriptLines, transcriptText, type TranscriptLine } from "../../session/transcript/transcript";
import { TranscriptView } from "../../session/transcript/TranscriptView";
import "../../session/transcript/panel.css";
import { formatSessionTime } from "../../session/status";
import { sessionElapsedMs, type LiveState } from "../../session/state";
import type { InterviewerVoice } from "../voice/useInterviewerVoice";
import { CameraFeed } from "../camera/CameraFeed";
import { useCameraPreview } from "../camera/useCameraPreview";
import { levelCurve } from "../voice/bands";
import { useUnlockOnGesture } from "../voice/unlockOnGesture";
import {
  ACK_WAIT_MS,
  AckPacer,
  captionWords,
  moodText,
  placeholderKind,
  placeholderText,
  roomLayout,
  roomMood,
  stageReady,
  unsaidHidden,
  type Mood,
} from "./room";
import { Visualiser } from "./Visualiser";
import "./room.css";

export interface VideoInterviewRoomProps {
  /** The AI interviewer's display name. */
  name: string;
  title?: string;
  initialCameraOn?: boolean;
  live: LiveState;
  voice: InterviewerVoice;
  ended: boolean;
  paused: boolean;
  muted: boolean;
  onMutedChange: (muted: boolean) => void;
  /** The candidate's words being heard. */
  candidateText: string | null;
  /** "I'm done" (sent once per question). */
  onNext: () => void;
  onTogglePause: () => void;
  /** The answer and toggle-listening keys as shown. */
  keys: { answer: string; listen: string };
  banners: ComponentChildren;
  notice: ComponentChildren;
  onEnd: () => void;
  onViewReport: () => void;
  /** The microphone's level (an RMS). */
  micLevel: () => number;
}

function useWindowSize() {
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));
  useEffect(() => {
    const on = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return size;
}

/** The revealed part of the current line: all of it when nothing will be heard. */
function useRevealed(voice: InterviewerVoice, lineId: string | null, text: string, whole: boolean) {
  const [, render] = useState(0);
  useEffect(() => voice.activity.subscribe(() => render((n) => n + 1)), [voice.activity]);
  const tracked = voice.activity.reveal();
  if (whole) return { upTo: text.length, word: null };
  if (!tracked || tracked.id !== lineId) return { upTo: 0, word: null };
  return { upTo: tracked.upTo, word: tracked.done ? null : voice.activity.word() };
}

function ThreeBars() {
  return (
    <span class="room-mark" aria-hidden="true">
      <span />
      <span />
      <span />
    </span>
  );
}

function LevelBars({ level }: { level: () => number }) {
  const [v, setV] = useState(0);
  useEffect(() => {
    const t = setInterval(() => setV(levelCurve(level())), 160);
    return () => clearInterval(t);
  }, []);
  return (
    <span class="room-levels" aria-hidden="true">
      {[0.6, 1, 0.75].map((r, i) => (
        <span key={i} style={{ height: `${20 + 80 * v * r}%` }} />
      ))}
    </span>
  );
}

function Progress({ index, total, followUp }: { index: number; total: number; followUp: boolean }) {
  const label = `Question ${index} of ${total}${followUp ? " · follow-up" : ""}`;
  if (total >= 1 && total <= 12) {
    return (
      <span class="room-dots" role="img" aria-label={label}>
        {Array.from({ length: total }, (_, i) => (
          <span key={i} class={i + 1 < index ? "is-done" : i + 1 === index ? "is-current" : ""} />
        ))}
      </span>
    );
  }
  return (
    <span class="room-progress-track" role="progressbar" aria-label={label} aria-valuemin={1} aria-valuemax={total} aria-valuenow={index}>
      <span style={{ width: `${Math.min(100, Math.max(0, (index / Math.max(1, total)) * 100))}%` }} />
    </span>
  );
}

export default function VideoInterviewRoom(p: VideoInterviewRoomProps) {
  const { live, voice, name, muted } = p;
  const over = p.ended || live.mockCompleted;
  const q = live.mock;
  const line = live.mockLine;
  const size = useWindowSize();
  const motion = useMotion();
  const systemReduced = useSystemReducedMotion();
  const layout = roomLayout(size.w, size.h, motion, systemReduced);

  const [cameraOn, setCameraOn] = useState(p.initialCameraOn === true);
  const [captions, setCaptions] = useState(true);
  const [settled, setSettled] = useState(false);
  const [sideOpen, setSideOpen] = useState(() => settings.videoTranscript.get());
  const [drawer, setDrawer] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setTimeout(() => setSettled(true), 900);
    return () => clearTimeout(t);
  }, []);
  useEffect(() => {
    if (over) return;
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, [over]);

  const video = useRef<HTMLVideoElement>(null);
  const camera = useCameraPreview(video, cameraOn && !over, 1280, 720);

  const done = !!q && live.mockNextSentFor === q.questionId;
  const hearing = !!p.candidateText;
  const mood: Mood = roomMood({
    hasLine: !!line,
    phase: voice.phase,
    muted,
    voiceOnLine: !!line && voice.lineId === line.id,
    serverThinking: live.mockThinking,
    done,
    paused: p.paused,
    hearing,
  });
  const ready = stageReady(!!line, settled, voice.phase);
  const silent = muted || voice.phase === "blocked" || voice.phase === "unavailable";
  const revealed = useRevealed(voice, line?.id ?? null, line?.text ?? "", silent);
  const captionBox = useRef<HTMLDivElement>(null);

  // Acknowledge the candidate now and then when the interviewer starts to think after they spoke.
  const pacer = useRef(new AckPacer());
  useEffect(() => {
    if (hearing) pacer.current.active(Date.now());
  }, [hearing, p.candidateText]);
  const thinkingNow = (live.mockThinking || voice.phase === "preparing") && !muted && !over;
  useEffect(() => {
    if (!thinkingNow) return;
    const t = setTimeout(() => {
      if (pacer.current.occasion(Date.now())) voice.ack();
    }, ACK_WAIT_MS);
    return () => clearTimeout(t);
  }, [thinkingNow]);

  // Transcript: the time each turn was first seen, and nothing the interviewer has not said yet.
  const firstSeen = useRef(new Map<string, number>());
  const lines = useMemo(() => {
    // A turn with no words yet has nothing to show in the room.
    const base = transcriptLines(live).filter((l) => l.text.trim() !== "");
    const start = live.startedAt;
    return base.map((l): TranscriptLine => {
      if (!firstSeen.current.has(l.id)) firstSeen.current.set(l.id, start === null ? 0 : Math.max(0, (Date.now() - start) / 1000));
      return { ...l, at: firstSeen.current.get(l.id)! };
    });
  }, [live.turnOrder, live.turns]);
  // The view, its count and its copy hold only what has been said.
  const shownLines = unsaidHidden(lines, line?.text ?? null, revealed.upTo);
  const finalCount = shownLines.filter((l) => l.final).length;
  const lastLine = shownLines[shownLines.length - 1];

  const copy = async () => {
    const text = transcriptText(shownLines, { interviewer: name, candidate: "You", other: "Other", unknown: "Speaker" });
    if (!text) return void showToast("Nothing to copy yet");
    try {
      if (!navigator.clipboard?.writeText) throw new Error("no clipboard");
      await navigator.clipboard.writeText(text);
      showToast({ message: "Transcript copied", tone: "success" });
    } catch {
      showToast({ message: "Couldn't copy the transcript", tone: "error" });
    }
  };
  const setSide = (open: boolean) => {
    setSideOpen(open);
    settings.videoTranscript.set(open);
  };

  const m = moodText(mood, name);
  const placeholder = placeholderText(placeholderKind(!!line, live.connection), name);
  const drawerOverStage = drawer && !layout.side;
  const showCaptions = captions && !!line && !drawerOverStage;
  // The caption box is short: keep the words being said in view.
  useLayoutEffect(() => {
    const box = captionBox.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [revealed.upTo, line?.id, showCaptions]);
  const sidePanel = layout.side && sideOpen && !over;
  const elapsed = formatSessionTime(sessionElapsedMs(live, now));
  useUnlockOnGesture(voice.phase === "blocked", voice.unlock);

  const transcript = (where: "side" | "drawer") => (
    <section class={`room-transcript is-${where}`} aria-label="Interview transcript">
      <div class="room-transcript-head">
        <h2>Transcript</h2>
        <span class="room-transcript-count">
          {finalCount} line{finalCount === 1 ? "" : "s"}
        </span>
        <Button variant="ghost" size="sm" onClick={() => void copy()}>
          Copy the transcript
        </Button>
        <Button variant="ghost" size="sm" onClick={() => (where === "side" ? setSide(false) : setDrawer(false))}>
          {where === "side" ? "Hide the transcript" : "Fold the transcript"}
        </Button>
      </div>
      <TranscriptView
        lines={shownLines}
        tone="room"
        names={{ interviewer: name }}
        interviewerMark={<ThreeBars />}
        label="Interview transcript"
        emptyText={`What ${name} asks and what you answer appears here.`}
      />
    </section>
  );

  return (
    <div
      class={["video-room", layout.side && "is-side", layout.twoColumn && "is-two", layout.short && "is-short", layout.landscapeShort && "is-landscape-short"]
        .filter(Boolean)
        .join(" ")}
    >
      <header class="room-header">
        <span class={["room-badge", over ? "is-ended" : "is-live"].join(" ")}>
          {!over && <span class="room-badge-dot" aria-hidden="true" />}
          {over ? "Ended" : "Live"}
        </span>
        <span class="room-title">{p.title || "AI video interview"}</span>
        {!over && q && <Progress index={q.index} total={q.total} followUp={q.isFollowUp} />}
        <span class="room-clock" role="timer" aria-label="Time in the interview">
          {elapsed}
        </span>
        {layout.side && !sideOpen && !over && (
          <Button variant="ghost" size="sm" aria-label="Show the transcript" onClick={() => setSide(true)}>
            Transcript
          </Button>
        )}
        {q && q.total > 0 && <span class="room-progress-bar" style={{ width: `${Math.min(100, (q.index / q.total) * 100)}%` }} aria-hidden="true" />}
      </header>
      {p.banners}
      {p.notice}
      {over ? (
        <div class="room-over">
          <div class="room-over-art" aria-hidden="true">
            <ThreeBars />
          </div>
          <h2>Thanks, that's the end of the interview</h2>
          <p class="room-over-summary">{overSummary(live, elapsed)}</p>
          <p>{name} is writing your review: each answer graded against the job, with a stronger way to say it.</p>
          <Button onClick={p.onViewReport}>View my report</Button>
        </div>
      ) : (
        <div class="room-body">
          <div class="room-stage">
            <div class={["room-tile", "room-interviewer", mood === "speaking" && "is-speaking"].filter(Boolean).join(" ")} aria-label={`${name}, AI interviewer`} role="group">
              <div class="room-tile-label">
                {name} · {ready ? m.label : placeholder.label}
              </div>
              <p class="sr-only" role="status" aria-live="polite">
                {ready ? m.announce : placeholder.announce}
              </p>
              {ready ? (
                <Visualiser
                  mood={mood}
                  tracker={voice.activity}
                  size={layout.short || drawerOverStage ? "small" : "large"}
                  staticVisuals={layout.staticVisuals}
                  gentle={layout.gentle}
                />
              ) : (
                <div class="room-placeholder">
                  <ThreeBars />
                  <p>{placeholder.stage}</p>
                  <p class="room-placeholder-note">Your camera stays on this device.</p>
                </div>
              )}
              {voice.phase === "blocked" && (
                <div class="room-blocked">
                  <Button onClick={() => voice.unlock()}>Tap to hear {name}</Button>
                  <p>Tap to enable interview audio. Captions are available below.</p>
                </div>
              )}
              {voice.phase === "unavailable" && !muted && (
                <p class="room-unavailable">
                  {name}'s voice is unavailable on this device right now. Read the questions below and answer out loud as usual.
                </p>
              )}
            </div>
            <div class="room-tile room-self" aria-label="You" role="group">
              {cameraOn ? (
                <CameraFeed camera={camera} video={video} statusClass="room-camera-status" labels={{ cancel: "Cancel", resume: "Resume camera", retry: "Retry camera" }} />
              ) : (
                <div class="room-camera-off">
                  <CameraOff size={20} aria-hidden="true" />
                  <span>Camera off</span>
                </div>
              )}
              <div class="room-self-label">
                <span>You</span>
                {p.paused ? <MicOff size={14} aria-label="Microphone paused" /> : <LevelBars level={p.micLevel} />}
              </div>
              {layout.twoColumn && captions && !sidePanel && p.candidateText && <p class="room-self-words">{p.candidateText}</p>}
            </div>
          </div>
          {showCaptions && line && (
            <div
              ref={captionBox}
              class={["room-captions", mood === "thinking" && "is-dim"].filter(Boolean).join(" ")}
              {...(sidePanel ? {} : { "aria-live": "polite" })}
            >
              <p class="room-caption-who">
                {name}
                {line.kind === "question" && q && ` · Question ${q.index} of ${q.total}${q.isFollowUp ? " · follow-up" : ""}`}
              </p>
              <p class="sr-only">{line.text}</p>
              <p class="room-caption-text" aria-hidden="true">
                {revealed.upTo <= 0 ? (
                  "…"
                ) : (
                  captionWords(line.text, revealed.upTo, revealed.word).map((w, i) => (
                    <span key={i} class={w.current ? "is-current" : undefined}>
                      {w.text}{" "}
                    </span>
                  ))
                )}
              </p>
            </div>
          )}
          {sidePanel && transcript("side")}
        </div>
      )}
      {!over && !sidePanel && (
        <div class={["room-drawer", drawer && "is-open"].filter(Boolean).join(" ")}>
          {drawer ? (
            transcript("drawer")
          ) : (
            <button type="button" class="room-drawer-toggle" onClick={() => setDrawer(true)}>
              <span class="room-drawer-title">Transcript</span>
              <span class="room-drawer-count">
                · {finalCount} line{finalCount === 1 ? "" : "s"}
              </span>
              {lastLine && (
                <span class="room-drawer-last">
                  {lastLine.speaker === "interviewer" ? name : lastLine.speaker === "candidate" ? "You" : "Speaker"}: {lastLine.text}
                </span>
              )}
            </button>
          )}
        </div>
      )}
      {!over && (
        <footer class="room-footer">
          <Button
            class="room-done"
            tip={`I'm done answering (${p.keys.answer})`}
            disabled={mood === "thinking" || !q}
            onClick={() => {
              voice.stop();
              p.onNext();
            }}
          >
            {mood === "thinking" ? (layout.landscapeShort ? "Thinking…" : `${name} is thinking…`) : layout.landscapeShort ? "I'm done" : "I'm done answering"}
          </Button>
          <div class="room-controls">
            <IconButton
              label={p.paused ? "Unmute mic" : "Mute mic"}
              tip={`${p.paused ? "Unmute mic" : "Mute mic"} (${p.keys.listen})`}
              icon={p.paused ? <MicOff size={18} /> : <Mic size={18} />}
              aria-pressed={p.paused}
              onClick={p.onTogglePause}
            />
            <IconButton
              label={cameraOn ? "Turn camera off" : "Turn camera on"}
              icon={cameraOn ? <Camera size={18} /> : <CameraOff size={18} />}
              aria-pressed={cameraOn}
              onClick={() => setCameraOn(!cameraOn)}
            />
            <IconButton
              label={captions ? "Hide captions" : "Show captions"}
              icon={captions ? <Captions size={18} /> : <CaptionsOff size={18} />}
              aria-pressed={!captions}
              onClick={() => setCaptions(!captions)}
            />
            <IconButton
              label={muted ? `Unmute ${name}` : `Mute ${name}`}
              icon={muted ? <VolumeX size={18} /> : <Volume2 size={18} />}
              aria-pressed={muted}
              onClick={() => {
                if (!muted) voice.stop();
                p.onMutedChange(!muted);
              }}
            />
            {voice.speaking ? (
              <IconButton label="Skip" icon={<SkipForward size={18} />} onClick={() => voice.stop()} />
            ) : (
              q && <IconButton label="Repeat the question" icon={<Repeat size={18} />} disabled={!voice.supported || muted} onClick={() => voice.repeat()} />
            )}
            <Button variant="danger" size="sm" aria-label="End interview" icon={<PhoneOff size={16} />} onClick={p.onEnd}>
              End
            </Button>
          </div>
          {!layout.short && <p class="room-footnote">Your camera is never recorded or sent. Practice only: use it where AI practice is allowed.</p>}
        </footer>
      )}
    </div>
  );
}

function overSummary(live: LiveState, elapsed: string): string {
  const s = live.mockSummary ?? {};
  const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
  const parts: string[] = [];
  const answered = num(s.answered);
  if (answered !== null) parts.push(`${answered} of ${num(s.questions) ?? answered} answered`);
  const follow = num(s.follow_ups);
  if (follow) parts.push(`${follow} follow-up${follow === 1 ? "" : "s"}`);
  parts.push(elapsed);
  return parts.join(" · ");
}

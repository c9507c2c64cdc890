// The practice panel: the interviewer's question with its timers, the typed answer and a structure to
// lean on; the round's summary at the end.
import { Button } from "../kit/Button";
import { Tooltip } from "../kit/Tooltip";
import { ActivityGlyph } from "../session/code/ActivityGlyph";
import type { LiveState, MockQuestion } from "../session/state";
import type { VoicePhase } from "./voice/engine";
import { AnswerTimer } from "./AnswerTimer";
import { CameraToggle } from "./CameraToggle";
import { OneWayTimer } from "./OneWayTimer";
import { askerName, completion, oneWayTimes, questionChips, questionLine, speakerOf, statusLine } from "./practice";
import { StructureHint } from "./StructureHint";
import { TypedAnswer } from "./TypedAnswer";
import { useUnlockOnGesture } from "./voice/unlockOnGesture";

/** What the panel needs of the interviewer's voice. */
export interface PanelVoice {
  speaking: boolean;
  supported: boolean;
  engine: "natural" | "device";
  phase: VoicePhase;
  stop(): void;
  repeat(): void;
  /** From a user gesture: lets a blocked line play. */
  unlock(): void;
}

export interface MockInterviewPanelProps {
  live: LiveState;
  /** The candidate is done (sent once per question). */
  onNext: () => void;
  onAnswer: (text: string) => void;
  voice: PanelVoice;
  ended: boolean;
  onViewReport: () => void;
  muted: boolean;
  onMutedChange: (muted: boolean) => void;
}

function Completed({ live, ended, onViewReport }: Pick<MockInterviewPanelProps, "live" | "ended" | "onViewReport">) {
  const c = completion(live.mockSummary, live.mock);
  return (
    <section class="mock-panel mock-done" aria-label="Round summary">
      <h2 class="mock-done-title">{c.title}</h2>
      {c.summary && (
        <p class="mock-done-summary" aria-label="Round summary">
          {c.summary}
        </p>
      )}
      <p class="mock-done-review">{c.review}</p>
      {ended && (
        <Button onClick={onViewReport} class="mock-done-button">
          See the transcript and review
        </Button>
      )}
    </section>
  );
}

// The timers and the typed answer start afresh for each question.
function QuestionParts({ q, live, onNext, onAnswer }: { q: MockQuestion; live: LiveState; onNext: () => void; onAnswer: (t: string) => void }) {
  const oneWay = oneWayTimes(q);
  const blocked = live.connection !== "open" || live.state === "paused" || live.mockThinking;
  return (
    <>
      {oneWay ? <OneWayTimer think={oneWay.think} answer={oneWay.answer} onTimeUp={onNext} /> : !q.negotiation && <AnswerTimer question={q} live={live} />}
      {!oneWay && <TypedAnswer micError={live.mic.state === "error"} blocked={blocked} onSend={onAnswer} />}
    </>
  );
}

export function MockInterviewPanel(props: MockInterviewPanelProps) {
  const { live, voice, muted } = props;
  const q = live.mock;
  const over = live.mockCompleted || props.ended;
  useUnlockOnGesture(voice.phase === "blocked" && !over, voice.unlock);
  if (over) return <Completed live={live} ended={props.ended} onViewReport={props.onViewReport} />;
  if (!q) {
    return (
      <section class="mock-panel mock-waiting">
        <ActivityGlyph state="connecting" size={64} />
        <p>The interviewer is getting ready…</p>
      </section>
    );
  }
  const speaker = speakerOf(q);
  const speaking = voice.speaking && !muted;
  return (
    <section class="mock-panel" aria-label="Mock interview">
      <div class="mock-head">
        <span class="mock-progress">{questionLine(q)}</span>
        {questionChips(q).map((chip) =>
          chip.tip ? (
            <Tooltip key={chip.label} content={chip.tip}>
              <span class="mock-chip" tabIndex={0}>
                {chip.label}
              </span>
            </Tooltip>
          ) : (
            <span key={chip.label} class="mock-chip">
              {chip.label}
            </span>
          ),
        )}
      </div>
      {speaker && (
        <div class="mock-speaker" aria-label={`Asked by ${speaker.name}, ${speaker.title}`}>
          <span class="mock-avatar" aria-hidden="true">
            {speaker.name[0]}
          </span>
          <span class="mock-speaker-name">{speaker.name}</span>
          {speaker.title && <span class="mock-speaker-title">{speaker.title}</span>}
        </div>
      )}
      <p class="mock-question">{q.text}</p>
      <p class="mock-status" role="status">
        {statusLine(q, speaking)}
      </p>
      <div class="mock-actions">
        {speaking ? (
          <Button variant="secondary" size="sm" onClick={voice.stop}>
            Stop voice
          </Button>
        ) : (
          <Button variant="secondary" size="sm" disabled={!voice.supported || muted} onClick={voice.repeat}>
            {q.negotiation ? "Repeat that" : "Repeat question"}
          </Button>
        )}
        <Button
          variant="ghost"
          size="sm"
          aria-pressed={muted}
          onClick={() => {
            if (!muted) voice.stop();
            props.onMutedChange(!muted);
          }}
        >
          {muted ? "Turn voice on" : "Mute voice"}
        </Button>
        <Button size="sm" class="mock-next" disabled={live.mockNextSentFor === q.questionId} onClick={props.onNext}>
          {q.negotiation ? "I'm done — your turn, recruiter" : "I'm done — next question"}
        </Button>
      </div>
      {!muted && voice.engine === "natural" && voice.supported && <p class="mock-voice-note">Natural AI voice. The question stays on screen too.</p>}
      {!muted && !voice.supported && <p class="mock-voice-note">This device has no speech voice — read the question above.</p>}
      <QuestionParts key={q.questionId} q={q} live={live} onNext={props.onNext} onAnswer={props.onAnswer} />
      {/* Not recreated per question: a preview turned on stays on through the next one-way question. */}
      {oneWayTimes(q) && <CameraToggle />}
      {!q.negotiation && <StructureHint key={q.questionId} text={q.text} questionType={q.questionType} />}
      <div class="mock-activity" aria-hidden="true">
        {speaking ? (
          <>
            <ActivityGlyph state="composing" size={20} />
            <span>{askerName(q)}</span>
          </>
        ) : (
          <>
            <ActivityGlyph state="listening" size={20} />
            <span>Listening to you</span>
          </>
        )}
      </div>
    </section>
  );
}

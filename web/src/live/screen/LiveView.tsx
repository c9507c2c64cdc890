// The layout of the live screen: header, banners, notices, the question and answer (or the practice
// panel), the side panel and the bottom bar. LiveScreen gives it the session and fills its slots.
import type { ComponentChildren } from "preact";
import { useEffect, useMemo } from "preact/hooks";
import { ChevronLeft, ChevronRight, Maximize2, Minimize2, PanelRight, PanelRightClose, X } from "lucide-preact";
import { Button, IconButton } from "../../kit/Button";
import { dragFromPress } from "../../prefs/chrome";
import { MacDragSpacer } from "../../prefs/glass";
import { type AnswerReader, AnswerCard } from "../answer/AnswerCard";
import { DeliveryTip } from "../answer/DeliveryTip";
import { useKeyPointProgress } from "../answer/KeyPoints";
import type { AnswerRatings } from "../answer/ratings";
import { answerNav, resizeRequest, stepTarget, type AnswerNav } from "../answer/text";
import { codingLanguageLabel } from "../../session/code/languages";
import type { LiveActions } from "../../session/useLiveSession";
import { currentAnswer, currentQuestion, retryTarget, SCREENSHOT_QUESTION_TEXT, type AnswerRecord, type LiveState } from "../../session/state";
import { CaptureChip, SessionTimer, StatusPill } from "./HeaderParts";
import { LiveBanners, type BannerHandlers } from "./LiveBanners";
import { LiveOrb } from "./LiveOrb";
import { liveTurn, QuestionCard } from "./QuestionCard";
import type { SidePanel, SidePanelTab } from "./sidePanel";
import type { CaptureHealth } from "../../session/health";
import { orbState } from "../../session/status";
import { DevStrip, useDevSimulate } from "./WindowOptions";

export type PanelMode = "compact" | "expanded";

/** What other parts of the live screen draw into the frame. Every slot is optional. */
export interface LiveSlots {
  /** The notice region's content (privacy line, audio panel, screenshot status, recovery rows). */
  notice?: ComponentChildren;
  headerStart?: ComponentChildren;
  /** Health pills, the phone companion button, the window options menu. */
  headerEnd?: ComponentChildren;
  /** Window buttons drawn by the app; empty here, the window manager draws them. */
  windowControls?: ComponentChildren;
  /** The content of a side-panel tab. */
  sidePanel?: (tab: SidePanelTab) => ComponentChildren;
  /** The answer settings bar at the bottom (non-mock sessions). */
  settingsBar?: ComponentChildren;
  /** The main column of a mock session: the heard strip and the practice panel. */
  practice?: ComponentChildren;
  /** The whole screen of a mock session with video, given the banners and the notices. */
  videoRoom?: (chrome: { banners: ComponentChildren; notice: ComponentChildren }) => ComponentChildren;
}

export interface LiveViewProps extends Omit<BannerHandlers, "onDismissError"> {
  live: LiveState;
  actions: LiveActions;
  /** This screen's session, so that a refusal naming it is not offered as another one to end. */
  sessionId?: string;
  mode: PanelMode;
  onModeChange: (mode: PanelMode) => void;
  mockInterview: boolean;
  videoInterview: boolean;
  title: string;
  ratings: AnswerRatings;
  /** The latest microphone level, read by the header orb on each frame. */
  audioAmplitude?: () => number;
  /** Given only while capture is not "active". */
  captureHealth?: CaptureHealth;
  /** The orb listens for a moment after the user talks over the app's voice. */
  bargeIn?: boolean;
  onEnd: () => void;
  /** Absent while no screenshot can be taken; the reason says why. */
  onScreenshot?: () => void;
  screenshotUnavailableReason?: string;
  loadWalkthrough?: (answerId: string) => Promise<unknown>;
  reader?: AnswerReader;
  /** The keys of the previous and next answer, as shown. */
  historyKeys?: [string, string];
  sidePanel: SidePanel;
  slots?: LiveSlots;
}

interface AnswerHandlers {
  onRetry?: () => void;
  onCodeLanguage?: (language: string) => void;
  onShorter?: () => void;
  onLonger?: () => void;
  onSimpler?: () => void;
}

/** The shown answer's handlers: every re-ask first releases a pinned or viewed answer. */
function answerHandlers(live: LiveState, actions: LiveActions, shown: AnswerRecord | null): AnswerHandlers {
  const release = () => {
    if (live.pinnedAnswerId !== null) actions.pin(live.pinnedAnswerId, false);
    if (live.viewedAnswerId !== null) actions.viewAnswer(null);
  };
  if (!shown) return {};
  const ended = live.state === "ended";
  const complete = shown.status === "complete";
  const question = shown.question_id ? live.questions[shown.question_id] : undefined;
  const questionText = question?.text?.trim() ? question.text : undefined;
  const screenshot = shown.source === "screenshot" || question?.text === SCREENSHOT_QUESTION_TEXT;
  const retry = retryTarget(live, shown);
  const onRetry = retry
    ? () => {
        release();
        if (retry.via === "chat") actions.chat(retry.text);
        else actions.answer(retry.text);
      }
    : undefined;

  let resize: { onShorter?: () => void; onLonger?: () => void; onSimpler?: () => void } = {};
  if (complete && (shown.source === "auto" || shown.source === "manual") && questionText && !screenshot && !ended) {
    const step = (dir: -1 | 1) => {
      const next = resizeRequest(live.settings.length, shown.size, dir);
      if (!next) return undefined;
      return () => {
        release();
        if ("size" in next) actions.answer(questionText, { size: next.size });
        else {
          actions.setLength(next.length);
          actions.answer(questionText);
        }
      };
    };
    resize = {
      onShorter: step(-1),
      onLonger: step(1),
      onSimpler: () => {
        release();
        actions.answer(questionText, { simpler: true, ...(shown.size ? { size: shown.size as never } : {}) });
      },
    };
  }

  const chatCurrent = shown.source === "chat" && complete && live.currentAnswerId === shown.answer_id;
  const onCodeLanguage =
    !ended && (chatCurrent || (shown.source !== "chat" && questionText))
      ? (language: string) => {
          release();
          if (shown.source === "chat") {
            actions.setCodingLanguage(language);
            actions.chat(`Now in ${codingLanguageLabel(language)}`);
          } else actions.setCodingLanguage(language, questionText);
        }
      : undefined;
  return { onRetry, onCodeLanguage, ...resize };
}

// A hook of its own: the memo keeps its factory until the answers change, and a factory made in
// LiveView's render would keep that whole render (its props and every element in them) until then.
function useAnswerNav(live: LiveState): AnswerNav {
  return useMemo(() => answerNav(live), [live.answerOrder, live.answers, live.currentAnswerId, live.viewedAnswerId, live.pinnedAnswerId, live.browseFromAnswerId]);
}

// Its handlers are made here from the few values they need, not in LiveView's render, so that a button
// holding one keeps only those.
function HistoryBar({ nav, viewAnswer, keys }: { nav: AnswerNav; viewAnswer: (answerId: string | null) => void; keys: [string, string] }) {
  const step = (dir: -1 | 1) => {
    const target = stepTarget(nav, dir);
    if (target !== undefined) viewAnswer(target);
  };
  return (
    <nav class="answer-history" aria-label="Answer history">
      <IconButton label="Previous answer" tip={`Previous answer (${keys[0]})`} icon={<ChevronLeft size={16} />} disabled={!nav.canPrev} onClick={() => step(-1)} />
      <span class="answer-history-label" aria-live="polite">
        {nav.label}
      </span>
      <IconButton label="Next answer" tip={`Next answer (${keys[1]})`} icon={<ChevronRight size={16} />} disabled={!nav.canNext} onClick={() => step(1)} />
      {nav.browsing && (
        <Button variant={nav.newAnswer ? "primary" : "ghost"} size="sm" onClick={() => viewAnswer(null)}>
          {nav.newAnswer ? "New answer — back to live" : "Back to live"}
        </Button>
      )}
    </nav>
  );
}

const TABS: Array<{ value: SidePanelTab; label: string }> = [
  { value: "transcript", label: "Transcript" },
  { value: "chat", label: "Chat" },
  { value: "reading", label: "Reading" },
];

function SideAside({ panel, content }: { panel: SidePanel; content?: (tab: SidePanelTab) => ComponentChildren }) {
  useEffect(() => {
    if (panel.wide) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) panel.setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [panel.wide]);
  return (
    <aside class="live-side" aria-label="Transcript, chat and reading">
      <div class="live-side-head">
        <div role="tablist" aria-label="Session panels" class="live-side-tabs">
          {TABS.map((t) => (
            <button
              key={t.value}
              type="button"
              role="tab"
              id={`live-side-tab-${t.value}`}
              aria-selected={panel.tab === t.value}
              aria-controls="live-side-panel"
              tabIndex={panel.tab === t.value ? 0 : -1}
              class="live-side-tab"
              onClick={() => panel.setTab(t.value)}
            >
              {t.label}
            </button>
          ))}
        </div>
        <IconButton label="Hide panel" icon={<X size={16} />} onClick={() => panel.setOpen(false)} />
      </div>
      <div id="live-side-panel" role="tabpanel" aria-labelledby={`live-side-tab-${panel.tab}`} class="live-side-body">
        {content ? content(panel.tab) : <p class="answer-muted">Nothing here yet.</p>}
      </div>
    </aside>
  );
}

export function LiveView(props: LiveViewProps) {
  const { live, actions, mode, mockInterview, sidePanel } = props;
  const slots = props.slots ?? {};
  const compact = mode === "compact";
  const ended = live.state === "ended";
  const paused = live.state === "paused";
  const sttMock = live.providers.stt?.state === "mock";
  useDevSimulate(sttMock, actions.simulate);

  const shown = currentAnswer(live);
  const nav = useAnswerNav(live);
  const keyPoints = useKeyPointProgress(live, shown);
  const handlers = answerHandlers(live, actions, shown);

  const banners = (
    <LiveBanners
      live={live}
      sessionId={props.sessionId}
      on={{
        onReconnect: props.onReconnect,
        onBuyMinutes: props.onBuyMinutes,
        onEndOtherSession: props.onEndOtherSession,
        onDismissError: actions.dismissError,
      }}
    />
  );
  const notice = slots.notice ? (
    <div class="live-notices" role="region" aria-label="Session notices and recovery controls" tabIndex={-1}>
      {slots.notice}
    </div>
  ) : null;

  if (mockInterview && props.videoInterview) {
    return <div class="live-screen is-video">{slots.videoRoom?.({ banners, notice })}</div>;
  }

  const textOnly = live.providers.stt?.state === "disabled";
  return (
    <div class={["live-screen", compact ? "is-compact" : "is-expanded"].join(" ")} data-mode={mode}>
      <header class="live-header" onMouseDown={dragFromPress}>
        <MacDragSpacer />
        {slots.headerStart}
        <LiveOrb size={compact ? 30 : 42} state={orbState(live.state, textOnly, props.bargeIn === true)} amplitude={props.audioAmplitude} />
        <span class="live-title" title={props.title}>
          {props.title}
        </span>
        <StatusPill connection={live.connection} state={live.state} providers={live.providers} />
        {!compact && props.captureHealth && <CaptureChip health={props.captureHealth} state={live.state} />}
        <SessionTimer startedAt={live.startedAt} state={live.state} />
        <span class="live-header-end">
          {slots.headerEnd}
          {!compact && (
            <IconButton
              label={sidePanel.open ? "Hide transcript panel" : "Show transcript panel"}
              tip={sidePanel.open ? "Hide transcript panel" : "Show transcript, chat and reading"}
              icon={sidePanel.open ? <PanelRightClose size={16} /> : <PanelRight size={16} />}
              aria-pressed={sidePanel.open}
              onClick={() => sidePanel.setOpen(!sidePanel.open)}
            />
          )}
          <IconButton
            label={compact ? "Switch to expanded mode" : "Switch to compact mode"}
            tip={compact ? "Expand" : "Compact"}
            icon={compact ? <Maximize2 size={16} /> : <Minimize2 size={16} />}
            onClick={() => props.onModeChange(compact ? "expanded" : "compact")}
          />
          {(compact || mockInterview) && (
            <Button variant="danger" size="sm" disabled={ended} onClick={props.onEnd}>
              End
            </Button>
          )}
          {slots.windowControls}
        </span>
      </header>
      {banners}
      {notice}
      {paused && !ended && (
        <div class="live-paused" role="status">
          <span>Paused — Velto isn’t listening or answering.</span>
          <Button variant="secondary" size="sm" onClick={actions.resume}>
            Resume
          </Button>
        </div>
      )}
      <div class="live-body">
        <main class="live-main">
          {mockInterview ? (
            slots.practice
          ) : (
            <>
              <QuestionCard question={currentQuestion(live)} live={liveTurn(live)} compact={compact} />
              {nav.liveIndex > 0 && live.pinnedAnswerId === null && (
                <HistoryBar nav={nav} viewAnswer={actions.viewAnswer} keys={props.historyKeys ?? ["Alt+←", "Alt+→"]} />
              )}
              <AnswerCard
                answer={shown}
                pinned={shown !== null && live.pinnedAnswerId === shown.answer_id}
                onPin={(pinned) => shown && actions.pin(shown.answer_id, pinned)}
                onRetry={handlers.onRetry}
                onStop={actions.stop}
                compact={compact}
                autoAnswer={live.settings.auto_answer !== false}
                progress={keyPoints?.progress ?? null}
                onTogglePoint={keyPoints?.toggle}
                reader={props.reader}
                onCodeLanguage={handlers.onCodeLanguage}
                onShorter={handlers.onShorter}
                onLonger={handlers.onLonger}
                onSimpler={handlers.onSimpler}
                rating={shown ? props.ratings.get(shown.answer_id) : null}
                onRate={shown ? (rating, reason) => props.ratings.rate(shown.answer_id, rating, reason) : undefined}
                loadWalkthrough={props.loadWalkthrough}
              />
              <DeliveryTip turnOrder={live.turnOrder} turns={live.turns} active={!paused && !ended} />
            </>
          )}
        </main>
        {sidePanel.open && <SideAside panel={sidePanel} content={slots.sidePanel} />}
      </div>
      {sttMock && !ended && <DevStrip onSimulate={actions.simulate} />}
      {!mockInterview && slots.settingsBar}
    </div>
  );
}

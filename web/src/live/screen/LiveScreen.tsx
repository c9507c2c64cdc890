// The live screen: one live connection per session, the window set up for it, and the frame around
// the question and the answer.
//
// How the pieces fit together (add new pieces through these, not around them):
// - `useLiveSession` gives `live` (the session state), `actions` and `client` (the socket).
// - State kept here: `mode` (compact/expanded, stored), `alwaysOnTop`, `sidePanel` (useSidePanel:
//   open, tab, show(tab)), the end flow (endFlow.ts: `ending` once the user confirmed), `tool` (a header
//   tool the window options asked for: "companion" or "critique", set 400 ms after switching to expanded),
//   the in-window key map (read once) and the read-aloud player (`reader` for the answer card).
// - `appSpeaking` (a ref) is true while the app's own voice is audible (read-aloud playing, or the
//   practice interviewer's voice); captured audio is not forwarded meanwhile. While either is about to
//   speak or speaking, the barge-in detector stops it when the candidate talks over it.
// - Other features plug in as `LiveScreenParts`, hooks given a `LivePartContext`:
//   capture → `LiveCapture` (capture.ts: chip health, recovery messages, "Retry audio", stop,
//   microphone level, its pills for the header and its panel for the notices);
//   screenshot → `LiveScreenshot` (request, unavailable reason, status line, error);
//   tools → `LiveTools` (header buttons and notice cards: tools/LiveTools.tsx, the phone companion and
//   the defense card); practice → `LivePractice` (practice/usePractice.tsx: the interviewer's voice,
//   the practice panel and the video room). `PARTS` at the bottom wires them for the router's screen.
// - `LiveView` draws the frame and takes `LiveSlots`: notice, headerStart, headerEnd, windowControls
//   (empty: the window manager draws the window's buttons), sidePanel(tab) (transcript, chat, reading
//   from panel/), settingsBar (keys/AnswerSettingsBar), practice and videoRoom. A piece that is not
//   there yet leaves its slot empty.
// - Keys: in-window keys through `useInWindowHotkeys` (keys/hotkeys.ts); global shortcuts arrive
//   through `useGlobalShortcut` and this screen handles answer, screenshot, prevAnswer, nextAnswer,
//   togglePause and copyAnswer.
// - While it is open no update installs, and the window-privacy status line leads the notices while
//   the shield is on.
import type { ComponentChildren } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { apiBaseUrl, apiClient, WEB_APP_URL } from "../../api";
import type { User } from "../../api/endpoints";
import { SignInAgain } from "../../account/SignInAgain";
import { Button } from "../../kit/Button";
import { useLatest, useMounted, useTimer } from "../../kit/hooks";
import { adjustGlassOpacity } from "../../prefs/appearance";
import { openBilling, openWebLink, reportProblemUrl } from "../../prefs/close";
import { clipboard } from "../../native/native";
import { PrivacyStatusLine, usePrivacyLineShown } from "../../prefs/privacy";
import { settings } from "../../prefs/settings";
import { useGlobalShortcut } from "../../prefs/shortcuts";
import { setLiveSessionActive } from "../../prefs/update";
import { applyAlwaysOnTop, getAlwaysOnTop, setWindowMode } from "../../prefs/window";
import { answerPlainText, answerNav, stepTarget } from "../answer/text";
import { useAnswerRatings } from "../answer/ratings";
import type { LaunchOptions } from "../../session/launch";
import { initialLiveSettings, speechLang, writeLiveDefault } from "../../session/options";
import { currentAnswer } from "../../session/state";
import { AnswerSettingsBar, sessionSettings } from "../keys/AnswerSettingsBar";
import { formatHotkey, isMacPlatform, readHotkeys, useInWindowHotkeys } from "../keys/hotkeys";
import { ChatComposer, ChatPanel } from "../panel/ChatPanel";
import { ReadingPanel } from "../panel/ReadingPanel";
import { transcriptLines } from "../../session/transcript/transcript";
import { TranscriptView } from "../../session/transcript/TranscriptView";
import "../../session/transcript/panel.css";
import { useAnswerReader } from "../speech/ReadAloudBar";
import { usePractice, type LivePractice, type PracticeContext } from "../../practice/usePractice";
import { useBargeIn } from "../../practice/voice/bargeIn";
import { useLiveTools, type LiveTools } from "../tools/LiveTools";
import { useLiveSession } from "../../session/useLiveSession";
import type { LivePartContext } from "../../session/livePart";
import type { LiveSessionRecord } from "../../session/record";
import { useScreenshotQuestion } from "../screenshot/useScreenshotQuestion";
import { AudioConnectionPanel } from "./AudioConnectionPanel";
import { LiveHealthPills } from "./AudioHealthPills";
import { useCaptureBridge } from "../../session/useCaptureBridge";
import { noCapture, type LiveCapture } from "./capture";
import { EndView } from "./EndView";
import { useEndFlow } from "./endFlow";
import { LiveView, type LiveSlots, type PanelMode } from "./LiveView";
import { useSidePanel } from "./sidePanel";
import { endViewKind } from "../../session/status";
import { WindowOptions, type LiveTool } from "./WindowOptions";
import "./live.css";

export interface LiveScreenProps {
  session: LiveSessionRecord;
  launch: LaunchOptions;
  onExit: () => void;
  onViewReview: () => void;
  signInExpired: boolean;
  email: string | null;
  onSignedInAgain: (user: User) => void;
}

/** What the screenshot question gives the frame. */
export interface LiveScreenshot {
  /** Absent while no screenshot can be taken. */
  request?: () => void;
  unavailableReason?: string;
  statusLine?: ComponentChildren;
  error?: string | null;
  dismissError?: () => void;
}

const ignore = () => {};

/**
 * The parts of the screen that other features provide. Each is a hook, called on every render of the
 * screen in the same order; a missing part leaves its place empty.
 */
export interface LiveScreenParts {
  /** Audio capture for the session; absent, nothing is captured. */
  capture?: (ctx: LivePartContext) => LiveCapture;
  /** The screenshot question; `ready` says the session can take one now. */
  screenshot?: (ctx: LivePartContext & { ready: boolean }) => LiveScreenshot;
  /** The header tools; `tool` is the one the window options asked to open (cleared by `opened`). */
  tools?: (ctx: LivePartContext & { tool: LiveTool | null; opened: () => void }) => LiveTools;
  /** Practice sessions: the interviewer's voice, the practice panel and the video room. */
  practice?: (ctx: PracticeContext) => LivePractice;
}

const NO_PRACTICE: LivePractice = { audible: false, speaking: false, interrupt: () => {}, outputLevel: () => 0 };
const silence = () => 0;

export function LiveScreen({ session, launch, onExit, onViewReview, signInExpired, email, onSignedInAgain, parts = {} }: LiveScreenProps & { parts?: LiveScreenParts }) {
  const mock = session.type === "mock";
  const ratings = useAnswerRatings((answerId, rating, reason) => apiClient.rateAnswer(session.id, answerId, rating, reason));
  const [initial] = useState(() => initialLiveSettings(session));
  const { live, actions, client } = useLiveSession(
    apiBaseUrl,
    session.id,
    initial,
    () => apiClient.liveTicket(session.id),
    true,
    { storeDefault: writeLiveDefault },
  );
  const latest = useLatest(live);
  const mounted = useMounted();

  const [mode, setMode] = usePanelMode();
  const [alwaysOnTop, setAlwaysOnTop] = useAlwaysOnTop();
  useLiveSessionMark();
  const privacyLine = usePrivacyLineShown();

  const appSpeaking = useRef(false);
  const stopCapture = useRef(() => {});
  const { ending, end } = useEndFlow(live, actions.end, () => stopCapture.current(), () => apiClient.endSession(session.id), onExit);

  // Read-aloud, in the language the shown answer is written in.
  const shownAnswer = currentAnswer(live);
  const readLanguage = speechLang(session.answer_language || session.language, String(shownAnswer?.answer.direct_answer ?? ""));
  const { player, reader } = useAnswerReader(readLanguage);
  useReadingFollowsAnswer(player, shownAnswer?.answer_id ?? null);
  const clear = () => {
    player.stop();
    actions.clear();
  };
  const ctx: LivePartContext = {
    session,
    launch,
    live,
    actions,
    client,
    compact: mode === "compact",
    mock,
    signInExpired,
    ending,
    appSpeaking,
  };
  const capture = parts.capture ? parts.capture(ctx) : noCapture(live.connection);
  stopCapture.current = capture.stop;
  const ready = !signInExpired && live.state !== "ended" && live.connection === "open";
  const screenshot: LiveScreenshot = parts.screenshot?.({ ...ctx, ready }) ?? {};
  const sidePanel = useSidePanel(mode);

  const { tool, openTool, opened } = useToolAfterGrowing(setMode);
  const tools = parts.tools?.({ ...ctx, tool, opened }) ?? {};

  const ended = live.state === "ended";
  const compact = mode === "compact";
  const [hotkeys] = useState(() => readHotkeys());
  const [mac] = useState(() => isMacPlatform());
  const chatInput = useRef<HTMLTextAreaElement>(null);
  const focusChatInput = useFocusOnNextFrame(chatInput);
  const focusChat = () => {
    if (compact) setMode("expanded");
    sidePanel.show("chat");
    focusChatInput();
  };
  const step = (dir: -1 | 1) => {
    const target = stepTarget(answerNav(latest.current), dir);
    if (target !== undefined) actions.viewAnswer(target);
  };
  const lines = useMemo(() => transcriptLines(live), [live.turnOrder, live.turns]);

  const practice =
    parts.practice?.({
      ...ctx,
      micLevel: capture.micAmplitude ?? silence,
      onEnd: () => void end(),
      onViewReport: onViewReview,
      keys: { answer: formatHotkey(hotkeys.answer ?? "", mac), listen: formatHotkey(hotkeys.toggleListening ?? "", mac) },
    }) ?? NO_PRACTICE;
  appSpeaking.current = player.status === "playing" || practice.audible;
  // The candidate talking over the app's voice stops it; the orb listens for a moment.
  const [bargeIn, setBargeIn] = useBriefFlag(2000);
  useBargeIn(
    practice.speaking || player.status === "playing",
    capture.micAmplitude ?? silence,
    () => (practice.speaking ? practice.outputLevel() : 0.5),
    () => {
      practice.interrupt();
      player.stop();
      setBargeIn(true);
    },
  );
  useInWindowHotkeys(
    hotkeys,
    {
      answer: () => (mock ? actions.mockNext() : actions.answer()),
      clear,
      toggleListening: actions.togglePause,
      focusChat,
      prevAnswer: () => step(-1),
      nextAnswer: () => step(1),
      screenshot: screenshot.request,
    },
    !ended,
    mac,
  );

  useGlobalShortcut((action) => {
    const s = latest.current;
    switch (action) {
      case "answer":
        actions.answer();
        break;
      case "screenshot":
        screenshot.request?.();
        break;
      case "prevAnswer":
      case "nextAnswer":
        step(action === "prevAnswer" ? -1 : 1);
        break;
      case "togglePause":
        actions.togglePause();
        break;
      case "copyAnswer": {
        const shown = currentAnswer(s);
        if (shown?.has_content) void clipboard.writeText(answerPlainText(shown.answer as unknown as Record<string, unknown>)).catch(ignore);
        break;
      }
    }
  });

  const endOther = async (otherId: string) => {
    await apiClient.endSession(otherId).catch(ignore);
    if (mounted.current) client.connect();
  };
  const buyMinutes = () => void openBilling().catch(ignore);

  const kind = endViewKind(live, ending, mock);
  useQuietAtEnd(kind, () => {
    player.stop();
    practice.interrupt();
  });
  if (kind) {
    return <EndView kind={kind} onBuyMinutes={buyMinutes} onViewReview={onViewReview} onExit={onExit} />;
  }

  const recovery: ComponentChildren[] = [];
  if (mock && ended && !ending) {
    recovery.push(
      <div key="over" class="live-recovery-row">
        <span>This round is over.</span>
        <Button size="sm" onClick={onExit}>
          Back to home
        </Button>
      </div>,
    );
  }
  if (signInExpired) {
    const offline = live.connection === "closed" && !ended;
    recovery.push(
      <SignInAgain
        key="signin"
        email={email}
        message={
          offline
            ? "Your sign-in has expired, so Velto can't reconnect. Sign in again to carry on with this session."
            : "Your sign-in has expired. The session carries on, but sign in again so Velto can reconnect if the connection drops."
        }
        onSignedIn={(user) => {
          onSignedInAgain(user);
          if (latest.current.connection === "closed") client.connect();
        }}
      />,
    );
  }
  if (capture.messages.length > 0 && !ended) {
    recovery.push(
      <div key="capture" class="live-recovery-row is-warning">
        <span>{capture.messages.join(" ")}</span>
        <Button variant="secondary" size="sm" loading={capture.restarting} loadingText="Restarting audio…" disabled={ended || ending} onClick={capture.restart}>
          Retry audio
        </Button>
      </div>,
    );
  }
  if (screenshot.error) {
    recovery.push(
      <div key="screenshot" class="live-recovery-row is-error">
        <span>{screenshot.error}</span>
        <Button variant="ghost" size="sm" aria-label="Dismiss" onClick={screenshot.dismissError}>
          Dismiss
        </Button>
      </div>,
    );
  }
  const notice =
    privacyLine || capture.panel || screenshot.statusLine || recovery.length > 0 || tools.notice ? (
      <>
        {privacyLine && <PrivacyStatusLine />}
        {capture.panel}
        {screenshot.statusLine}
        {recovery.length > 0 && <div class="live-recovery">{recovery}</div>}
        {tools.notice}
      </>
    ) : undefined;

  const chatShown = sidePanel.open && sidePanel.tab === "chat";
  const slots: LiveSlots = {
    notice,
    practice: practice.practice,
    videoRoom: practice.videoRoom,
    sidePanel: (tab) => {
      if (tab === "transcript") return <TranscriptView lines={lines} onCorrectSpeaker={ended ? undefined : actions.correctSpeaker} />;
      if (tab === "reading") return <ReadingPanel answer={shownAnswer} />;
      return (
        <div class="chat-tab">
          <ChatPanel live={live} onAskAgain={ended ? undefined : actions.chat} />
          <ChatComposer ref={chatInput} onSend={actions.chat} disabled={ended} />
        </div>
      );
    },
    settingsBar: (
      <AnswerSettingsBar
        {...sessionSettings(live, actions)}
        paused={live.state === "paused"}
        ended={ended}
        hotkeys={hotkeys}
        mac={mac}
        compact={compact}
        wide={sidePanel.wide}
        chatOpen={chatShown}
        onAnswer={() => actions.answer()}
        onScreenshot={screenshot.request}
        screenshotUnavailableReason={screenshot.unavailableReason}
        onToggleChat={() => {
          if (!chatShown) focusChat();
          else if (sidePanel.wide) sidePanel.setTab("transcript");
          else sidePanel.setOpen(false);
        }}
        onClear={clear}
        onTogglePause={actions.togglePause}
        onEnd={() => void end()}
      />
    ),
    headerEnd: (
      <>
        {capture.pills}
        {!compact && tools.headerEnd}
        <WindowOptions
          alwaysOnTop={alwaysOnTop}
          onAlwaysOnTop={setAlwaysOnTop}
          onSeeThrough={adjustGlassOpacity}
          compact={compact}
          mock={mock}
          ended={ended}
          onOpenTool={openTool}
          onReport={() => void openWebLink(reportProblemUrl(WEB_APP_URL)).catch(ignore)}
        />
      </>
    ),
  };
  return (
    <LiveView
      live={live}
      actions={actions}
      sessionId={session.id}
      mode={mode}
      onModeChange={setMode}
      mockInterview={mock}
      videoInterview={session.video === true}
      title={session.title?.trim() || "Velto"}
      ratings={ratings}
      audioAmplitude={capture.micAmplitude}
      captureHealth={capture.health === "active" ? undefined : capture.health}
      onEnd={() => void end()}
      onReconnect={() => client.connect()}
      onEndOtherSession={endOther}
      onBuyMinutes={buyMinutes}
      onScreenshot={screenshot.request}
      screenshotUnavailableReason={screenshot.unavailableReason}
      loadWalkthrough={(answerId) => apiClient.spokenWalkthrough(session.id, answerId)}
      reader={reader}
      bargeIn={bargeIn}
      historyKeys={[formatHotkey(hotkeys.prevAnswer ?? "", mac), formatHotkey(hotkeys.nextAnswer ?? "", mac)]}
      sidePanel={sidePanel}
      slots={slots}
    />
  );
}

// The screen's long-lived effects, each in a hook of its own: an effect keeps the closure it was made
// with until its dependencies change, and a closure made in LiveScreen's render would keep that whole
// render (its state, slots and elements) alive with it.

/** The panel mode, stored and applied to the window on every change. */
function usePanelMode(): [PanelMode, (mode: PanelMode) => void] {
  const [mode, setMode] = useState<PanelMode>(() => settings.panelMode.get());
  useEffect(() => {
    settings.panelMode.set(mode);
    void setWindowMode(mode).catch(ignore);
  }, [mode]);
  return [mode, setMode];
}

/** Always-on-top, applied and stored on every change. */
function useAlwaysOnTop(): [boolean, (on: boolean) => void] {
  const [alwaysOnTop, setAlwaysOnTop] = useState(() => getAlwaysOnTop());
  useEffect(() => {
    void applyAlwaysOnTop(alwaysOnTop);
  }, [alwaysOnTop]);
  return [alwaysOnTop, setAlwaysOnTop];
}

/** No update installs while this screen is open. */
function useLiveSessionMark() {
  useEffect(() => {
    setLiveSessionActive(true);
    return () => setLiveSessionActive(false);
  }, []);
}

/**
 * A reading plays only under its own answer, whose bar offers Pause and Stop: when another answer (or
 * none) is shown, the reading stops.
 */
function useReadingFollowsAnswer(player: { status: string; key: string | null; stop: () => void }, shownId: string | null) {
  useEffect(() => {
    if (player.status !== "idle" && player.key !== shownId) player.stop();
  }, [shownId, player.status, player.key]);
}

/** The end view offers no Pause or Stop: the app's own voice goes quiet when it replaces the layout. */
function useQuietAtEnd(kind: string | null, quiet: () => void) {
  const latest = useLatest(quiet);
  useEffect(() => {
    if (kind) latest.current();
  }, [kind]);
}

/** A header tool asked for from compact mode opens once the window has grown. */
function useToolAfterGrowing(setMode: (mode: PanelMode) => void) {
  const [tool, setTool] = useState<LiveTool | null>(null);
  const timer = useTimer();
  const openTool = (next: LiveTool) => {
    setMode("expanded");
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setTool(next), 400);
  };
  return { tool, openTool, opened: () => setTool(null) };
}

/** Focuses the element on the frame after the next render (once the panel holding it is drawn). */
function useFocusOnNextFrame(el: { readonly current: HTMLElement | null }): () => void {
  const [asked, setAsked] = useState(0);
  useEffect(() => {
    if (!asked) return;
    const frame = requestAnimationFrame(() => el.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [asked]);
  return () => setAsked((n) => n + 1);
}

/** A flag that turns itself off `ms` after it was turned on. */
function useBriefFlag(ms: number): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!on) return;
    const timer = setTimeout(() => setOn(false), ms);
    return () => clearTimeout(timer);
  }, [on]);
  return [on, setOn];
}

/** Capture through the capture bridge: its pills in the header, its panel among the notices. */
function useBridgeCapture(ctx: LivePartContext): LiveCapture {
  const bridge = useCaptureBridge(ctx.launch, ctx.client, ctx.live, ctx.appSpeaking);
  return {
    health: bridge.captureHealth,
    messages: bridge.messages,
    restarting: bridge.restarting,
    restart: bridge.start,
    stop: bridge.end,
    micAmplitude: bridge.micAmplitude,
    pills: <LiveHealthPills feed={bridge.healthFeed} compact={ctx.compact} />,
    panel: (
      <AudioConnectionPanel
        connection={ctx.live.connection}
        paused={ctx.live.state === "paused"}
        ended={bridge.ended || ctx.ending}
        signInExpired={ctx.signInExpired}
        mic={bridge.mic}
        meeting={bridge.meeting}
        restarting={bridge.restarting}
        compact={ctx.compact}
        onRestart={bridge.start}
        onReconnect={() => ctx.client.connect()}
      />
    ),
  };
}

// The parts other features provide, wired once for the router's screen.
const PARTS: LiveScreenParts = {
  capture: useBridgeCapture,
  screenshot: ({ session, ready }) => useScreenshotQuestion({ sessionId: session.id, ready }),
  tools: useLiveTools,
  practice: usePractice,
};

export default function LiveRoute(props: LiveScreenProps) {
  return <LiveScreen {...props} parts={PARTS} />;
}

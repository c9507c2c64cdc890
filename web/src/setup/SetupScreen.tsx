// "New session": four steps (the kind of session, who Velto hears, the documents, how it answers), the
// ready check and the start. A start creates the session on the backend and hands it, with its launch
// options, to the router, which opens the live screen.
//
// Offers: SetupScreen (default export), SetupScreenProps.

import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { Check } from "lucide-preact";
import { SignInAgain } from "../account/SignInAgain";
import {
  ApiError,
  apiBaseUrl,
  apiClient,
  formatTimeUntil,
  localTzOffset,
  tokenExpiresAt,
  type SessionType,
  type User,
} from "../api";
import { Button, ErrorNotice, Notice, useEntitlements } from "../kit";
import { errorText } from "../kit/format";
import { motionLevel } from "../kit/motion";
import type { AudioApp } from "../native/bridge";
import { AppHeader, type AppChrome } from "../prefs/chrome";
import { openBilling } from "../prefs/close";
import { confirmAction } from "../kit/dialogs";
import { settings } from "../prefs/settings";
import type { LiveSession } from "../session/record";
import { UpdateBanner, updateGateBeforeSession, useUpdatePhase } from "../prefs/update";
import { AnswerOptionsStep, useAnswerChoices } from "./AnswerOptionsStep";
import { AudioTestPanel, listenToLabel } from "./AudioTestPanel";
import { sentDocumentIds, workspaceLanguages, type Workspace } from "./documents";
import { initialSetupDocs, setupDocsReducer, type SetupDocs, type SetupDocsEvent } from "./documentsState";
import { DocumentsStep } from "./DocumentsStep";
import type { LaunchOptions } from "../session/launch";
import { ListenStep } from "./ListenStep";
import { ANSWER_LENGTH_OPTIONS, ANSWER_STYLE_OPTIONS } from "../session/options";
import { localPreflightChecks, type CheckRow } from "./preflight";
import { PreflightPanel } from "./PreflightPanel";
import {
  buildSessionDraft,
  buildStartLaunch,
  currentSetupChoices,
  DEFAULT_PRACTICE,
  isCallType,
  isSessionType,
  minutesLeftLine,
  offerMissing,
  signInWarning,
  startButtonState,
  stepSummaries,
  type PracticeChoices,
  type StepId,
  type TrackerContext,
} from "./session";
import { SessionStep, START_FORM } from "./SessionStep";
import { checkChosenApp, isBrowserApp } from "../session/sources";
import { TrackerContextCard, TrackerImport } from "./TrackerImport";
import { useListenChoice } from "./useListenChoice";
import { WorkspacePicker } from "./WorkspacePicker";
import "./setup.css";

export interface SetupScreenProps {
  user: User | null;
  chrome: AppChrome;
  notice?: ComponentChildren;
  initialType?: string;
  initialJobId?: string;
  onSignedInAgain: (user: User) => void;
  onStart: (session: LiveSession, launch: LaunchOptions) => void;
}

type StartWarning = { kind: "idle"; app: AudioApp; playing: AudioApp } | { kind: "gone"; text: string };

const STEPS: ReadonlyArray<{ id: StepId; title: string; line: string }> = [
  { id: "session", title: "What kind of session?", line: "Velto tunes its answers to it." },
  { id: "listen", title: "Who should Velto hear?", line: "Nothing is captured until you press Start (or test your audio)." },
  { id: "context", title: "What should answers draw on?", line: "Your resume and the job post make answers specific to you." },
  { id: "answers", title: "How should Velto answer?", line: "You can change these during the session too." },
];

const WIDE = "(min-width: 768px)";

function useWide(): boolean {
  const read = () => typeof matchMedia === "function" && matchMedia(WIDE).matches;
  const [wide, setWide] = useState(read);
  useEffect(() => {
    if (typeof matchMedia !== "function") return;
    const query = matchMedia(WIDE);
    const update = () => setWide(query.matches);
    query.addEventListener("change", update);
    update();
    return () => query.removeEventListener("change", update);
  }, []);
  return wide;
}

// The step most visible in the scrolling area.
function useCurrentStep(root: { current: HTMLElement | null }): StepId {
  const [current, setCurrent] = useState<StepId>("session");
  useEffect(() => {
    const el = root.current;
    if (!el || typeof IntersectionObserver !== "function") return;
    const ratios = new Map<string, number>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) ratios.set(e.target.id, e.intersectionRatio);
        let best: StepId = "session";
        let most = -1;
        for (const s of STEPS) {
          const r = ratios.get(`step-${s.id}`) ?? 0;
          if (r > most) {
            most = r;
            best = s.id;
          }
        }
        setCurrent(best);
      },
      { root: el, threshold: [0, 0.25, 0.5, 0.75, 1] },
    );
    for (const s of STEPS) {
      const section = el.querySelector(`#step-${s.id}`);
      if (section) observer.observe(section);
    }
    return () => observer.disconnect();
  }, []);
  return current;
}

const FOCUSABLE = "input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled]), [tabindex='0']";

function goToStep(id: StepId) {
  const section = document.getElementById(`step-${id}`);
  if (!section) return;
  section.scrollIntoView({ behavior: motionLevel() === "full" ? "smooth" : "auto", block: "start" });
  section.querySelector<HTMLElement>(FOCUSABLE)?.focus({ preventScroll: true });
}

const SECOND = 1000;

// The setup's documents: a reducer whose latest state async work can read at once, between renders.
function useSetupDocs(init: () => SetupDocs, alive: { current: boolean }) {
  const state = useRef<SetupDocs | null>(null);
  state.current ??= init();
  const [, render] = useState(0);
  const dispatch = useCallback((e: SetupDocsEvent) => {
    const next = setupDocsReducer(state.current!, e);
    if (next === state.current || !alive.current) return;
    state.current = next;
    render((n) => n + 1);
  }, []);
  return { docsState: state.current, dispatch, latest: () => state.current! };
}

export default function SetupScreen({ user, chrome, notice, initialType, initialJobId, onSignedInAgain, onStart }: SetupScreenProps) {
  const offered = user?.live_languages;
  const [type, setTypeState] = useState<SessionType>(isSessionType(initialType) ? initialType : "interview");
  const [role, setRole] = useState("");
  const [practice, setPractice] = useState<PracticeChoices>({ ...DEFAULT_PRACTICE });
  const [answers, updateAnswers] = useAnswerChoices(offered);
  const [startWarning, setStartWarning] = useState<StartWarning | null>(null);
  const listen = useListenChoice(type, { onPick: () => setStartWarning(null) });

  const [tracker, setTracker] = useState<TrackerContext | null>(null);
  const [trackerLoading, setTrackerLoading] = useState<string | null>(null);
  const [workspaces, setWorkspaces] = useState<Workspace[] | null>(null);
  const [workspaceId, setWorkspaceId] = useState<string | null>(() => settings.workspaceId.get());

  const [starting, setStarting] = useState(false);
  const [screenError, setScreenError] = useState<string | null>(null);
  const [startError, setStartError] = useState<{ text: string; buy: boolean } | null>(null);
  const [startWith, setStartWith] = useState<number | null>(null);
  const [blockers, setBlockers] = useState<CheckRow[]>([]);
  const [overridden, setOverridden] = useState(false);
  const [, setTick] = useState(0);

  const entitlements = useEntitlements(() => apiClient.entitlements());
  const phase = useUpdatePhase();
  const wide = useWide();
  const scroll = useRef<HTMLDivElement>(null);
  const currentStep = useCurrentStep(scroll);

  const startingRef = useRef(false);
  const alive = useRef(true);
  useEffect(
    () => () => {
      alive.current = false;
    },
    [],
  );

  // With a tracker entry given, its interview holds over the stored saved setup.
  const { docsState, dispatch, latest } = useSetupDocs(() => initialSetupDocs(initialJobId ? null : settings.workspaceId.get()), alive);
  const { docs, picked } = docsState;

  // Settles once the list (or its failure) is in; which reply is used is the reducer's to say.
  const loadDocuments = useCallback(async (): Promise<void> => {
    dispatch({ type: "listAsked" });
    const n = latest().asked;
    try {
      const list = await apiClient.listDocuments();
      dispatch({ type: "listArrived", n, list: Array.isArray(list) ? list : [] });
    } catch (err) {
      dispatch({ type: "listFailed", n, error: errorText(err) || "Couldn’t load documents." });
    }
  }, []);

  // Null when the list failed: the picker then shows none, but a stored id is not judged on it.
  const firstWorkspaces = useRef<Promise<Workspace[] | null> | null>(null);
  const loadWorkspaces = useCallback(async (): Promise<Workspace[] | null> => {
    const list = await apiClient.listWorkspaces().then(
      (l) => (Array.isArray(l) ? (l as unknown as Workspace[]) : []),
      () => null,
    );
    if (alive.current) setWorkspaces(list ?? []);
    return list;
  }, []);

  const chooseWorkspaceId = (id: string | null) => {
    setWorkspaceId(id);
    if (id) settings.workspaceId.set(id);
    else settings.workspaceId.remove();
  };

  // A saved setup's choices, never stored as defaults; a mock setup leaves the languages alone. Its
  // documents are the reducer's to pick.
  const applyWorkspace = (w: Workspace) => {
    const nextType = isSessionType(w.session_type) ? w.session_type : type;
    setTypeState(nextType);
    setRole(w.role ?? "");
    const patch: Parameters<typeof updateAnswers>[0] = { instructions: w.notes ?? "" };
    if (nextType !== "mock") {
      const l = workspaceLanguages(w, offered);
      patch.interviewLanguage = l.interview;
      patch.answerLanguage = l.answer;
    }
    const length = ANSWER_LENGTH_OPTIONS.find((o) => o.value === w.length);
    if (length) patch.length = length.value;
    const style = ANSWER_STYLE_OPTIONS.find((o) => o.value === w.style);
    if (style) patch.style = style.value;
    if (typeof w.auto_answer === "boolean") patch.autoAnswer = w.auto_answer;
    updateAnswers(patch, false);
  };

  const importInterview = async (entryId: string) => {
    setTrackerLoading(entryId);
    setScreenError(null);
    dispatch({ type: "importAsked" });
    try {
      const context = (await apiClient.interviewSessionContext(entryId, localTzOffset())) as TrackerContext;
      if (!alive.current) return;
      setTracker(context);
      if (typeof context.role === "string") setRole(context.role);
      // Its documents are picked on the list reloaded for it (on the last one when that fails).
      await loadDocuments();
      dispatch({ type: "importArrived", context });
    } catch (err) {
      dispatch({ type: "importFailed" });
      if (alive.current) setScreenError(errorText(err) || "Couldn't load that interview.");
    } finally {
      if (alive.current) setTrackerLoading(null);
    }
  };

  // Entry: the documents, the interview given, and the saved setups (for the picker and the stored one).
  useEffect(() => {
    if (initialJobId) void importInterview(initialJobId);
    void loadDocuments();
    void (firstWorkspaces.current ??= loadWorkspaces()).then((setups) => dispatch({ type: "setupsArrived", setups }));
  }, []);

  // The stored saved setup, once the reducer says it is due: applied with the type asked for again, or
  // forgotten when it no longer exists.
  const stored = docsState.stored;
  useEffect(() => {
    // A choice in the picker since this render holds: the reducer has already set the phase done.
    const stored = latest().stored;
    if (stored.phase === "apply") {
      applyWorkspace(stored.setup);
      if (isSessionType(initialType)) setTypeState(initialType);
    } else if (stored.phase === "forget") {
      chooseWorkspaceId(null);
    } else {
      return;
    }
    dispatch({ type: "storedHandled" });
  }, [stored]);

  // The sign-in warning depends on the clock.
  useEffect(() => {
    const timer = setInterval(() => setTick((n) => n + 1), 30 * SECOND);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (blockers.length === 0) setOverridden(false);
  }, [blockers.length === 0]);

  // ---- Derived ----

  const sent = sentDocumentIds(picked, docs);
  const sentDocs = (docs ?? []).filter((d) => sent.includes(d.id));
  const resumePicked = sentDocs.some((d) => d.kind === "resume");
  const jdPicked = sentDocs.some((d) => d.kind === "job_description");
  const chosen = listen.chosenApp;
  const idleCheck = listen.capturesOther && chosen ? checkChosenApp(listen.apps, chosen.pid, chosen.exe) : null;
  const idle = idleCheck?.status === "idle" ? idleCheck : null;
  const appSource = listen.source.startsWith("app:");
  const defaultOutput = listen.outputs.find((o) => o.isDefault)?.name ?? null;
  const missingOffer = offerMissing(type, practice);
  const installing = phase === "installing";

  const local = localPreflightChecks({
    micName: listen.micName,
    type,
    capturesOther: listen.capturesOther,
    idle: idle ? { app: idle.app.name, other: idle.playing.name } : null,
    app: appSource ? { name: chosen?.name ?? null, browser: chosen ? isBrowserApp(chosen) : false } : null,
    outputName: defaultOutput,
    resumePicked,
    jdPicked,
  });

  const summaries = stepSummaries({
    type,
    role,
    practice,
    micName: listen.micName,
    capturesOther: listen.capturesOther,
    sourceName: listen.sourceName,
    idleApp: idle !== null,
    pickedCount: sent.length,
    resumePicked,
    offered,
    answers,
  });

  const choices = currentSetupChoices({ type, role, answers, documentIds: sent });
  // A session is filed under a saved setup only when the picker shows it chosen: a stored id whose
  // setup is not in the list (a failed list, a setup deleted elsewhere) goes nowhere.
  const shownWorkspaceId = workspaces?.some((w) => w.id === workspaceId) ? workspaceId : null;
  const button = startButtonState({ starting, installing, offerMissing: missingOffer, blockers, overridden });
  const minutes = minutesLeftLine(entitlements?.credits?.interview_minutes_left);
  // Until the entitlements answer, the minutes line's place is held, so Start does not move under a
  // click aimed at it when the line comes.
  const minutesLoading = entitlements === null;
  const signIn = user
    ? signInWarning(tokenExpiresAt(), Date.now(), entitlements?.limits?.max_session_minutes, formatTimeUntil)
    : null;

  // ---- Start ----

  const startSession = async (opts: { override?: boolean; listenTo?: AudioApp; startWithPid?: number } = {}) => {
    if (startingRef.current) return;
    // Enter in a field submits too: the button's own rules hold here as well.
    if (installing || missingOffer || (blockers.length > 0 && !overridden && !opts.override)) return;
    startingRef.current = true;
    setStarting(true);
    const finish = () => {
      startingRef.current = false;
      if (alive.current) setStarting(false);
    };
    try {
      if (!(await updateGateBeforeSession())) return finish();
      setStartError(null);
      setStartWarning(null);
      let found: AudioApp | null = null;
      let source = listen.source;
      const app = opts.listenTo ?? (listen.capturesOther ? chosen : null);
      if (opts.listenTo) source = `app:${opts.listenTo.pid}`;
      if (listen.capturesOther && app) {
        const list = await listen.relistApps();
        if (!alive.current) return finish();
        if (list.length > 0) {
          const check = checkChosenApp(list, app.pid, app.exe);
          if (check.status === "gone") {
            listen.resetToStoredOutput();
            setStartWarning({ kind: "gone", text: goneText(app.name, defaultOutput) });
            return finish();
          }
          const allowed = opts.listenTo || (opts.startWithPid ?? startWith) === check.app.pid;
          if (check.status === "idle" && !allowed) {
            setStartWarning({ kind: "idle", app: check.app, playing: check.playing });
            return finish();
          }
          found = check.app;
        } else {
          found = app;
        }
      }
      const session = await apiClient.createSession(
        buildSessionDraft({ type, role, practice, answers, documentIds: sent, workspaceId: shownWorkspaceId, tracker }),
      );
      const launch = buildStartLaunch({ capturesOther: listen.capturesOther, micId: listen.micId, source, found });
      if (!alive.current) return finish();
      // The screen stays "Starting…" until the router replaces it.
      onStart(session as LiveSession, launch);
    } catch (err) {
      if (alive.current) {
        const text = err instanceof Error && err.message ? err.message : "Couldn’t start the session.";
        setStartError({ text, buy: err instanceof ApiError && err.status === 402 });
      }
      finish();
    }
  };

  const startAnyway = async () => {
    const body = `${blockers.map((b) => `${b.label}: ${b.detail}`).join(" ")} The session may not hear or answer you — only continue if you're sure the check is wrong.`;
    const yes = await confirmAction({ title: "Start with problems?", body, confirmLabel: "Start anyway", danger: true });
    if (!yes) return;
    setOverridden(true);
    void startSession({ override: true });
  };

  const onType = (next: SessionType) => {
    setTypeState(next);
    setStartWarning(null);
  };

  // ---- Layout ----

  const intro = (
    <div class="setup-intro">
      <h1 class="setup-heading">New session</h1>
      <p class="setup-line">Four steps. Velto remembers your choices.</p>
    </div>
  );
  const picker = (
    <WorkspacePicker
      list={workspaces}
      selectedId={workspaceId}
      choices={choices}
      reload={async () => (await loadWorkspaces()) ?? []}
      onChoose={(w) => {
        dispatch({ type: "setupChosen", setup: w });
        chooseWorkspaceId(w ? w.id : null);
        if (w) applyWorkspace(w);
      }}
    />
  );

  const stepBody: Record<StepId, ComponentChildren> = {
    session: (
      <SessionStep
        type={type}
        onType={onType}
        role={role}
        onRole={setRole}
        practice={practice}
        onPractice={(patch) => setPractice((p) => ({ ...p, ...patch }))}
        country={user?.country}
        tracker={
          tracker ? (
            <TrackerContextCard context={tracker} onDrop={() => setTracker(null)} />
          ) : (
            <TrackerImport loadingId={trackerLoading} onUse={(id) => void importInterview(id)} />
          )
        }
      />
    ),
    listen: (
      <ListenStep
        type={type}
        listen={listen}
        audioTest={
          <AudioTestPanel
            launch={listen.launch()}
            micLabel={listen.micName ?? "default"}
            listenTo={listenToLabel(chosen, appSource, defaultOutput)}
            interviewerName={listen.sourceName}
            devices={listen.devices}
            outputs={listen.outputs}
          />
        }
      />
    ),
    context: (
      <DocumentsStep
        docs={docs}
        failed={docsState.error !== null}
        sent={sent}
        onToggle={(id, on) => dispatch({ type: "toggled", id, on })}
        onAdded={async (id) => {
          await loadDocuments();
          dispatch({ type: "uploadDone", id });
        }}
        onDeleted={async (id) => {
          dispatch({ type: "deleteDone", id });
          await loadDocuments();
        }}
      />
    ),
    answers: (
      <AnswerOptionsStep mock={type === "mock"} offered={offered} country={user?.country} choices={answers} onChange={updateAnswers} />
    ),
  };

  const nav = (
    <nav class="setup-nav" aria-label="Setup steps">
      {intro}
      <ol class="setup-nav-steps">
        {summaries.map((s, i) => (
          <li key={s.id}>
            <button
              type="button"
              class="setup-nav-step"
              aria-current={currentStep === s.id ? "step" : undefined}
              onClick={() => goToStep(s.id)}
            >
              <StepBadge n={i + 1} done={s.done} attention={s.attention} />
              <span class="setup-nav-text">
                <span class="setup-nav-label">{s.label}</span>
                <span class="setup-nav-summary">{s.summary}</span>
              </span>
            </button>
          </li>
        ))}
      </ol>
      <div class="setup-nav-foot">{picker}</div>
    </nav>
  );

  const showInterviewerOff = isCallType(type) && listen.usesInterviewerAudio && !listen.hearOther;

  return (
    <div class="setup-screen">
      <AppHeader current="setup" onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} account={chrome.account} update={false} />
      {notice && <div class="setup-notice">{notice}</div>}
      <div class="setup-notice">
        <UpdateBanner />
      </div>
      <div class={["setup-body", wide && "is-wide"].filter(Boolean).join(" ")}>
        {wide && nav}
        <div class="setup-main">
          <div class="setup-scroll" ref={scroll}>
            {!wide && (
              <div class="setup-top">
                {intro}
                {picker}
              </div>
            )}
            {STEPS.map((step, i) => {
              const s = summaries[i]!;
              return (
                <section key={step.id} id={`step-${step.id}`} class="setup-step" aria-labelledby={`step-${step.id}-title`}>
                  <header class="setup-step-head">
                    <StepBadge n={i + 1} done={s.done} attention={s.attention} />
                    <div>
                      <h2 id={`step-${step.id}-title`}>{step.title}</h2>
                      <p class="setup-step-line">{step.line}</p>
                    </div>
                  </header>
                  {stepBody[step.id]}
                </section>
              );
            })}
            {(screenError || docsState.error || listen.listError) && (
              <ErrorNotice class="setup-error">{screenError ?? docsState.error ?? listen.listError}</ErrorNotice>
            )}
          </div>

          <div class="setup-footer">
            {signIn && (
              <SignInAgain
                email={user?.email ?? null}
                message={signIn}
                onSignedIn={(u) => {
                  onSignedInAgain(u);
                  setTick((n) => n + 1);
                }}
              />
            )}
            {showInterviewerOff && (
              <Notice
                tone="warning"
                action={
                  <Button variant="secondary" size="sm" onClick={() => listen.setHearOther(true)}>
                    Turn it on
                  </Button>
                }
              >
                Interviewer audio is off: Velto only hears your microphone, not the other side of the call.
              </Notice>
            )}
            {startWarning?.kind === "idle" && (
              <Notice
                tone="warning"
                action={
                  <>
                    <Button
                      variant="secondary"
                      size="sm"
                      disabled={starting}
                      onClick={() => {
                        const playing = startWarning.playing;
                        listen.pickSource(`app:${playing.pid}`, playing.exe);
                        void startSession({ listenTo: playing });
                      }}
                    >
                      Listen to {startWarning.playing.name}
                    </Button>
                    <Button
                      variant="ghost"
                      size="sm"
                      disabled={starting}
                      onClick={() => {
                        const pid = startWarning.app.pid;
                        setStartWith(pid);
                        void startSession({ startWithPid: pid });
                      }}
                    >
                      Start with {startWarning.app.name}
                    </Button>
                  </>
                }
              >
                {startWarning.app.name} isn't playing any sound, but {startWarning.playing.name} is. If your interview is in{" "}
                {startWarning.playing.name}, Velto won't hear the interviewer.
              </Notice>
            )}
            {startWarning?.kind === "gone" && <Notice tone="warning">{startWarning.text}</Notice>}
            {startError && (
              <Notice
                tone="error"
                action={
                  startError.buy && (
                    <Button variant="secondary" size="sm" onClick={() => void openBilling().catch(() => {})}>
                      Buy minutes
                    </Button>
                  )
                }
              >
                {startError.text}
              </Notice>
            )}
            <form
              id={START_FORM}
              class="setup-start-row"
              noValidate
              onSubmit={(e) => {
                // The page's policy forbids form submission: the start is ours alone.
                e.preventDefault();
                void startSession();
              }}
            >
              <PreflightPanel healthUrl={`${apiBaseUrl}/health`} local={local} onStatus={setBlockers} />
              <Button type="submit" size="lg" class="setup-start-button" disabled={button.disabled} disabledReason={button.reason}>
                {button.label}
              </Button>
            </form>
            {(button.onlyMinutes || button.canOverride || minutes || minutesLoading) && (
              <div class="setup-start-links">
                {button.onlyMinutes && (
                  <Button variant="link" size="sm" onClick={() => void openBilling().catch(() => {})}>
                    Buy interview minutes
                  </Button>
                )}
                {button.canOverride && (
                  <Button variant="link" size="sm" onClick={() => void startAnyway()}>
                    Start without these checks
                  </Button>
                )}
                {minutes ? (
                  <p class={["setup-minutes", minutes.low && "is-low"].filter(Boolean).join(" ")}>
                    {minutes.text}{" "}
                    <Button variant="link" size="sm" onClick={() => void openBilling().catch(() => {})}>
                      Buy more ↗
                    </Button>
                  </p>
                ) : (
                  minutesLoading && (
                    <p class="setup-minutes is-holding" aria-hidden="true">
                      0 interview minutes left ·{" "}
                      <Button variant="link" size="sm" tabIndex={-1}>
                        Buy more ↗
                      </Button>
                    </p>
                  )
                )}
              </div>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

function StepBadge({ n, done, attention }: { n: number; done: boolean; attention: boolean }) {
  return (
    <span class={["setup-badge", done && "is-done", attention && "is-attention"].filter(Boolean).join(" ")}>
      {attention ? "!" : done ? <Check size={12} aria-hidden="true" /> : n}
      <span class="sr-only">{attention ? " needs attention" : done ? " done" : ""}</span>
    </span>
  );
}

function goneText(app: string, output: string | null): string {
  return `${app} isn't open any more, so Velto will listen to ${output ?? "the default output"} instead. Pick another app under Listen to, or press Start again.`;
}

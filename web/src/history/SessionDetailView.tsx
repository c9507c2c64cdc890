// One past session: its header and actions, the report's progress, and the four tabs.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { Download, Trash2 } from "lucide-preact";
import { apiClient } from "../api";
import type { Json } from "../api/endpoints";
import { Button, ErrorNotice, Notice, PageHeader, SessionTypeIcon, TabPanel, Tabs } from "../kit";
import { downloadTextFile, errorText } from "../kit/format";
import { useAnswerRatings } from "../live/answer/ratings";
import { BusyMark } from "../prefs/chrome";
import { confirmAction, type ConfirmOptions } from "../kit/dialogs";
import { Skeleton, useSkeletonPhase } from "../kit/skeleton";
import { detailSubtitle, exportFileName, qaCount, storedRatings } from "./detail";
import { readDetail, type SessionDetail } from "./model";
import { QuestionsTab } from "./QuestionsTab";
import { ReviewTab } from "./review/ReviewTab";
import { SummaryTab } from "./SummaryTab";
import { TranscriptTab } from "./TranscriptTab";
import { useReportPolling } from "./useReportPolling";

type Tab = "review" | "summary" | "transcript" | "questions";

export interface SessionDetailProps {
  sessionId: string;
  onBack: () => void;
  onDeleted: () => void;
  /** Starts the practice session a drill returned. */
  onDrill: (session: Json & { id: string }) => unknown;
}

export function SessionDetailView({ sessionId, onBack, onDeleted, onDrill }: SessionDetailProps) {
  const [detail, setDetail] = useState<SessionDetail | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  // A reload after an action that worked failed: said as a reload, kept until a load succeeds.
  const [reloadError, setReloadError] = useState<string | null>(null);
  const generation = useRef(0);

  // Shows the skeleton unless `quiet`; a quiet reload keeps what is shown and rejects on failure.
  const load = useCallback(
    (quiet: boolean) => {
      const mine = ++generation.current;
      if (!quiet) {
        setLoadError(null);
        setDetail(null);
      }
      return apiClient.getSession(sessionId).then(
        (json) => {
          if (mine !== generation.current) return;
          setDetail(readDetail(json));
          setReloadError(null);
        },
        (err) => {
          if (mine !== generation.current) return;
          if (quiet) throw err;
          setLoadError(errorText(err));
        },
      );
    },
    [sessionId],
  );
  const reload = useCallback(() => load(true), [load]);
  // The reload after an action: its failure is the reload's, never the action's.
  const refresh = useCallback(
    () =>
      load(true).catch((err) => {
        setReloadError(errorText(err));
      }),
    [load],
  );
  // What an action that worked changed, shown before (or without) the reload that confirms it.
  const patch = useCallback((change: (d: SessionDetail) => SessionDetail) => setDetail((d) => d && change(d)), []);

  useEffect(() => {
    void load(false);
    return () => void generation.current++;
  }, [load]);

  useReportPolling(detail?.session.report_status === "pending", reload);

  // A quick load shows no skeleton; a skeleton once shown stays long enough to be read. Quiet reloads
  // keep the session shown, so they never reach it.
  const phase = useSkeletonPhase(detail === null && loadError === null);

  const back = { label: "All sessions", onClick: onBack };
  if (loadError !== null) {
    return (
      <div class="history-page">
        <PageHeader title="Session" back={back} />
        <ErrorNotice title="Couldn't load the session" onRetry={() => void load(false)}>
          {loadError}
        </ErrorNotice>
      </div>
    );
  }
  if (!detail || phase !== "done") {
    return (
      <div class="history-page">
        <PageHeader title="Session" back={back} />
        {phase === "skeleton" && <Skeleton variant="line" count={4} label="Loading the session" />}
      </div>
    );
  }
  return (
    <DetailBody
      detail={detail}
      refresh={refresh}
      patch={patch}
      reloadError={reloadError}
      back={back}
      onDeleted={onDeleted}
      onDrill={onDrill}
    />
  );
}

// Mounted once the session has loaded, so the tab, the searches and the ratings survive reloads.
function DetailBody({
  detail,
  refresh,
  patch,
  reloadError,
  back,
  onDeleted,
  onDrill,
}: {
  detail: SessionDetail;
  refresh: () => Promise<void>;
  patch: (change: (d: SessionDetail) => SessionDetail) => void;
  reloadError: string | null;
  back: { label: string; onClick: () => void };
  onDeleted: () => void;
  onDrill: SessionDetailProps["onDrill"];
}) {
  const s = detail.session;
  const [tab, setTab] = useState<Tab>("review");
  const [busy, setBusy] = useState<"export" | "transcript" | "delete" | "report" | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const ratings = useAnswerRatings((answerId, rating, reason) => apiClient.rateAnswer(s.id, answerId, rating, reason), storedRatings(detail.answers));
  const heading = useRef<HTMLSpanElement>(null);
  useEffect(() => heading.current?.focus(), []);

  // One action at a time; its failure shows above the tabs without leaving the screen.
  const act = async (what: NonNullable<typeof busy>, run: () => Promise<unknown>) => {
    setBusy(what);
    setFailure(null);
    try {
      await run();
    } catch (err) {
      setFailure(errorText(err));
    } finally {
      setBusy(null);
    }
  };

  const exportMarkdown = () =>
    act("export", async () => downloadTextFile(exportFileName(s.title), await apiClient.exportSessionMarkdown(s.id)));

  const confirmThen = async (options: ConfirmOptions, what: NonNullable<typeof busy>, run: () => Promise<unknown>) => {
    if (await confirmAction({ ...options, danger: true })) await act(what, run);
  };
  const deleteTranscript = () =>
    confirmThen(
      {
        title: "Delete the transcript?",
        body: "What was said in this session is deleted: the transcript and its questions, also from the answers. The answers and the report (with its short quotes) are kept.",
        confirmLabel: "Delete transcript",
      },
      "transcript",
      async () => {
        await apiClient.deleteTranscript(s.id);
        patch(withoutTranscript);
        await refresh();
      },
    );
  const deleteSession = () =>
    confirmThen(
      { title: "Delete this session?", body: "Its transcript, questions, answers and review are deleted. This can’t be undone.", confirmLabel: "Delete" },
      "delete",
      async () => {
        await apiClient.deleteSession(s.id);
        onDeleted();
      },
    );

  const drill = async (question?: number) => {
    const next = await apiClient.drillSession(s.id, question);
    // Without a session to start there is no drill; the caller says so.
    if (typeof next?.id !== "string") throw new Error("no practice session");
    await onDrill(next as Json & { id: string });
  };

  const qa = qaCount(detail);
  const tabs: Array<{ value: Tab; label: string }> = [
    { value: "review", label: "Review" },
    { value: "summary", label: "Summary" },
    { value: "transcript", label: `Transcript (${detail.turns.length})` },
    { value: "questions", label: `Questions & answers (${qa})` },
  ];
  return (
    <div class="history-page">
      <PageHeader
        back={back}
        icon={<SessionTypeIcon type={s.type} />}
        title={
          <span ref={heading} tabIndex={-1} class="history-title">
            {s.title}
          </span>
        }
        subtitle={detailSubtitle(s)}
        actions={
          <>
            <Button
              variant="secondary"
              size="sm"
              icon={<Download size={15} />}
              loading={busy === "export"}
              disabled={busy !== null && busy !== "export"}
              onClick={() => void exportMarkdown()}
            >
              Export Markdown
            </Button>
            {detail.turns.length > 0 && (
              <Button
                variant="secondary"
                size="sm"
                loading={busy === "transcript"}
                disabled={busy !== null && busy !== "transcript"}
                onClick={() => void deleteTranscript()}
              >
                Delete transcript
              </Button>
            )}
            <Button
              variant="danger"
              size="sm"
              icon={<Trash2 size={15} />}
              loading={busy === "delete"}
              disabled={busy !== null && busy !== "delete"}
              onClick={() => void deleteSession()}
            >
              Delete
            </Button>
          </>
        }
      />
      {s.report_status === "pending" && (
        <p class="history-report" role="status">
          <BusyMark size={16} />
          Generating the report… this page updates on its own.
        </p>
      )}
      {s.report_status === "failed" && (
        <Notice
          tone="warning"
          action={
            <Button
              variant="secondary"
              size="sm"
              loading={busy === "report"}
              disabled={busy !== null && busy !== "report"}
              onClick={() =>
                void act("report", async () => {
                  await apiClient.retryReport(s.id);
                  // Asked again: the report is being written.
                  patch((d) => ({ ...d, session: { ...d.session, report_status: "pending" } }));
                  await refresh();
                })
              }
            >
              Try again
            </Button>
          }
        >
          The report couldn't be generated. Your transcript is saved.
        </Notice>
      )}
      {failure !== null && (
        <Notice tone="error" onDismiss={() => setFailure(null)}>
          {failure}
        </Notice>
      )}
      {reloadError !== null && (
        <ErrorNotice title="Couldn't load the session" onRetry={() => void refresh()}>
          {reloadError}
        </ErrorNotice>
      )}
      <Tabs id="session-tabs" label="Session" tabs={tabs} value={tab} onChange={setTab} class="history-tabs" />
      <TabPanel id="session-tabs" value="review" selected={tab === "review"}>
        <ReviewTab detail={detail} reload={refresh} drill={drill} />
      </TabPanel>
      <TabPanel id="session-tabs" value="summary" selected={tab === "summary"}>
        <SummaryTab summary={detail.summary} />
      </TabPanel>
      <TabPanel id="session-tabs" value="transcript" selected={tab === "transcript"}>
        <TranscriptTab turns={detail.turns} />
      </TabPanel>
      <TabPanel id="session-tabs" value="questions" selected={tab === "questions"}>
        <QuestionsTab detail={detail} ratings={ratings} />
      </TabPanel>
    </div>
  );
}

// What deleting the transcript removes: what was said, also from the answers; the answers stay.
function withoutTranscript(d: SessionDetail): SessionDetail {
  return {
    ...d,
    turns: [],
    questions: [],
    answers: d.answers.map((a) => ({ ...a, question_id: null, content: { ...a.content, question: null } })),
  };
}

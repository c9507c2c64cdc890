// The history screen: the list of past sessions, or one session's detail under "All sessions".
import { useEffect, useRef, useState } from "preact/hooks";
import type { Json, SessionSummary } from "../api/endpoints";
import { AppHeader, type AppChrome } from "../prefs/chrome";
import { SessionDetailView } from "./SessionDetailView";
import { SessionList, type ListView } from "./SessionList";
import "./history.css";

export interface HistoryScreenProps {
  chrome: AppChrome;
  onResume: (session: SessionSummary) => unknown;
  onDrill: (session: Json & { id: string }) => unknown;
  initialSessionId?: string;
  /** Counts the user's navigations; a new one while a session is open (History chosen again) goes back to the list. */
  visit?: number;
}

export default function HistoryScreen({ chrome, onResume, onDrill, initialSessionId, visit }: HistoryScreenProps) {
  const [openId, setOpenId] = useState<string | null>(initialSessionId ?? null);
  const seenVisit = useRef(visit);
  useEffect(() => {
    if (visit === seenVisit.current) return;
    seenVisit.current = visit;
    setOpenId(null);
  }, [visit]);
  const [lastOpened, setLastOpened] = useState<string | null>(null);
  // The filter and search outlive a visit to a session's detail.
  const [view, setView] = useState<ListView>({ show: "all", search: "" });
  const close = (focus: boolean) => {
    setLastOpened(focus ? openId : null);
    setOpenId(null);
  };
  return (
    <div class="history-screen">
      <AppHeader current="history" onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} account={chrome.account} />
      <div key={openId ?? "list"} class="history-scroll">
        {openId ? (
          <SessionDetailView sessionId={openId} onBack={() => close(true)} onDeleted={() => close(false)} onDrill={onDrill} />
        ) : (
          <SessionList
            view={view}
            onView={setView}
            onOpen={setOpenId}
            onResume={(s) => void onResume(s)}
            onNewSession={chrome.onNewSession}
            focusId={lastOpened}
          />
        )}
      </div>
    </div>
  );
}

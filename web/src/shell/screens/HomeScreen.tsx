// Stand-in for the home screen: the header, the account banner and a greeting.
import type { ComponentChildren } from "preact";
import type { User } from "../../api/endpoints";
import { AppHeader, type AppChrome } from "../chrome";

export function greetingFor(hour: number): string {
  if (hour < 5) return "Working late";
  if (hour < 12) return "Good morning";
  if (hour < 17) return "Good afternoon";
  return "Good evening";
}

export function HomeScreen({
  user,
  chrome,
  notice,
  onNewSession,
}: {
  user: User | null;
  chrome: AppChrome;
  notice?: ComponentChildren;
  onNewSession: (type?: string) => void;
  [key: string]: unknown;
}) {
  const first = user?.name?.trim().split(/\s+/)[0];
  return (
    <div class="placeholder-screen home-placeholder">
      <AppHeader current="home" onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} account={chrome.account} update={false} />
      {notice && <div class="home-notice">{notice}</div>}
      <div class="placeholder-body">
        <p class="home-greeting">
          {greetingFor(new Date().getHours())}
          {first ? `, ${first}` : ""}
        </p>
        <h1 class="placeholder-title">Ready for your next interview?</h1>
        <p class="placeholder-line">
          {user ? `Signed in as ${user.email}.` : "Velto can't reach your account right now. It keeps trying in the background."}
        </p>
        <div class="home-actions">
          <button type="button" class="velto-btn velto-btn-primary velto-btn-md" onClick={() => onNewSession()}>
            Start a session
          </button>
          <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={() => onNewSession("mock")}>
            Practise first
          </button>
        </div>
      </div>
    </div>
  );
}

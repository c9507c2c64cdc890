// The frame of a screen that is not built yet: its header and a short line.
import type { ComponentChildren } from "preact";
import { AppHeader, type AppChrome, type NavTarget } from "../chrome";

export function Placeholder({
  title,
  current,
  chrome,
  children,
}: {
  title: string;
  current: NavTarget | "live";
  chrome?: AppChrome;
  children?: ComponentChildren;
}) {
  return (
    <div class="placeholder-screen">
      {chrome && (
        <AppHeader
          current={current}
          onNavigate={chrome.onNavigate}
          onNewSession={chrome.onNewSession}
          account={chrome.account}
        />
      )}
      <div class="placeholder-body">
        <h1 class="placeholder-title">{title}</h1>
        {children ?? <p class="placeholder-line">This screen is on its way.</p>}
      </div>
    </div>
  );
}

// The main page's start-up, in order: appearance before the first paint, the API host, then the app.
import { render } from "preact";
import { StrictMode } from "preact/compat";
import { configureApiHost } from "../api/config";
import { App } from "./App";
import { startAppearance } from "../prefs/appearance";
import { clearToken } from "../native/bridge";
import { ErrorBoundary } from "../prefs/chrome";
import { CloseDialog, useLiveActive } from "../prefs/close";
import { applyWindowPrivacyOnce } from "../prefs/privacy";
import { localStore } from "../prefs/settings";

// The close dialog sits outside the error boundary: whatever a screen does, the window can still be
// hidden or quit.
function Root() {
  const live = useLiveActive();
  return (
    <>
      <ErrorBoundary>
        <App />
      </ErrorBoundary>
      <CloseDialog liveActive={live} />
    </>
  );
}

export function startMainPage(): void {
  startAppearance();
  // The native privacy flags start off at every launch: send the stored choice before anything renders.
  applyWindowPrivacyOnce();
  configureApiHost({
    getItem: (key) => localStore.getItem(key),
    setItem: (key, value) => localStore.setItem(key, value),
    removeItem: (key) => localStore.removeItem(key),
    clearToken: () => clearToken(),
  });
  const root = document.getElementById("root");
  if (!root) throw new Error("#root missing");
  render(
    <StrictMode>
      <Root />
    </StrictMode>,
    root,
  );
}

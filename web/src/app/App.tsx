// The root of the main window: one route record, the signed-in user and the screens around them.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { ApiError, WEB_APP_URL, apiClient, setAuthToken, setUnauthorizedHandler } from "../api";
import type { User } from "../api/endpoints";
import { ApprovalNotice, VerifyEmailNotice } from "../account/notices";
import { isOnboarded } from "../account/onboarded";
import { HomeScreen } from "../account/home/HomeScreen";
import { buildResumeLaunch, readAudioChoices, storeLastLaunch, usesInterviewerAudio, type LaunchOptions } from "../session/launch";
import { adjustGlassOpacity } from "../prefs/appearance";
import { clearToken, listAudioApps, loadToken } from "../native/bridge";
import { AppHeader, BootSpinner, MacSidebar, type AppChrome, type NavTarget } from "../prefs/chrome";
import { liveRoomUrl, openBilling, openWebLink, setLiveActive, trayTarget, useTrayActions, webLink } from "../prefs/close";
import { ConfirmHost, confirmAction } from "../kit/dialogs";
import { currentWindow } from "../native/native";
import { SCREENS, lazyScreen, queueIdlePrefetch } from "./screens";
import { settings } from "../prefs/settings";
import { showToast } from "../kit/toasts";
import { ToastHost } from "../kit/ToastHost";
import { useGlobalShortcut, useGlobalShortcutRegistration } from "../prefs/shortcuts";
import { updateGateBeforeSession, useUpdateChecks } from "../prefs/update";
import type { LiveSession } from "../session/record";
import { setWindowMode, toggleMainWindow } from "../prefs/window";
import "../prefs/chrome.css";

export type { LaunchOptions };

export type Route =
  | { name: "boot" }
  | { name: "login" }
  | { name: "home" }
  | { name: "setup"; initialType?: string; jobId?: string }
  | { name: "documents" }
  | { name: "history"; sessionId?: string }
  | { name: "settings" }
  | { name: "live"; session: LiveSession; launch: LaunchOptions };

export type RouteName = Route["name"];

const EXPANDED: readonly RouteName[] = ["login", "home", "setup", "documents", "settings", "history"];
const WITH_SIDEBAR: readonly RouteName[] = ["home", "documents", "history", "settings", "setup"];

export const CLEAR_TOKEN_FAILED = "Couldn't remove the saved sign-in from this computer";

// Signed-in starts never need the sign-in screen: it loads on its own, before the route that shows it.
const SIGN_IN = lazyScreen<{ onSignedIn: (user: User) => void }>(() =>
  import("../account/SignInScreen").then((m) => ({ default: m.SignInScreen })),
);

const ignore = () => {};
const sessionType = (s: LiveSession) => (typeof s.type === "string" ? s.type : null);
const isAuthFailure = (e: unknown) => e instanceof ApiError && (e.status === 401 || e.status === 403);

export function App() {
  const [route, setRouteState] = useState<Route>({ name: "boot" });
  const [navigations, setNavigations] = useState(0);
  const [user, setUserState] = useState<User | null>(null);
  // The tour runs over home until its flag is stored; a replay from the settings opens it again.
  const [tourOpen, setTourOpen] = useState(false);
  const [onboarded, setOnboardedSeen] = useState(isOnboarded);
  const [emailVerificationRequired, setEmailVerificationRequired] = useState(false);
  const [signInExpired, setSignInExpired] = useState(false);

  // The unauthorized handler and the tray read the route of this moment, not of their install.
  const routeRef = useRef(route);
  const setRoute = useCallback((next: Route) => {
    routeRef.current = next;
    setRouteState(next);
  }, []);
  // True from a token given to the client until the sign-out that ends it: a second sign-out (a 401
  // seen by both the handler and the boot) finds nothing left to do.
  const session = useRef(false);
  const userRef = useRef<User | null>(null);

  const setUser = useCallback((next: User | null) => {
    userRef.current = next;
    setUserState(next);
  }, []);

  const signOut = useCallback(() => {
    // Already on the sign-in screen: keep it mounted so a wrong password leaves the form as typed.
    if (routeRef.current.name !== "login") setRoute({ name: "login" });
    if (!session.current) return;
    session.current = false;
    setAuthToken(null);
    setUser(null);
    clearToken().catch(() => {
      showToast({
        message: CLEAR_TOKEN_FAILED,
        detail: "You'll be signed in again at the next start. Sign out again to retry.",
        tone: "warning",
      });
    });
  }, []);

  const refreshUser = useCallback(async () => {
    try {
      setUser(await apiClient.me());
    } catch (err) {
      if (err instanceof ApiError && err.status === 403) signOut();
    }
  }, []);

  // Boot. The token lookup starts before the first frame rather than after it.
  useLayoutEffect(() => {
    let alive = true;
    setUnauthorizedHandler(() => {
      if (routeRef.current.name === "live") setSignInExpired(true);
      else signOut();
    });
    (async () => {
      const token = await loadToken().catch(() => null);
      if (!alive) return;
      if (!token) {
        await SIGN_IN.prefetch();
        if (!alive) return;
        setRoute({ name: "login" });
        return;
      }
      setAuthToken(token);
      session.current = true;
      try {
        const me = await apiClient.me();
        if (!alive) return;
        setUser(me);
        setRoute({ name: "home" });
      } catch (err) {
        if (!alive) return;
        if (isAuthFailure(err)) signOut();
        else setRoute({ name: "home" });
      }
    })();
    return () => {
      alive = false;
      setUnauthorizedHandler(null);
    };
  }, []);

  // Without a user record (the backend was unreachable), try again on focus, online and every 30 s.
  const retrying = !user && route.name !== "boot" && route.name !== "login";
  useEffect(() => {
    if (!retrying) return;
    const retry = () => void refreshUser();
    window.addEventListener("focus", retry);
    window.addEventListener("online", retry);
    const timer = setInterval(retry, 30_000);
    return () => {
      window.removeEventListener("focus", retry);
      window.removeEventListener("online", retry);
      clearInterval(timer);
    };
  }, [retrying]);

  // First render: the idle prefetch of the screen chunks, always-on-top off when stored off.
  useEffect(() => {
    if (!settings.alwaysOnTop.get()) void currentWindow.setAlwaysOnTop(false).catch(ignore);
    return queueIdlePrefetch([
      SIGN_IN.prefetch,
      SCREENS.setup.prefetch,
      SCREENS.live.prefetch,
      SCREENS.history.prefetch,
      SCREENS.settings.prefetch,
      SCREENS.documents.prefetch,
      SCREENS.onboarding.prefetch,
    ]);
  }, []);

  // Route effects.
  useEffect(() => {
    if (EXPANDED.includes(route.name)) void setWindowMode("expanded").catch(ignore);
    setLiveActive(route.name === "live");
    if (route.name !== "live") setSignInExpired(false);
  }, [route.name]);


  useEffect(() => () => setLiveActive(false), []);

  // The auth configuration decides whether an unverified e-mail limits the account.
  useEffect(() => {
    if (!user || user.email_verified) return;
    let alive = true;
    apiClient.authConfig().then(
      (c) => alive && setEmailVerificationRequired(c?.email_verification === "required"),
      ignore,
    );
    return () => {
      alive = false;
    };
  }, [user]);

  // System-wide keys from the sign-in screen on; the shell acts on three of them itself.
  useGlobalShortcutRegistration();
  useGlobalShortcut((action) => {
    if (action === "toggleWindow") void toggleMainWindow();
    else if (action === "moreTransparent") adjustGlassOpacity(-0.1);
    else if (action === "lessTransparent") adjustGlassOpacity(0.1);
  });
  useUpdateChecks();

  useTrayActions((item) => {
    const target = trayTarget(routeRef.current.name, item);
    if (target === "web") void openWebLink(webLink(WEB_APP_URL, "/", "tray")).catch(ignore);
    else if (target) setRoute({ name: target });
  });

  const startLive = useCallback((session: LiveSession, launch: LaunchOptions) => {
    storeLastLaunch(session.id, launch);
    setRoute({ name: "live", session, launch });
  }, []);
  // A resume looks for the remembered application among those running now; a drill keeps it as stored.
  // Both wait for an update that is about to install, if the user says so (a video interview opens in
  // the browser instead, so it waits for nothing).
  const resumeSession = useCallback(async (s: LiveSession) => {
    // A video interview runs in the browser with the camera, so it is rejoined there.
    if (s.video === true) {
      const open = await confirmAction({
        title: "Rejoin in your browser?",
        body: "Video interviews run in the browser, with your camera. Velto opens this one there, where it left off.",
        confirmLabel: "Open in browser",
      });
      if (open) void openWebLink(liveRoomUrl(WEB_APP_URL, s.id)).catch(ignore);
      return;
    }
    if (!(await updateGateBeforeSession())) return;
    const apps = usesInterviewerAudio(sessionType(s)) ? await listAudioApps() : [];
    startLive(s, buildResumeLaunch({ id: s.id, type: sessionType(s) }, readAudioChoices(), apps));
  }, []);
  const startDrill = useCallback(async (s: LiveSession) => {
    if (!(await updateGateBeforeSession())) return;
    startLive(s, buildResumeLaunch({ id: s.id, type: sessionType(s) }, readAudioChoices(), []));
  }, []);

  const onSignedIn = useCallback((next: User) => {
    session.current = true;
    setUser(next);
    setRoute({ name: "home" });
  }, []);

  const storeUser = useCallback((next: User) => {
    session.current = true;
    setUser(next);
  }, []);

  const chrome: AppChrome = {
    onNavigate: (name: NavTarget) => {
      setNavigations((n) => n + 1);
      setRoute({ name });
    },
    onNewSession: () => setRoute({ name: "setup" }),
    account: user
      ? {
          name: user.name,
          email: user.email,
          onBilling: () => void openBilling().catch(ignore),
          onWeb: () => void openWebLink(webLink(WEB_APP_URL, "/", "settings")).catch(ignore),
          onSignOut: signOut,
        }
      : undefined,
  };

  const recheck = async () => {
    const me = await apiClient.me();
    setUser(me);
    return me;
  };
  const notice = !user
    ? null
    : !user.email_verified && emailVerificationRequired
      ? (
          <VerifyEmailNotice
            email={user.email}
            onResend={() => apiClient.requestVerification()}
            onRecheck={async () => (await recheck()).email_verified}
          />
        )
      : user.approval_pending
        ? <ApprovalNotice onRecheck={async () => (await recheck()).approval_pending} />
        : null;

  // Decided while rendering, so home's first paint already has the tour over it (and no promo card).
  const tourShown = tourOpen || (route.name === "home" && user !== null && !onboarded);

  const screen = (() => {
    switch (route.name) {
      case "boot":
        return <BootSpinner />;
      case "login":
        return <SIGN_IN.Screen onSignedIn={onSignedIn} />;
      case "home":
        return (
          <>
            <HomeScreen
              user={user}
              chrome={chrome}
              notice={notice}
              hidePromos={tourShown}
              onNewSession={(type?: string) => setRoute(type ? { name: "setup", initialType: type } : { name: "setup" })}
              onPrepareInterview={(job: { id: string }) => setRoute({ name: "setup", initialType: "interview", jobId: job.id })}
              onResume={resumeSession}
              onOpenHistory={() => setRoute({ name: "history" })}
              onOpenSession={(id: string) => setRoute({ name: "history", sessionId: id })}
            />
            {tourShown && (
              <SCREENS.onboarding.Screen
                onDone={(choice: "home" | "start") => {
                  setTourOpen(false);
                  setOnboardedSeen(true);
                  if (choice === "start") setRoute({ name: "setup" });
                }}
              />
            )}
          </>
        );
      case "setup":
        return (
          <SCREENS.setup.Screen
            user={user}
            chrome={chrome}
            notice={notice}
            {...(route.initialType ? { initialType: route.initialType } : {})}
            {...(route.jobId ? { initialJobId: route.jobId } : {})}
            onSignedInAgain={storeUser}
            onStart={startLive}
          />
        );
      case "documents":
        return <SCREENS.documents.Screen chrome={chrome} />;
      case "history":
        return (
          <SCREENS.history.Screen
            chrome={chrome}
            visit={navigations}
            onResume={resumeSession}
            onDrill={startDrill}
            {...(route.sessionId ? { initialSessionId: route.sessionId } : {})}
          />
        );
      case "settings":
        return user ? (
          <SCREENS.settings.Screen
            user={user}
            chrome={chrome}
            onUser={storeUser}
            onSignOut={signOut}
            onReplayTour={() => {
              setRoute({ name: "home" });
              setTourOpen(true);
            }}
          />
        ) : (
          <OfflineSettings chrome={chrome} onRetry={() => void refreshUser()} onBack={() => setRoute({ name: "home" })} />
        );
      case "live":
        return (
          <SCREENS.live.Screen
            key={route.session.id}
            session={route.session}
            launch={route.launch}
            onExit={() => setRoute({ name: "home" })}
            onViewReview={() => setRoute({ name: "history", sessionId: route.session.id })}
            signInExpired={signInExpired}
            email={user?.email ?? null}
            onSignedInAgain={(next: User) => {
              storeUser(next);
              setSignInExpired(false);
            }}
          />
        );
    }
  })();

  // The first screen is simply there; later ones enter with the page-in.
  const firstScreen = useRef<Route | null>(null);
  if (!firstScreen.current && route.name !== "boot") firstScreen.current = route;
  const pageIn = route !== firstScreen.current;

  const withSidebar = WITH_SIDEBAR.includes(route.name);
  return (
    <>
      <div class="space-backdrop" aria-hidden="true" />
      <div class={["app-frame", withSidebar && "has-sidebar"].filter(Boolean).join(" ")} data-route={route.name}>
        {withSidebar && <MacSidebar current={route.name} chrome={chrome} />}
        <div key={route.name} class={pageIn ? "app-screen page-in" : "app-screen"}>
          {screen}
        </div>
      </div>
      <ConfirmHost />
      <ToastHost />
    </>
  );
}

function OfflineSettings({ chrome, onRetry, onBack }: { chrome: AppChrome; onRetry: () => void; onBack: () => void }) {
  return (
    <div class="placeholder-screen">
      <AppHeader current="settings" onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} />
      <div class="offline-block" role="status">
        <p>Velto can't reach your account right now. Check your internet connection.</p>
        <div class="offline-actions">
          <button type="button" class="velto-btn velto-btn-primary velto-btn-md" onClick={onRetry}>
            Try again
          </button>
          <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={onBack}>
            Back
          </button>
        </div>
      </div>
    </div>
  );
}

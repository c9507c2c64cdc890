// Closing, the tray and quitting, as the web UI decides them, and every link into the web app.
// The shell never closes the main window by itself: each close request reaches this page.
import { createPortal } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { useLatest } from "../kit/hooks";
import { WEB_APP_URL } from "../api/client";
import { useFocusTrap } from "../kit/focusTrap";
import { currentWindow, invoke, listen, openUrl } from "../native/native";
import { lockScroll } from "../kit/scrollLock";
import { settings } from "./settings";

export const REQUEST_CLOSE_EVENT = "velto:request-close";
export const TRAY_EVENT = "velto:tray";
export const CONFIRM_QUIT_EVENT = "velto:confirm-quit";

export type CloseAction = "ask" | "tray" | "quit";
export type TrayItem = "new-session" | "history" | "settings" | "web";
const TRAY_ITEMS: readonly string[] = ["new-session", "history", "settings", "web"];

const ignore = () => {};

export const getCloseAction = (): CloseAction => settings.closeAction.get();
export const setCloseAction = (value: CloseAction) => settings.closeAction.set(value);

export function requestClose(): void {
  window.dispatchEvent(new Event(REQUEST_CLOSE_EVENT));
}

export const quitApp = () => invoke<null>("quit_app");

export const hideMainWindow = () => currentWindow.hide();

// What a close request does, by the stored action and whether the live screen is open. A live
// session always asks, whatever is stored.
export function closeDecision(action: string, live: boolean): "hide" | "quit" | "ask" {
  if (!live && action === "tray") return "hide";
  if (!live && action === "quit") return "quit";
  return "ask";
}

// ---- The live flag, set by the router and read at the moment of each request ----

let liveActive = false;
const liveListeners = new Set<() => void>();

export function setLiveActive(on: boolean): void {
  if (liveActive === on) return;
  liveActive = on;
  liveListeners.forEach((f) => f());
}

export function useLiveActive(): boolean {
  const [on, setOn] = useState(liveActive);
  useEffect(() => {
    const update = () => setOn(liveActive);
    liveListeners.add(update);
    update();
    return () => void liveListeners.delete(update);
  }, []);
  return on;
}

// ---- Close dialog ----

// Mounted once for the life of the page, outside the error boundary, so the window can always be
// hidden or quit even after a screen failed to render.
export function CloseDialog({ liveActive: live }: { liveActive: boolean }) {
  const [open, setOpen] = useState(false);
  const [remember, setRemember] = useState(false);
  const liveRef = useRef(live);
  liveRef.current = live;

  useEffect(() => {
    const ask = () => {
      setRemember(false);
      setOpen(true);
    };
    const onClose = () => {
      const decision = closeDecision(getCloseAction(), liveRef.current);
      if (decision === "hide") void hideMainWindow().catch(ignore);
      else if (decision === "quit") void quitApp().catch(ignore);
      else ask();
    };
    const onConfirmQuit = () => {
      if (liveRef.current) ask();
      else void quitApp().catch(ignore);
    };
    window.addEventListener(REQUEST_CLOSE_EVENT, onClose);
    let alive = true;
    const unlisten: Array<() => void> = [];
    const keep = (p: Promise<() => void>) =>
      p.then(
        (off) => (alive ? unlisten.push(off) : off()),
        ignore,
      );
    keep(currentWindow.onCloseRequested(onClose));
    keep(listen(CONFIRM_QUIT_EVENT, onConfirmQuit));
    return () => {
      alive = false;
      window.removeEventListener(REQUEST_CLOSE_EVENT, onClose);
      unlisten.forEach((off) => off());
    };
  }, []);

  useEffect(() => {
    if (!open) return;
    return lockScroll();
  }, [open]);

  const panel = useFocusTrap<HTMLDivElement>(open, { onEscape: () => setOpen(false), initialFocus: "[data-close-hide]" });

  const choose = (action: "tray" | "quit") => {
    if (remember) setCloseAction(action);
    setOpen(false);
    if (action === "tray") void hideMainWindow().catch(ignore);
    else void quitApp().catch(ignore);
  };

  if (!open) return null;
  return createPortal(
    <div class="velto-modal velto-modal-center close-dialog">
      <div class="velto-overlay" aria-hidden="true" onPointerDown={() => setOpen(false)} />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby="close-dialog-title"
        aria-describedby="close-dialog-line"
        class="velto-sheet velto-sheet-sm velto-dialog dialog-in"
      >
        <div class="close-dialog-content">
          <h2 id="close-dialog-title" class="velto-sheet-title">
            Close Velto?
          </h2>
          <p id="close-dialog-line" class="close-dialog-line">
            Keep it ready in the tray, or quit completely.
          </p>
          {live && (
            <p class="close-dialog-warning" role="note">
              A live session is running and using your interview minutes. <strong>Hide</strong> keeps it listening in
              the background; <strong>Quit</strong> ends it.
            </p>
          )}
          <div class="close-dialog-actions">
            <button type="button" class="velto-btn velto-btn-primary velto-btn-md close-dialog-hide" data-close-hide onClick={() => choose("tray")}>
              <span>Hide to tray</span>
              <span class="close-dialog-sub">Reopen from the tray or its shortcut</span>
            </button>
            <button type="button" class="velto-btn velto-btn-secondary velto-btn-md" onClick={() => choose("quit")}>
              Quit Velto
            </button>
            <button type="button" class="velto-btn velto-btn-ghost velto-btn-md" onClick={() => setOpen(false)}>
              Cancel
            </button>
          </div>
          <label class="close-dialog-remember">
            <input type="checkbox" checked={remember} onChange={(e) => setRemember(e.currentTarget.checked)} />
            Remember my choice (change it in Settings)
          </label>
        </div>
      </div>
    </div>,
    document.body,
  );
}

// ---- Tray ----

export function isTrayItem(payload: unknown): payload is TrayItem {
  return typeof payload === "string" && TRAY_ITEMS.includes(payload);
}

// Listens to the tray's item events for the life of the caller; the latest handler is called.
export function useTrayActions(handler: (item: TrayItem) => void): void {
  const latest = useLatest(handler);
  useEffect(() => {
    let alive = true;
    let off: (() => void) | null = null;
    listen<unknown>(TRAY_EVENT, (e) => {
      if (isTrayItem(e.payload)) latest.current(e.payload);
    }).then(
      (u) => (alive ? (off = u) : u()),
      ignore,
    );
    return () => {
      alive = false;
      off?.();
    };
  }, []);
}

// Where a tray item leads from a route: a route name, the web app, or nowhere.
export function trayTarget(route: string, item: TrayItem): "web" | "setup" | "history" | "settings" | null {
  if (item === "web") return "web";
  if (route === "boot" || route === "login" || route === "live") return null;
  return item === "new-session" ? "setup" : item;
}

// ---- Links into the web app ----

export function openWebLink(url: string): Promise<null> {
  return openUrl(url);
}

// The web app URL of `path` with the desktop's campaign parameters last, or null when the path
// resolves to another origin (a full URL from the server, "//host", another scheme).
export function webLinkOnOrigin(base: string, path: string, campaign: string): string | null {
  const root = new URL(base.endsWith("/") ? base : `${base}/`);
  let url: URL;
  try {
    url = new URL(path, root);
  } catch {
    return null;
  }
  if (url.origin !== root.origin) return null;
  url.searchParams.delete("utm_source");
  url.searchParams.delete("utm_campaign");
  url.searchParams.append("utm_source", "velto-desktop");
  url.searchParams.append("utm_campaign", campaign);
  return url.href;
}

// As above, falling back to the base itself for a path off the web app's origin.
export function webLink(base: string, path: string, campaign: string): string {
  return webLinkOnOrigin(base, path, campaign) ?? webLinkOnOrigin(base, "", campaign)!;
}

export const reportProblemUrl = (base: string) => webLink(base, "/contact?topic=report", "report");

export const mentorShareUrl = (base: string, sessionId: string) =>
  `${webLink(base, `/sessions/${encodeURIComponent(sessionId)}`, "history")}#mentor`;

// The web app's page of one live session, without campaign parameters.
export const liveRoomUrl = (base: string, sessionId: string) => `${base.replace(/\/+$/, "")}/live/${encodeURIComponent(sessionId)}`;

export function billingUrl(packId?: string | null, base: string = WEB_APP_URL): string {
  const root = base.replace(/\/+$/, "");
  return `${root}/billing${packId ? `?pack=${encodeURIComponent(packId)}` : ""}`;
}

export function openBilling(packId?: string | null): Promise<null> {
  return openWebLink(billingUrl(packId));
}

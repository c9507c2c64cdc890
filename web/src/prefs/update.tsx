// Self-update in the web UI: finding a new version, downloading it with progress, installing it, and
// holding the install back while a live session runs.
//
// What this module offers:
// - `useUpdateChecks()` (mounted once by `App`): a check now, every hour, and on focus when the last
//   successful check is 10 minutes old; `checkForUpdate(minAgeMs)`;
// - the user's actions: `startUpdateDownload`, `deferUpdateInstall` ("Not now"), `installUpdateNow`;
// - for every path that starts or resumes a live session: `updateGateBeforeSession()` (asks when an
//   update is about to install; resolves whether to go on), `updateBlocksSession()`;
// - `setLiveSessionActive(on)` (the live screen, while mounted: no install meanwhile);
// - `useUpdate()` (the whole store), `useUpdatePhase()`, `getUpdateState()`;
// - the views `UpdateBanner` (home, setup) and `UpdatePill` (the headers of the other screens).
//
// The found version and the downloaded archive live in the native side's memory only, so every
// launch starts idle.
import { useEffect, useState } from "preact/hooks";
import { apiBaseUrl } from "../api/client";
import { Button } from "../kit/Button";
import { errorText } from "../kit/format";
import { checkUpdate, downloadUpdate, installUpdate, type UpdateInfo } from "../native/bridge";
import { confirmAction } from "../kit/dialogs";
import "./update.css";

export type UpdatePhase = "idle" | "available" | "downloading" | "ready" | "installing";

export interface UpdateState {
  phase: UpdatePhase;
  info: UpdateInfo | null;
  downloaded: number;
  total: number | null;
  verifying: boolean;
  installWhenReady: boolean;
  error: string | null;
}

export const UPDATE_CHECK_EVERY_MS = 3_600_000;
export const UPDATE_FOCUS_MIN_AGE_MS = 600_000;
export const UPDATE_PROGRESS_EVERY_MS = 200;

export const DOWNLOAD_FAILED = "The update didn't download. Check your connection and try again in a minute.";
export const INSTALL_FAILED = "The update didn't install. Try again in a minute.";

const INITIAL: UpdateState = {
  phase: "idle",
  info: null,
  downloaded: 0,
  total: null,
  verifying: false,
  installWhenReady: false,
  error: null,
};

let state: UpdateState = INITIAL;
let lastSuccess: number | null = null;
let checking = false;
let liveSessionActive = false;
const listeners = new Set<() => void>();

// Monotonic: a change of the wall clock must not start or stop checks.
const now = () => performance.now();

function update(patch: Partial<UpdateState>): void {
  state = { ...state, ...patch };
  listeners.forEach((f) => f());
}

export function getUpdateState(): UpdateState {
  return state;
}

const checkable = () => state.phase === "idle" || state.phase === "available";

export async function checkForUpdate(minAgeMs = 0): Promise<void> {
  if (checking || !checkable()) return;
  if (lastSuccess !== null && now() - lastSuccess < minAgeMs) return;
  checking = true;
  try {
    const found = await checkUpdate(apiBaseUrl);
    lastSuccess = now();
    if (!checkable()) return;
    if (found && found.version !== state.info?.version) update({ phase: "available", info: found, error: null });
    else if (!found && state.phase === "available") update({ phase: "idle", info: null, error: null });
  } catch (err) {
    console.warn("Update check skipped:", errorText(err));
  } finally {
    checking = false;
  }
}

export function useUpdateChecks(): void {
  useEffect(() => {
    void checkForUpdate(0);
    const timer = setInterval(() => void checkForUpdate(0), UPDATE_CHECK_EVERY_MS);
    const onFocus = () => void checkForUpdate(UPDATE_FOCUS_MIN_AGE_MS);
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, []);
}

export async function startUpdateDownload(): Promise<void> {
  if (state.phase !== "available") return;
  update({ phase: "downloading", downloaded: 0, total: null, verifying: false, installWhenReady: true, error: null });
  // A fast connection sends far more events than anyone can read: later ones within the interval are
  // dropped, not queued.
  let lastApplied = -Infinity;
  try {
    await downloadUpdate((event) => {
      if (event.kind === "verifying") {
        update({ verifying: true });
      } else if (event.kind === "downloading") {
        const t = now();
        if (t - lastApplied < UPDATE_PROGRESS_EVERY_MS) return;
        lastApplied = t;
        update({ downloaded: event.downloaded, total: event.total ?? null });
      }
    });
  } catch (err) {
    console.warn("Update download failed:", errorText(err));
    update({ phase: "available", verifying: false, installWhenReady: false, error: DOWNLOAD_FAILED });
    return;
  }
  update({ phase: "ready", verifying: false });
  if (state.installWhenReady) await installUpdateNow();
}

export function deferUpdateInstall(): void {
  if (state.phase === "downloading") update({ installWhenReady: false });
}

export async function installUpdateNow(): Promise<void> {
  if (state.phase !== "ready") return;
  if (liveSessionActive) {
    update({ installWhenReady: false });
    return;
  }
  update({ phase: "installing", installWhenReady: false, error: null });
  try {
    // On success the native side restarts the program; the phase stays "installing" until then.
    await installUpdate();
  } catch (err) {
    const text = errorText(err);
    console.warn("Update install failed:", text);
    update({ phase: "ready", error: /still listening|microsoft store/i.test(text) ? text : INSTALL_FAILED });
  }
}

export function updateBlocksSession(): boolean {
  return state.phase === "installing" || (state.phase === "downloading" && state.installWhenReady);
}

export async function updateGateBeforeSession(): Promise<boolean> {
  if (state.phase === "installing") {
    await confirmAction({
      title: "Velto is restarting to update",
      body: "It will be back in a moment. Start the session then.",
      confirmLabel: "OK",
      cancelLabel: null,
    });
    return false;
  }
  if (!updateBlocksSession()) return true;
  // A download that ends while the question is open must not install under the user's answer.
  update({ installWhenReady: false });
  const startNow = await confirmAction({
    title: "Velto is downloading an update",
    body: "When the download is done, Velto restarts to install it. Start the session now and update after it instead?",
    confirmLabel: "Start now, update later",
    cancelLabel: "Wait for the update",
  });
  if (startNow) return true;
  if (state.phase === "downloading" || state.phase === "ready") update({ installWhenReady: true });
  if (state.phase === "ready") void installUpdateNow();
  return false;
}

export function setLiveSessionActive(on: boolean): void {
  liveSessionActive = on;
}

export function useUpdate(): UpdateState {
  const [, setTick] = useState(0);
  useEffect(() => {
    const rerender = () => setTick((n) => n + 1);
    listeners.add(rerender);
    rerender();
    return () => void listeners.delete(rerender);
  }, []);
  return state;
}

export function useUpdatePhase(): UpdatePhase {
  return useUpdate().phase;
}

// ---- Views ----

const percentOf = (s: UpdateState) =>
  s.total && s.total > 0 ? Math.round((Math.min(s.downloaded, s.total) / s.total) * 100) : null;

const progressText = (s: UpdateState) => {
  const pct = percentOf(s);
  return pct === null ? "…" : ` · ${pct}%`;
};

export function bannerText(s: UpdateState): string {
  const version = s.info?.version ?? "";
  switch (s.phase) {
    case "available":
      return `Velto ${version} is available.`;
    case "downloading":
      if (s.verifying) return `Checking Velto ${version}…`;
      return `Downloading Velto ${version}${progressText(s)}${
        s.installWhenReady ? " — Velto restarts when it's done." : " — it installs when you restart."
      }`;
    case "ready":
      return `Velto ${version} is ready. Restarting closes Velto for a moment.`;
    case "installing":
      return "Installing — Velto will restart…";
    default:
      return "";
  }
}

export function UpdateBanner() {
  const s = useUpdate();
  if (s.phase === "idle" || !s.info) return null;
  const pct = s.phase === "downloading" && !s.verifying ? percentOf(s) : null;
  return (
    <div class={`update-banner is-${s.phase}`} role="status" aria-live="polite">
      <div class="update-banner-row">
        <div class="update-banner-text">
          <p class="update-banner-line">{bannerText(s)}</p>
          {s.phase === "available" && s.info.notes && <p class="update-banner-notes">{s.info.notes}</p>}
        </div>
        {s.phase === "available" && (
          <Button size="sm" onClick={() => void startUpdateDownload()}>
            {"Update & restart"}
          </Button>
        )}
        {s.phase === "downloading" && s.installWhenReady && (
          <Button
            size="sm"
            variant="secondary"
            title="Keep downloading, and install after your session"
            onClick={deferUpdateInstall}
          >
            Not now
          </Button>
        )}
        {s.phase === "ready" && (
          <Button size="sm" onClick={() => void installUpdateNow()}>
            Restart to update
          </Button>
        )}
      </div>
      {s.phase === "downloading" && (
        <div
          class="update-banner-progress"
          role="progressbar"
          aria-label="Update download"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={pct ?? undefined}
        >
          <span style={{ width: pct === null ? undefined : `${pct}%` }} class={pct === null ? "is-unknown" : undefined} />
        </div>
      )}
      {s.error && <p class="update-banner-error">{s.error}</p>}
    </div>
  );
}

export function UpdatePill() {
  const s = useUpdate();
  if (s.phase === "idle" || !s.info) return null;
  const { version, currentVersion } = s.info;
  switch (s.phase) {
    case "available":
      return (
        <span class="update-pill-wrap">
          <button
            type="button"
            class="update-pill is-action"
            title={`Velto ${version} is available (you have ${currentVersion}). Update and restart.`}
            onClick={() => void startUpdateDownload()}
          >
            Update to {version}
          </button>
          {s.error && <span class="update-pill-error">{s.error}</span>}
        </span>
      );
    case "ready":
      return (
        <button
          type="button"
          class="update-pill is-action"
          title={s.error ?? `Install Velto ${version}`}
          onClick={() => void installUpdateNow()}
        >
          Restart to update
        </button>
      );
    case "downloading":
      return (
        <span class="update-pill" role="status">
          Updating{progressText(s)}
        </span>
      );
    case "installing":
      return (
        <span class="update-pill" role="status">
          Restarting…
        </span>
      );
  }
}

// The candidate's own camera as a local preview: asked for when switched on, paused while the page is
// hidden, every failure a message with a way to retry. The stream only ever goes to the preview element.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";

export type CameraStatus = "off" | "starting" | "on" | "paused" | "error";

export interface CameraPreview {
  status: CameraStatus;
  message: string;
  /** Frames are showing. */
  ready: boolean;
  stream: MediaStream | null;
  retry(): void;
  pause(message?: string): void;
}

export const CAMERA_TEXTS = {
  starting: "Waiting for camera permission or connection…",
  paused: "Camera paused. Resume when ready.",
  hidden: "Camera paused while this tab was hidden. Resume when ready.",
  cancelled: "Camera request cancelled. Resume when ready.",
  connected: "Camera connected; waiting for its preview.",
  ready: "Camera preview on. Video stays on this device.",
  timedOut: "Camera request timed out. Retry when ready, or continue without it.",
  unsupported: "Camera preview is unavailable here. Continue with audio or text.",
  denied: "Camera permission denied. Allow access and retry, or continue without it.",
  notFound: "No camera found. Reconnect it and retry.",
  busy: "Camera unavailable or busy. Close other camera apps and retry.",
  noTrack: "No active camera was found. Reconnect it and retry.",
  lost: "Camera disconnected or blocked. Reconnect it, or continue without it.",
  noFrames: "No camera frames arrived. Retry or continue without the camera.",
  noPlay: "The browser could not play the local preview. Retry or continue without it.",
} as const;

export const REQUEST_LIMIT_MS = 15_000;
export const FIRST_FRAME_LIMIT_MS = 10_000;

/** The message of a refused camera request. */
export function cameraErrorText(e: unknown): string {
  switch ((e as { name?: string } | null)?.name) {
    case "NotAllowedError":
    case "SecurityError":
    case "PermissionDeniedError":
      return CAMERA_TEXTS.denied;
    case "NotFoundError":
    case "DevicesNotFoundError":
    case "OverconstrainedError":
      return CAMERA_TEXTS.notFound;
    default:
      return CAMERA_TEXTS.busy;
  }
}

const hidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";
const mediaDevices = (): MediaDevices | null =>
  typeof navigator !== "undefined" && navigator.mediaDevices && typeof navigator.mediaDevices.getUserMedia === "function" ? navigator.mediaDevices : null;

/** Whether this page can show a camera at all. */
export const cameraSupported = (): boolean => mediaDevices() !== null;

export function useCameraPreview(
  video: { current: HTMLVideoElement | null },
  on: boolean,
  idealWidth = 640,
  idealHeight = 480,
): CameraPreview {
  type View = { status: CameraStatus; message: string; ready: boolean; stream: MediaStream | null };
  const [state, setView] = useState<View>({ status: "off", message: "", ready: false, stream: null });
  const status = useRef<CameraStatus>("off");
  const setState = (next: View | ((s: View) => View)) => {
    if (typeof next !== "function") status.current = next.status;
    setView((s) => {
      const v = typeof next === "function" ? next(s) : next;
      status.current = v.status;
      return v;
    });
  };
  const generation = useRef(0);
  const current = useRef<{ stream: MediaStream | null; cleanup: () => void }>({ stream: null, cleanup: () => {} });

  const release = useCallback(() => {
    generation.current += 1;
    current.current.cleanup();
    current.current.stream?.getTracks().forEach((t) => t.stop());
    current.current = { stream: null, cleanup: () => {} };
    if (video.current) video.current.srcObject = null;
  }, []);

  const fail = (message: string) => {
    release();
    setState({ status: "error", message, ready: false, stream: null });
  };

  const pause = useCallback((message?: string) => {
    release();
    setState({ status: "paused", message: message ?? CAMERA_TEXTS.cancelled, ready: false, stream: null });
  }, []);

  const start = useCallback(() => {
    release();
    const g = generation.current;
    const devices = mediaDevices();
    if (!devices) {
      setState({ status: "error", message: CAMERA_TEXTS.unsupported, ready: false, stream: null });
      return;
    }
    setState({ status: "starting", message: CAMERA_TEXTS.starting, ready: false, stream: null });
    let settled = false;
    const limit = setTimeout(() => {
      if (settled || g !== generation.current) return;
      settled = true;
      fail(CAMERA_TEXTS.timedOut);
    }, REQUEST_LIMIT_MS);
    current.current.cleanup = () => clearTimeout(limit);
    devices
      .getUserMedia({ audio: false, video: { facingMode: "user", width: { ideal: idealWidth }, height: { ideal: idealHeight } } })
      .then(
        (stream) => {
          // A late answer to an older request: release it and change nothing.
          if (settled || g !== generation.current) {
            stream.getTracks().forEach((t) => t.stop());
            return;
          }
          settled = true;
          clearTimeout(limit);
          attach(stream, g);
        },
        (e) => {
          if (settled || g !== generation.current) return;
          settled = true;
          fail(cameraErrorText(e));
        },
      );
  }, [idealWidth, idealHeight]);

  const attach = (stream: MediaStream, g: number) => {
    const track = stream.getVideoTracks().find((t) => t.readyState === "live");
    if (!track) {
      stream.getTracks().forEach((t) => t.stop());
      fail(CAMERA_TEXTS.noTrack);
      return;
    }
    const el = video.current;
    const lost = () => g === generation.current && fail(CAMERA_TEXTS.lost);
    track.addEventListener("ended", lost);
    track.addEventListener("mute", lost);
    let frames: ReturnType<typeof setTimeout> | undefined;
    const shown = () => {
      if (g !== generation.current) return;
      clearTimeout(frames);
      setState((s) => (s.status === "on" ? { ...s, ready: true, message: CAMERA_TEXTS.ready } : s));
    };
    current.current = {
      stream,
      cleanup: () => {
        clearTimeout(frames);
        track.removeEventListener("ended", lost);
        track.removeEventListener("mute", lost);
        el?.removeEventListener("loadeddata", shown);
      },
    };
    setState({ status: "on", message: CAMERA_TEXTS.connected, ready: false, stream });
    if (!el) return;
    el.muted = true;
    el.playsInline = true;
    el.srcObject = stream;
    frames = setTimeout(() => g === generation.current && fail(CAMERA_TEXTS.noFrames), FIRST_FRAME_LIMIT_MS);
    // Whichever comes first: some webviews never call back a frame of a stream they do show.
    const withFrames = el as HTMLVideoElement & { requestVideoFrameCallback?: (cb: () => void) => number };
    if (typeof withFrames.requestVideoFrameCallback === "function") withFrames.requestVideoFrameCallback(shown);
    el.addEventListener("loadeddata", shown, { once: true });
    Promise.resolve()
      .then(() => el.play())
      .catch(() => g === generation.current && fail(CAMERA_TEXTS.noPlay));
  };

  // On and off, and the page's visibility.
  useEffect(() => {
    if (!on) {
      release();
      setState({ status: "off", message: "", ready: false, stream: null });
      return;
    }
    if (hidden()) setState({ status: "paused", message: CAMERA_TEXTS.paused, ready: false, stream: null });
    else start();
    const onVisibility = () => {
      if (!hidden() || (status.current !== "starting" && status.current !== "on")) return;
      release();
      setState({ status: "paused", message: CAMERA_TEXTS.hidden, ready: false, stream: null });
    };
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      release();
    };
  }, [on]);

  const retry = useCallback(() => {
    if (!hidden()) start();
  }, [start]);

  return { ...state, retry, pause };
}

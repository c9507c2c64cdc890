// A screenshot question from the live screen: one request registered with the native side, the
// selector window opened for it, the picture it hands back uploaded to the session. The answer arrives
// on the live socket like any other.
//
// A request is awaiting while its selector is open and has not answered, handed over once the selector
// sent a picture or a failure, and gone when the selector window closes. One at a time: a new one can
// start only after the last selector closed and its upload ended.
import type { ComponentChildren } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { useLatest } from "../../kit/hooks";
import { errorText } from "../../kit/format";
import {
  beginRegionRequest,
  clearRegionRequest,
  openRegionSelector,
  REGION_CAPTURE_FAILED_EVENT,
  REGION_CAPTURED_EVENT,
  REGION_SELECTOR_CLOSED_EVENT,
  type SelectorRequest,
} from "../../native/bridge";
import { listen } from "../../native/native";
import { ScreenshotStatusLine } from "./ScreenshotStatusLine";
import type { ScreenshotStatus } from "./status";
import { sendScreenshot, uploadFailureText, uploadWithApiClient, type ScreenshotUpload } from "./upload";

export const OFFLINE_TEXT =
  "Screenshot was not sent because this session is offline, ended or needs sign-in. Reconnect before capturing again.";

export interface ScreenshotQuestionOptions {
  sessionId: string;
  // Signed in, not ended and connected; the screen computes it on every render.
  ready: boolean;
  upload?: ScreenshotUpload;
}

/** What the live screen shows and offers. */
export interface ScreenshotQuestion {
  status: ScreenshotStatus | null;
  /** Absent while no screenshot can be taken; `unavailableReason` says why. */
  request?: () => void;
  unavailableReason?: string;
  statusLine?: ComponentChildren;
  error: string | null;
  dismissError: () => void;
}

const ignore = () => {};

function sameRequest(a: SelectorRequest | null, payload: unknown): a is SelectorRequest {
  if (!a || typeof payload !== "object" || payload === null) return false;
  const p = payload as Record<string, unknown>;
  return p.sessionId === a.sessionId && p.requestId === a.requestId;
}

export function useScreenshotQuestion({ sessionId, ready, upload = uploadWithApiClient }: ScreenshotQuestionOptions): ScreenshotQuestion {
  const [status, setStatus] = useState<ScreenshotStatus | null>(null);
  const [error, setError] = useState<string | null>(null);

  // Async steps and native events read these, never a render's values.
  const readyRef = useLatest(ready);
  const uploadRef = useLatest(upload);
  const mounted = useRef(false);
  const awaiting = useRef<SelectorRequest | null>(null);
  const handedOver = useRef<SelectorRequest | null>(null);
  const starting = useRef(false);
  const uploading = useRef(false);

  const uploadPicture = async (request: SelectorRequest, pngBase64: string) => {
    if (!mounted.current || !readyRef.current || uploading.current) return;
    uploading.current = true;
    setError(null);
    setStatus("sending");
    try {
      await sendScreenshot(uploadRef.current, request.sessionId, pngBase64);
      if (mounted.current) setStatus("accepted");
    } catch (e) {
      if (mounted.current) {
        setStatus(null);
        setError(uploadFailureText(e));
      }
    } finally {
      uploading.current = false;
    }
  };

  useEffect(() => {
    mounted.current = true;
    let listening = true;
    const on = (event: string, handle: (payload: unknown) => void) =>
      listen<unknown>(event, (e) => {
        if (listening) handle(e.payload);
      }).catch(() => ignore);
    const stops = [
      on(REGION_CAPTURED_EVENT, (payload) => {
        const request = awaiting.current;
        if (!sameRequest(request, payload)) return;
        awaiting.current = null;
        handedOver.current = request;
        const png = (payload as { pngBase64?: unknown }).pngBase64;
        if (readyRef.current && typeof png === "string") {
          void uploadPicture(request, png);
        } else {
          setStatus(null);
          setError(OFFLINE_TEXT);
        }
      }),
      on(REGION_CAPTURE_FAILED_EVENT, (payload) => {
        const request = awaiting.current;
        if (!sameRequest(request, payload)) return;
        awaiting.current = null;
        handedOver.current = request;
        setStatus(null);
        setError(String((payload as { message?: unknown }).message ?? ""));
      }),
      on(REGION_SELECTOR_CLOSED_EVENT, (payload) => {
        if (sameRequest(handedOver.current, payload)) {
          handedOver.current = null;
        } else if (sameRequest(awaiting.current, payload)) {
          awaiting.current = null;
          setStatus("cancelled");
        }
      }),
    ];
    return () => {
      listening = false;
      mounted.current = false;
      // After a hand-over the native side clears the request itself when the selector closes; a
      // request still open is abandoned here, so a later Analyze in that selector is refused.
      const open = awaiting.current ?? handedOver.current;
      awaiting.current = null;
      handedOver.current = null;
      if (open) void clearRegionRequest(open).catch(ignore);
      for (const stop of stops) void stop.then((unlisten) => unlisten());
    };
  }, []);

  const requestScreenshot = () => {
    if (!readyRef.current || uploading.current || starting.current || awaiting.current || handedOver.current) return;
    const request: SelectorRequest = { sessionId, requestId: crypto.randomUUID() };
    starting.current = true;
    awaiting.current = request;
    setStatus("selecting");
    setError(null);
    void (async () => {
      try {
        await beginRegionRequest(request);
        if (!mounted.current || !readyRef.current || awaiting.current !== request) {
          if (awaiting.current === request) awaiting.current = null;
          if (mounted.current) setStatus(null);
          await clearRegionRequest(request).catch(ignore);
          return;
        }
        await openRegionSelector();
      } catch (e) {
        if (awaiting.current === request) awaiting.current = null;
        await clearRegionRequest(request).catch(ignore);
        if (mounted.current) {
          setStatus(null);
          console.warn("Screenshot failed:", e);
          setError(`Screenshot selector could not open safely: ${errorText(e)}`);
        }
      } finally {
        starting.current = false;
      }
    })();
  };

  const offered = ready && status !== "sending" && status !== "selecting";
  const unavailableReason =
    status === "selecting"
      ? "Finish or cancel the open screenshot selector."
      : status === "sending"
        ? "Screenshot upload in progress."
        : "Connect and sign in before sending a screenshot.";

  return {
    status,
    request: offered ? requestScreenshot : undefined,
    unavailableReason: offered ? undefined : unavailableReason,
    statusLine: status ? <ScreenshotStatusLine status={status} onDismiss={() => setStatus(null)} /> : undefined,
    error,
    dismissError: () => setError(null),
  };
}

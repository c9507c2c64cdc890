// The user's end of a session: confirm, tell the server, stop capture at once, then go home 800 ms after
// the server reports the end, or, without a report within 3 s, end it over REST and go home anyway.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { useLatest, useMounted } from "../../kit/hooks";
import { confirmAction } from "../../kit/dialogs";
import type { LiveState } from "../../session/state";

export const HOME_AFTER_END_MS = 800;
export const REST_END_AFTER_MS = 3000;
/** The REST end may take its whole time-out on a half-broken network; its failure is ignored anyway. */
export const REST_END_CAP_MS = 2000;

const ignore = () => {};

export function useEndFlow(
  live: Pick<LiveState, "state">,
  send: () => void,
  stopCapture: () => void,
  endOverRest: () => Promise<unknown>,
  onExit: () => void,
): { ending: boolean; end: () => Promise<void> } {
  const [ending, setEnding] = useState(false);
  const endingRef = useRef(false);
  const mounted = useMounted();
  const ended = live.state === "ended";
  const latest = useLatest({ stopCapture, endOverRest, onExit });
  const left = useRef(false);
  const leave = () => {
    if (left.current || !mounted.current) return;
    left.current = true;
    latest.current.onExit();
  };

  const end = useCallback(async () => {
    if (endingRef.current) return;
    const yes = await confirmAction({
      title: "End this session?",
      body: "The transcript and report are saved to History.",
      confirmLabel: "End session",
      danger: true,
    });
    if (!yes || !mounted.current || endingRef.current) return;
    endingRef.current = true;
    setEnding(true);
    send();
    latest.current.stopCapture();
  }, [send]);

  useEffect(() => {
    if (ended) latest.current.stopCapture();
  }, [ended]);

  useEffect(() => {
    if (!ending) return;
    if (ended) {
      const timer = setTimeout(leave, HOME_AFTER_END_MS);
      return () => clearTimeout(timer);
    }
    let cap: ReturnType<typeof setTimeout> | undefined;
    const timer = setTimeout(() => {
      const capped = new Promise<void>((r) => (cap = setTimeout(r, REST_END_CAP_MS)));
      void Promise.race([latest.current.endOverRest().then(ignore, ignore), capped]).then(leave);
    }, REST_END_AFTER_MS);
    return () => {
      clearTimeout(timer);
      clearTimeout(cap);
    };
  }, [ending, ended]);

  return { ending, end };
}

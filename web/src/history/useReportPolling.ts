// While a session's report is being written, reload the session now and then until it is done.
import { useEffect, useRef } from "preact/hooks";

export const REPORT_POLL_MS = 3000;
export const REPORT_POLL_LIMIT = 80;

/**
 * Reloads every 3 s while `pending`, at most 80 times for one pending spell; a failed reload is
 * ignored. Stops when the status changes or the caller unmounts.
 */
export function useReportPolling(pending: boolean, reload: () => Promise<unknown>): void {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    if (!pending) return;
    let polls = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let alive = true;
    const next = () => {
      if (polls >= REPORT_POLL_LIMIT) return;
      timer = setTimeout(() => {
        polls++;
        void latest.current()
          .catch(() => {})
          .finally(() => alive && next());
      }, REPORT_POLL_MS);
    };
    next();
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [pending]);
}

import { useCallback, useEffect, useRef, useState } from "preact/hooks";

// A ref that always holds this render's value, for handlers and effects that live longer than a render.
// Unlike useRef(value), it keeps nothing of the first render: Preact holds on to useRef's first argument
// for as long as the component is mounted, and a first render's props or handlers hold that whole
// render (its elements and every closure made in it).
export function useLatest<T>(value: T): { readonly current: T } {
  const ref = useRef<T>();
  ref.current = value;
  return ref as { readonly current: T };
}

// True from mount until unmount, for completions that arrive after the component has gone. Its own
// hook, so that the mount-long effect holds nothing of the caller's render.
export function useMounted(): { readonly current: boolean } {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => void (mounted.current = false);
  }, []);
  return mounted;
}

// A timer slot that is cleared when the component unmounts (same reason as useMounted).
export function useTimer(): { current: ReturnType<typeof setTimeout> | undefined } {
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  return timer;
}

export type CopyState = "idle" | "copied" | "failed";

// Writes text with the page's clipboard access; the state shows the outcome for `holdMs` (1600 ms).
export function useCopy(holdMs = 1600): { state: CopyState; copy: (text: string) => Promise<boolean> } {
  const [state, setState] = useState<CopyState>("idle");
  const timer = useTimer();
  const copy = useCallback(async (text: string) => {
    let ok = false;
    try {
      if (!navigator.clipboard?.writeText) throw new Error("no clipboard");
      await navigator.clipboard.writeText(text);
      ok = true;
    } catch {
      ok = false;
    }
    setState(ok ? "copied" : "failed");
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setState("idle"), holdMs);
    return ok;
  }, [holdMs]);
  return { state, copy };
}

// The account's entitlements, loaded on mount and again whenever the window gains focus. Failures keep
// the last value (null until the first answer). The caller passes the REST method.
export function useEntitlements<T>(load: () => Promise<T>): T | null {
  const [value, setValue] = useState<T | null>(null);
  const loadRef = useLatest(load);
  useEffect(() => {
    let alive = true;
    const refresh = () => {
      loadRef.current().then(
        (v) => {
          if (alive) setValue(v);
        },
        () => {},
      );
    };
    refresh();
    window.addEventListener("focus", refresh);
    return () => {
      alive = false;
      window.removeEventListener("focus", refresh);
    };
  }, []);
  return value;
}

// Ids with an action running (a delete, say): `run` starts one for an id only when none runs for it,
// and `busy` holds the id until it ends, so its button can stay disabled meanwhile. The ref answers a
// second press in the same frame, before `busy` has been drawn.
export function useBusyIds(): { busy: ReadonlySet<string>; run: (id: string, action: () => Promise<void>) => Promise<void> } {
  const ids = useRef(new Set<string>());
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const run = useCallback(async (id: string, action: () => Promise<void>) => {
    if (ids.current.has(id)) return;
    ids.current.add(id);
    setBusy(new Set(ids.current));
    try {
      await action();
    } finally {
      ids.current.delete(id);
      setBusy(new Set(ids.current));
    }
  }, []);
  return { busy, run };
}

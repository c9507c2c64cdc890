// A load a screen shows: the value once it answers, the error text when it fails, and a way to load
// again. The answer of a load that a newer one (or leaving the screen) replaced is dropped.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { useLatest } from "./hooks";
import { errorText } from "./format";

export interface Load<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
  // Loads again, keeping what is shown until the answer arrives.
  reload: () => void;
  // Replaces the value after a change made on this screen (null leaves it unknown).
  set: (update: (current: T | null) => T | null) => void;
}

interface State<T> {
  data: T | null;
  error: string | null;
  loading: boolean;
}

// Loads on mount and whenever `deps` change; a change of `deps` forgets the old value first.
export function useLoad<T>(load: () => Promise<T>, deps: readonly unknown[] = []): Load<T> {
  const [state, setState] = useState<State<T>>({ data: null, error: null, loading: true });
  const generation = useRef(0);
  const latest = useLatest(load);

  const run = useCallback((forget: boolean) => {
    const mine = ++generation.current;
    setState((s) => ({ data: forget ? null : s.data, error: null, loading: true }));
    latest.current().then(
      (data) => {
        if (mine === generation.current) setState({ data, error: null, loading: false });
      },
      (err) => {
        if (mine === generation.current) setState((s) => ({ data: s.data, error: errorText(err), loading: false }));
      },
    );
  }, []);

  useEffect(() => {
    run(true);
    return () => {
      generation.current++;
    };
  }, deps);

  const reload = useCallback(() => run(false), [run]);
  const set = useCallback((update: (current: T | null) => T | null) => {
    setState((s) => ({ ...s, data: update(s.data) }));
  }, []);
  return { ...state, reload, set };
}

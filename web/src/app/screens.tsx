// Screens that load in chunks of their own on first use, and their prefetch at an idle moment.
import type { ComponentType } from "preact";
import { useEffect, useState } from "preact/hooks";
import { ScreenLoading } from "../prefs/chrome";

export interface LazyScreen<P> {
  Screen: ComponentType<P>;
  prefetch: () => Promise<void>;
}

// A failed load is forgotten, so the next use fetches the chunk again.
// `busy` false draws nothing while the chunk loads (for screens drawn over another one).
export function lazyScreen<P extends object>(
  load: () => Promise<{ default: ComponentType<P> }>,
  busy = true,
): LazyScreen<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<ComponentType<P>> | null = null;
  const fetch = () =>
    (pending ??= load().then(
      (m) => (loaded = m.default),
      (err) => {
        pending = null;
        throw err;
      },
    ));

  function Screen(props: P) {
    const [Loaded, setLoaded] = useState<ComponentType<P> | null>(() => loaded);
    const [failure, setFailure] = useState<{ error: unknown } | null>(null);
    useEffect(() => {
      if (Loaded) return;
      let alive = true;
      fetch().then(
        (c) => alive && setLoaded(() => c),
        (error) => alive && setFailure({ error }),
      );
      return () => {
        alive = false;
      };
    }, []);
    if (failure) throw failure.error;
    if (Loaded) return <Loaded {...props} />;
    return busy ? <ScreenLoading /> : null;
  }

  return { Screen, prefetch: () => fetch().then(() => {}, () => {}) };
}

export const SCREENS = {
  setup: lazyScreen(() => import("./screens/SetupScreen")),
  live: lazyScreen(() => import("./screens/LiveScreen")),
  history: lazyScreen(() => import("../history/HistoryScreen")),
  settings: lazyScreen(() => import("../settings/SettingsScreen")),
  documents: lazyScreen(() => import("../documents/DocumentsScreen")),
  onboarding: lazyScreen(() => import("../account/Onboarding"), false),
};

type IdleWindow = {
  requestIdleCallback?: (cb: () => void, options?: { timeout: number }) => number;
  cancelIdleCallback?: (id: number) => void;
  setTimeout: (cb: () => void, ms: number) => number;
  clearTimeout: (id: number) => void;
};

// Queues the loaders, in order, for an idle moment (at most 3 s away), or after 1.5 s where there is
// no idle callback. Returns the cancel.
export function queueIdlePrefetch(loaders: Array<() => Promise<unknown>>, win: IdleWindow = window as unknown as IdleWindow): () => void {
  const run = () => {
    for (const load of loaders) void load().catch(() => {});
  };
  if (typeof win.requestIdleCallback === "function") {
    const id = win.requestIdleCallback(run, { timeout: 3000 });
    return () => win.cancelIdleCallback?.(id);
  }
  const id = win.setTimeout(run, 1500);
  return () => win.clearTimeout(id);
}

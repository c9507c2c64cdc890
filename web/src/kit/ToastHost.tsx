import type { ComponentType } from "preact";
import { useEffect, useState, useSyncExternalStore } from "preact/compat";
import { useFlipAnimation } from "./flip";
import { toastStore, type Toast, type ToastStore } from "./toasts";

type CardComponent = ComponentType<{ toast: Toast; store: ToastStore }>;

let cards: Promise<CardComponent> | null = null;
const loadCards = () => (cards ??= import("./ToastCards").then((m) => m.ToastCard));

const PREFETCH_MS = 3000;

export function ToastHost({ store = toastStore }: { store?: ToastStore }) {
  const toasts = useSyncExternalStore(store.subscribe, store.snapshot);
  const [Card, setCard] = useState<CardComponent | null>(null);
  const keys = toasts.map((t) => t.id).join("\n");
  const list = useFlipAnimation<HTMLOListElement>(keys, false, false);

  // The cards' code is fetched ahead of need a little after start-up, or at once when a toast shows.
  useEffect(() => {
    let alive = true;
    const take = () => loadCards().then((c) => alive && setCard(() => c));
    if (toasts.length) take();
    const t = setTimeout(take, PREFETCH_MS);
    return () => {
      alive = false;
      clearTimeout(t);
    };
  }, [toasts.length > 0]);

  useEffect(() => {
    const onVisibility = () => store.hold("hidden", document.visibilityState === "hidden");
    onVisibility();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      store.hold("hidden", false);
      store.hold("pointer", false);
      store.hold("focus", false);
    };
  }, [store]);

  // Nothing to hold when the list empties under the pointer or focus.
  useEffect(() => {
    if (toasts.length) return;
    store.hold("pointer", false);
    store.hold("focus", false);
  }, [toasts.length === 0]);

  return (
    <section class="velto-toasts" aria-label="Notifications">
      <ol
        ref={list}
        class="velto-toast-list"
        aria-live="polite"
        aria-relevant="additions text"
        onPointerEnter={() => store.hold("pointer", true)}
        onPointerLeave={() => store.hold("pointer", false)}
        onFocusIn={() => store.hold("focus", true)}
        onFocusOut={(e) => {
          const next = e.relatedTarget as Node | null;
          if (!next || !list.current?.contains(next)) store.hold("focus", false);
        }}
      >
        {Card &&
          toasts.map((t) => (
            <li key={t.id} data-flip-key={t.id} class="velto-toast-item">
              <Card toast={t} store={store} />
            </li>
          ))}
      </ol>
    </section>
  );
}

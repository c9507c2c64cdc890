import type { ComponentChildren } from "preact";
import { exitMs } from "./motion";

export type ToastTone = "neutral" | "info" | "success" | "warning" | "error";
export type HoldReason = "pointer" | "focus" | "hidden";

export interface ToastAction {
  label: string;
  onClick: () => void;
}

export interface Toast {
  id: string;
  message: string;
  detail?: string;
  tone: ToastTone;
  duration: number;
  action?: ToastAction;
  icon?: ComponentChildren;
  leaving: boolean;
}

export type ToastInput = Partial<Omit<Toast, "leaving" | "message">> & { message: string };

export interface ToastStore {
  show(toast: string | ToastInput): string;
  dismiss(id: string): void;
  update(id: string, fields: Partial<Omit<ToastInput, "id">>): boolean;
  act(id: string): void;
  hold(reason: HoldReason, on: boolean): void;
  subscribe(fn: () => void): () => void;
  snapshot(): readonly Toast[];
}

function defaultDuration(t: { action?: ToastAction; tone: ToastTone }): number {
  if (t.action) return 8000;
  return t.tone === "error" ? 7000 : 5000;
}

interface Clock {
  remaining: number;
  endAt: number;
  timer?: ReturnType<typeof setTimeout>;
}

export function createToastStore(max = 3, exitTime: () => number = () => 160): ToastStore {
  let list: Toast[] = [];
  let counter = 0;
  const clocks = new Map<string, Clock>();
  const removals = new Map<string, ReturnType<typeof setTimeout>>();
  const holds = new Set<HoldReason>();
  const subs = new Set<() => void>();

  const emit = () => subs.forEach((f) => f());
  const set = (next: Toast[]) => {
    list = next;
    emit();
  };

  const stopTimers = (id: string) => {
    const c = clocks.get(id);
    if (c) clearTimeout(c.timer);
    clocks.delete(id);
    clearTimeout(removals.get(id));
    removals.delete(id);
  };

  const run = (id: string, c: Clock) => {
    clearTimeout(c.timer);
    c.timer = undefined;
    if (holds.size) return;
    c.endAt = Date.now() + c.remaining;
    c.timer = setTimeout(() => store.dismiss(id), c.remaining);
  };

  const start = (id: string, duration: number) => {
    if (duration <= 0) return;
    const c: Clock = { remaining: duration, endAt: 0 };
    clocks.set(id, c);
    run(id, c);
  };

  const remove = (id: string) => {
    removals.delete(id);
    set(list.filter((t) => t.id !== id));
  };

  const store: ToastStore = {
    show(input) {
      const fields: ToastInput = typeof input === "string" ? { message: input } : input;
      const tone = fields.tone ?? "neutral";
      const toast: Toast = {
        id: fields.id ?? `toast-${++counter}`,
        message: fields.message,
        detail: fields.detail,
        tone,
        duration: fields.duration ?? defaultDuration({ action: fields.action, tone }),
        action: fields.action,
        icon: fields.icon,
        leaving: false,
      };
      stopTimers(toast.id);
      const at = list.findIndex((t) => t.id === toast.id);
      const next = at >= 0 ? list.map((t, i) => (i === at ? toast : t)) : [...list, toast];
      list = next;
      // Only toasts that are staying count towards the limit; the oldest make way.
      let staying = next.filter((t) => !t.leaving);
      while (staying.length > max) {
        store.dismiss(staying[0]!.id);
        staying = list.filter((t) => !t.leaving);
      }
      start(toast.id, toast.duration);
      emit();
      return toast.id;
    },

    dismiss(id) {
      const t = list.find((x) => x.id === id);
      if (!t || t.leaving) return;
      stopTimers(id);
      const ms = exitTime();
      if (ms <= 0) {
        remove(id);
        return;
      }
      set(list.map((x) => (x.id === id ? { ...x, leaving: true } : x)));
      removals.set(
        id,
        setTimeout(() => remove(id), ms),
      );
    },

    update(id, fields) {
      const t = list.find((x) => x.id === id);
      if (!t || t.leaving) return false;
      const next: Toast = { ...t, ...fields, id, leaving: false };
      set(list.map((x) => (x.id === id ? next : x)));
      if (fields.duration !== undefined) {
        stopTimers(id);
        start(id, fields.duration);
      }
      return true;
    },

    act(id) {
      // A toast on its way out takes no second click.
      const t = list.find((x) => x.id === id);
      if (!t || t.leaving) return;
      try {
        t.action?.onClick();
      } finally {
        store.dismiss(id);
      }
    },

    hold(reason, on) {
      const before = holds.size;
      if (on) holds.add(reason);
      else holds.delete(reason);
      if (before === 0 && holds.size > 0) {
        // Pause: keep what is left of each countdown.
        const now = Date.now();
        for (const c of clocks.values()) {
          if (c.timer === undefined) continue;
          clearTimeout(c.timer);
          c.timer = undefined;
          c.remaining = Math.max(0, c.endAt - now);
        }
      } else if (before > 0 && holds.size === 0) {
        for (const [id, c] of clocks) run(id, c);
      }
    },

    subscribe(fn) {
      subs.add(fn);
      return () => subs.delete(fn);
    },

    snapshot: () => list,
  };
  return store;
}

// The app's one store: exits take no time when motion is off.
export const toastStore = createToastStore(3, exitMs);

export function showToast(toast: string | ToastInput): string {
  return toastStore.show(toast);
}

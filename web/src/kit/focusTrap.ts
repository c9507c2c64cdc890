import { useEffect, useRef } from "preact/hooks";
import { useLatest } from "./hooks";

// Modal focus traps form a stack; only the top one handles keys, so Escape closes just the top dialog.
interface Trap {
  container: () => HTMLElement | null;
  onEscape: () => void;
}

const stack: Trap[] = [];

const FOCUSABLE =
  'a[href], area[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), iframe, audio[controls], video[controls], [contenteditable]:not([contenteditable="false"]), [tabindex]';

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => {
    if (el.tabIndex < 0) return false;
    if (el.closest("[hidden], [inert]")) return false;
    return typeof el.checkVisibility === "function" ? el.checkVisibility() : el.getClientRects().length > 0;
  });
}

function onKeyDown(e: KeyboardEvent) {
  const top = stack[stack.length - 1];
  if (!top || e.defaultPrevented) return;
  const container = top.container();
  if (!container) return;
  if (e.key === "Escape") {
    e.preventDefault();
    top.onEscape();
    return;
  }
  if (e.key !== "Tab") return;
  const list = focusableIn(container);
  if (!list.length) {
    e.preventDefault();
    container.focus();
    return;
  }
  const first = list[0]!;
  const last = list[list.length - 1]!;
  const active = document.activeElement as HTMLElement | null;
  const inside = !!active && list.includes(active);
  if (!inside) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  } else if (e.shiftKey && active === first) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && active === last) {
    e.preventDefault();
    first.focus();
  }
}

function push(trap: Trap) {
  if (!stack.length) document.addEventListener("keydown", onKeyDown);
  stack.push(trap);
}

function remove(trap: Trap) {
  const i = stack.indexOf(trap);
  if (i >= 0) stack.splice(i, 1);
  if (!stack.length) document.removeEventListener("keydown", onKeyDown);
}

export function isTopTrap(container: HTMLElement | null): boolean {
  const top = stack[stack.length - 1];
  return !!top && !!container && top.container() === container;
}

export interface FocusTrapOptions {
  onEscape?: () => void;
  // An element, a selector inside the container, or a function that finds it.
  initialFocus?: HTMLElement | string | (() => HTMLElement | null | undefined) | null;
}

export function useFocusTrap<T extends HTMLElement = HTMLElement>(active: boolean, options: FocusTrapOptions = {}) {
  const ref = useRef<T>(null);
  const opts = useLatest(options);

  useEffect(() => {
    if (!active) return;
    const before = document.activeElement as HTMLElement | null;
    const trap: Trap = { container: () => ref.current, onEscape: () => opts.current.onEscape?.() };
    push(trap);
    const c = ref.current;
    if (c) {
      const init = opts.current.initialFocus;
      let target: HTMLElement | null | undefined =
        typeof init === "string" ? c.querySelector<HTMLElement>(init) : typeof init === "function" ? init() : init;
      target ??= focusableIn(c)[0];
      if (!target) {
        if (!c.hasAttribute("tabindex")) c.tabIndex = -1;
        target = c;
      }
      target.focus();
    }
    return () => {
      remove(trap);
      if (before && before.isConnected && typeof before.focus === "function") before.focus();
    };
  }, [active]);

  return ref;
}

/** Whether a modal focus trap (a dialog or sheet) holds the focus. */
export function focusTrapActive(): boolean {
  return stack.length > 0;
}

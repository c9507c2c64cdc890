import { useLayoutEffect, useRef } from "preact/hooks";
import { motionLevel } from "./motion";

// Keyed list animation: children of the container carry data-flip-key. Moved items slide from their old
// place, new ones fade in, removed ones leave a fading ghost. Big lists are left alone.
const MAX_ANIMATED = 200;
const MOVE = { duration: 240, easing: "cubic-bezier(0.2, 0, 0, 1)" };
const ENTER = { duration: 240, easing: "cubic-bezier(0.05, 0.7, 0.1, 1)" };
const EXIT_MS = 140;
const GHOST_MAX_MS = 390;

interface Snap {
  el: HTMLElement;
  rect: DOMRect;
}

function keyed(container: HTMLElement): HTMLElement[] {
  return [...container.children].filter(
    (c): c is HTMLElement => c instanceof HTMLElement && c.dataset.flipKey !== undefined && !c.dataset.flipGhost,
  );
}

export function useFlipAnimation<T extends HTMLElement = HTMLElement>(listKey: unknown, enter = true, exit = true) {
  const ref = useRef<T>(null);
  const last = useRef<{ key: unknown }>({ key: undefined });
  const before = useRef<Map<string, Snap> | null>(null);

  // Measured during render, before the new list reaches the page.
  if (listKey !== last.current.key) {
    const c = ref.current;
    before.current = null;
    if (c) {
      const items = keyed(c);
      if (items.length <= MAX_ANIMATED) {
        before.current = new Map(items.map((el) => [el.dataset.flipKey!, { el, rect: el.getBoundingClientRect() }]));
      }
    }
  }

  useLayoutEffect(() => {
    if (listKey === last.current.key) return;
    last.current = { key: listKey };
    const c = ref.current;
    const old = before.current;
    before.current = null;
    if (!c || !old) return;
    const level = motionLevel();
    if (level === "off") return;
    const items = keyed(c);
    if (items.length > MAX_ANIMATED) return;
    const full = level === "full";
    const now = new Set<string>();
    for (const el of items) {
      const key = el.dataset.flipKey!;
      now.add(key);
      const prev = old.get(key);
      if (!prev) {
        if (enter) {
          el.animate(
            full
              ? [
                  { opacity: 0, transform: "translateY(6px)" },
                  { opacity: 1, transform: "none" },
                ]
              : [{ opacity: 0 }, { opacity: 1 }],
            ENTER,
          );
        }
        continue;
      }
      if (!full) continue;
      const r = el.getBoundingClientRect();
      const dx = prev.rect.left - r.left;
      const dy = prev.rect.top - r.top;
      if (dx || dy) el.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: "none" }], MOVE);
    }
    if (!exit) return;
    const box = c.getBoundingClientRect();
    for (const [key, prev] of old) {
      if (now.has(key) || prev.el.tagName === "TR") continue;
      const ghost = prev.el.cloneNode(true) as HTMLElement;
      ghost.dataset.flipGhost = "1";
      ghost.setAttribute("aria-hidden", "true");
      ghost.removeAttribute("id");
      const s = ghost.style;
      s.position = "absolute";
      s.pointerEvents = "none";
      s.margin = "0";
      s.left = `${prev.rect.left - box.left + c.scrollLeft}px`;
      s.top = `${prev.rect.top - box.top + c.scrollTop}px`;
      s.width = `${prev.rect.width}px`;
      s.height = `${prev.rect.height}px`;
      if (getComputedStyle(c).position === "static") c.style.position = "relative";
      c.append(ghost);
      const done = () => ghost.remove();
      const a = ghost.animate(
        full ? [{ opacity: 1 }, { opacity: 0, transform: "scale(0.98)" }] : [{ opacity: 1 }, { opacity: 0 }],
        { duration: EXIT_MS, easing: "ease-out", fill: "forwards" },
      );
      a.onfinish = done;
      setTimeout(done, GHOST_MAX_MS);
    }
  });

  return ref;
}

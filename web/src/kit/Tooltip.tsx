import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useTimer } from "./hooks";

// Tooltips open after a short hover, at once on keyboard focus, and at once ("warm") while another one
// is open or has just closed, so moving along a toolbar does not wait again.
const HOVER_DELAY_MS = 400;
const WARM_MS = 500;
const GAP = 6;
const EDGE = 4;
const INSET = 8;

let openCount = 0;
let lastClosedAt = Number.NEGATIVE_INFINITY;
const isWarm = () => openCount > 0 || Date.now() - lastClosedAt < WARM_MS;

export interface TooltipProps {
  content: ComponentChildren;
  side?: "top" | "bottom";
  describe?: boolean;
  children: ComponentChildren;
  class?: string;
}

export function Tooltip({ content, side = "top", describe = true, children, class: cls }: TooltipProps) {
  const anchor = useRef<HTMLSpanElement>(null);
  const bubble = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState<false | "fade" | "warm">(false);
  const timer = useTimer();
  const pressed = useRef(false);
  const id = useId();
  const descId = `velto-tip-${id}`;
  const hasContent = content !== null && content !== undefined && content !== false && content !== "";

  const show = (how: "fade" | "warm") => {
    clearTimeout(timer.current);
    setOpen((o) => o || how);
  };
  const hide = () => {
    clearTimeout(timer.current);
    setOpen(false);
  };

  // Count open tooltips and note when the last one closed.
  useEffect(() => {
    if (!open) return;
    openCount++;
    return () => {
      openCount--;
      lastClosedAt = Date.now();
    };
  }, [!!open]);

  const target = () => (anchor.current?.firstElementChild as HTMLElement | null) ?? anchor.current;

  // The target is described by the tooltip text.
  useEffect(() => {
    const t = target();
    if (!t || t === anchor.current || !describe || !hasContent) return;
    const prev = t.getAttribute("aria-describedby");
    const ids = new Set((prev ?? "").split(/\s+/).filter(Boolean));
    ids.add(descId);
    t.setAttribute("aria-describedby", [...ids].join(" "));
    return () => {
      const now = (t.getAttribute("aria-describedby") ?? "").split(/\s+/).filter((x) => x && x !== descId);
      if (now.length) t.setAttribute("aria-describedby", now.join(" "));
      else t.removeAttribute("aria-describedby");
    };
  });

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") hide();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("scroll", hide, true);
    window.addEventListener("resize", hide);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("scroll", hide, true);
      window.removeEventListener("resize", hide);
    };
  }, [!!open]);

  useLayoutEffect(() => {
    const b = bubble.current;
    const t = target();
    if (!open || !b || !t) return;
    const r = t.getBoundingClientRect();
    const w = b.offsetWidth;
    const h = b.offsetHeight;
    const vh = window.innerHeight;
    const vw = window.innerWidth;
    let placed: "top" | "bottom" = side;
    let top = side === "top" ? r.top - GAP - h : r.bottom + GAP;
    if (side === "top" && top < EDGE) {
      placed = "bottom";
      top = r.bottom + GAP;
    } else if (side === "bottom" && top + h > vh - EDGE) {
      placed = "top";
      top = r.top - GAP - h;
    }
    top = Math.max(INSET, Math.min(top, vh - INSET - h));
    const left = Math.max(INSET, Math.min(r.left + r.width / 2 - w / 2, vw - INSET - w));
    b.style.top = `${Math.round(top)}px`;
    b.style.left = `${Math.round(left)}px`;
    b.dataset.side = placed;
  }, [open, content]);

  return (
    <span
      ref={anchor}
      class={["velto-tip-anchor", cls].filter(Boolean).join(" ")}
      onPointerEnter={(e) => {
        if (e.pointerType !== "mouse" || !hasContent) return;
        if (isWarm()) show("warm");
        else {
          clearTimeout(timer.current);
          timer.current = setTimeout(() => show("fade"), HOVER_DELAY_MS);
        }
      }}
      onPointerLeave={hide}
      onPointerDown={() => {
        pressed.current = true;
        setTimeout(() => (pressed.current = false), 0);
        hide();
      }}
      onFocusIn={() => {
        if (!pressed.current && hasContent) show(isWarm() ? "warm" : "fade");
      }}
      onFocusOut={hide}
    >
      {children}
      {describe && hasContent && (
        <span id={descId} class="sr-only">
          {content}
        </span>
      )}
      {open &&
        hasContent &&
        createPortal(
          <div ref={bubble} class={`velto-tooltip${open === "warm" ? " warm" : ""}`} aria-hidden="true">
            {content}
          </div>,
          document.body,
        )}
    </span>
  );
}

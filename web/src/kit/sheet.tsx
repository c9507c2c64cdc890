import type { ComponentChildren } from "preact";
import { createPortal } from "preact/compat";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useLatest } from "./hooks";
import { X } from "lucide-preact";
import { exitMs, motionLevel } from "./motion";
import { useFocusTrap } from "./focusTrap";
import { lockScroll } from "./scrollLock";

export type SheetSize = "sm" | "md" | "lg" | "xl" | "2xl";

export interface SheetProps {
  open: boolean;
  onClose: () => void;
  title: ComponentChildren;
  titleId?: string;
  size?: SheetSize;
  footer?: ComponentChildren;
  placement?: "center" | "end";
  detail?: ComponentChildren;
  children?: ComponentChildren;
  class?: string;
}

// Open sheets in order; a sheet that becomes the top one again replays its sweep.
const openSheets: symbol[] = [];
const listeners = new Set<() => void>();
const notify = () => listeners.forEach((f) => f());

// Keeps the last content while the exit animation plays, then unmounts.
export function usePresence(open: boolean): { mounted: boolean; leaving: boolean } {
  const [mounted, setMounted] = useState(open);
  const [leaving, setLeaving] = useState(false);
  useEffect(() => {
    if (open) {
      setMounted(true);
      setLeaving(false);
      return;
    }
    if (!mounted) return;
    const ms = exitMs();
    if (ms <= 0) {
      setMounted(false);
      setLeaving(false);
      return;
    }
    setLeaving(true);
    const t = setTimeout(() => {
      setMounted(false);
      setLeaving(false);
    }, ms);
    return () => clearTimeout(t);
  }, [open]);
  return { mounted: mounted || open, leaving: leaving && !open };
}

export function Sheet(props: SheetProps) {
  const { open } = props;
  const { mounted, leaving } = usePresence(open);
  // The props it was last open with, drawn while it leaves. Not useRef(props): that would keep the
  // first render's props (and every element in them) for as long as the sheet is mounted.
  const last = useRef<SheetProps>();
  if (open) last.current = props;
  if (!mounted) return null;
  return createPortal(<SheetFrame {...(last.current ?? props)} open={open} leaving={leaving} />, document.body);
}

function SheetFrame({
  open,
  leaving,
  onClose,
  title,
  titleId,
  size = "lg",
  footer,
  placement = "center",
  detail,
  children,
  class: cls,
}: SheetProps & { leaving: boolean }) {
  const uid = useId();
  const headingId = titleId ?? `velto-sheet-title-${uid}`;
  const detailId = `velto-sheet-detail-${uid}`;
  const onCloseRef = useLatest(onClose);
  const panel = useFocusTrap<HTMLDivElement>(open, { onEscape: () => onCloseRef.current() });
  const body = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const [overflowing, setOverflowing] = useState(false);

  useEffect(() => {
    if (!open) return;
    return lockScroll();
  }, [open]);

  // Stack position: replay the sweep when this sheet is on top again after another closed.
  useEffect(() => {
    if (!open) return;
    const me = Symbol("sheet");
    openSheets.push(me);
    notify();
    let wasTop = true;
    const check = () => {
      const top = openSheets[openSheets.length - 1] === me;
      const p = panel.current;
      if (top && !wasTop && p && motionLevel() !== "off") {
        p.classList.remove("sweep");
        void p.offsetWidth;
        p.classList.add("sweep");
      }
      wasTop = top;
    };
    listeners.add(check);
    return () => {
      listeners.delete(check);
      const i = openSheets.indexOf(me);
      if (i >= 0) openSheets.splice(i, 1);
      notify();
    };
  }, [open]);

  // Overflowing bodies become a focusable, named region so the keyboard can scroll them; at full
  // motion, the panel eases to its new height when the content grows or shrinks.
  useLayoutEffect(() => {
    const b = body.current;
    const c = content.current;
    const p = panel.current;
    if (!b || !c || !p) return;
    let lastHeight = p.offsetHeight;
    const measure = () => {
      setOverflowing(b.scrollHeight > b.clientHeight + 1);
      const h = p.offsetHeight;
      if (Math.abs(h - lastHeight) > 1 && motionLevel() === "full" && typeof p.animate === "function") {
        p.animate([{ height: `${lastHeight}px` }, { height: `${h}px` }], {
          duration: 240,
          easing: "cubic-bezier(0.22, 1, 0.36, 1)",
        });
      }
      lastHeight = h;
    };
    measure();
    if (typeof ResizeObserver !== "function") return;
    const ro = new ResizeObserver(measure);
    ro.observe(c);
    ro.observe(b);
    return () => ro.disconnect();
  }, []);

  const plainTitle = typeof title === "string" || typeof title === "number" ? String(title) : "Dialog";

  return (
    <div
      class={["velto-modal", `velto-modal-${placement}`, leaving && "is-leaving", cls].filter(Boolean).join(" ")}
      data-open={open ? "true" : "false"}
    >
      <div class="velto-overlay" aria-hidden="true" onPointerDown={() => open && onCloseRef.current()} />
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={headingId}
        aria-describedby={detail ? detailId : undefined}
        tabIndex={-1}
        class={[
          "velto-sheet",
          `velto-sheet-${size}`,
          placement === "end" ? "velto-panel" : "velto-dialog",
        ]
          .filter(Boolean)
          .join(" ")}
      >
        <div class="velto-sheet-head">
          <div class="velto-sheet-heading">
            <h2 id={headingId} class="velto-sheet-title">
              {title}
            </h2>
            {detail && (
              <p id={detailId} class="velto-sheet-detail">
                {detail}
              </p>
            )}
          </div>
          <button type="button" class="velto-sheet-close" aria-label="Close" onClick={() => onCloseRef.current()}>
            <X size={18} aria-hidden="true" />
          </button>
        </div>
        <div
          ref={body}
          class="velto-sheet-body"
          role={overflowing ? "region" : undefined}
          tabIndex={overflowing ? 0 : undefined}
          aria-label={overflowing ? `${plainTitle} content` : undefined}
        >
          <div ref={content}>{children}</div>
        </div>
        {footer && <div class="velto-sheet-footer">{footer}</div>}
      </div>
    </div>
  );
}

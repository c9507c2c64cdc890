import type { ComponentChildren } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";

export interface MenuItem {
  label: string;
  onSelect: () => void;
  icon?: ComponentChildren;
  hint?: ComponentChildren;
  danger?: boolean;
  disabled?: boolean;
}

export interface DropdownMenuProps {
  // The button's content and accessible name.
  trigger: ComponentChildren;
  label: string;
  items: MenuItem[];
  menuLabel?: string;
  align?: "start" | "end";
  buttonClass?: string;
  class?: string;
  // Shown above the items, not an item itself.
  header?: ComponentChildren;
  title?: string;
}

const EDGE = 8;
const GAP = 4;

// Up and Down wrap, Home and End jump, a typed character moves to the next item starting with it; Tab,
// Escape or a press outside closes and focus returns to the button. Near a window edge it flips.
export function DropdownMenu({
  trigger,
  label,
  items,
  menuLabel,
  align = "start",
  buttonClass,
  class: cls,
  header,
  title,
}: DropdownMenuProps) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const startAt = useRef<"first" | "last">("first");
  const id = useId();
  const menuId = `velto-menu-${id}`;

  const entries = () => [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([aria-disabled="true"])') ?? [])];

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };

  const openMenu = (at: "first" | "last") => {
    startAt.current = at;
    setOpen(true);
  };

  // Place the menu below the button (above when it would come within the edge margin), aligned to one
  // side and flipped to the other when it would run past the window.
  useLayoutEffect(() => {
    const m = menu.current;
    const b = button.current;
    if (!open || !m || !b) return;
    const r = b.getBoundingClientRect();
    const w = m.offsetWidth;
    const h = m.offsetHeight;
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    let top = r.bottom + GAP;
    let side: "bottom" | "top" = "bottom";
    if (top + h > vh - EDGE && r.top - GAP - h >= EDGE) {
      top = r.top - GAP - h;
      side = "top";
    }
    let left = align === "start" ? r.left : r.right - w;
    let hAlign = align;
    if (align === "start" && left + w > vw - EDGE) {
      left = r.right - w;
      hAlign = "end";
    } else if (align === "end" && left < EDGE) {
      left = r.left;
      hAlign = "start";
    }
    left = Math.max(EDGE, Math.min(left, vw - EDGE - w));
    top = Math.max(EDGE, Math.min(top, vh - EDGE - h));
    m.style.top = `${Math.round(top)}px`;
    m.style.left = `${Math.round(left)}px`;
    m.dataset.side = side;
    m.dataset.align = hAlign;
    const list = entries();
    (startAt.current === "last" ? list[list.length - 1] : list[0])?.focus();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (root.current?.contains(e.target as Node)) return;
      close(false);
      // The press's own focus step comes after this event: a press on another control focuses it, one
      // on something that cannot take focus clears it, and only then does the focus go back to the button.
      setTimeout(() => {
        const now = document.activeElement;
        if (!now || now === document.body) button.current?.focus();
      });
    };
    const onResize = () => close(false);
    document.addEventListener("pointerdown", onDown, true);
    window.addEventListener("resize", onResize);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("resize", onResize);
    };
  }, [open]);

  const onMenuKey = (e: KeyboardEvent) => {
    const list = entries();
    const i = list.indexOf(document.activeElement as HTMLElement);
    const n = list.length;
    const focus = (j: number) => list[((j % n) + n) % n]?.focus();
    if (e.key === "ArrowDown") focus(i + 1);
    else if (e.key === "ArrowUp") focus(i < 0 ? n - 1 : i - 1);
    else if (e.key === "Home") focus(0);
    else if (e.key === "End") focus(n - 1);
    else if (e.key === "Escape") close(true);
    else if (e.key === "Tab") {
      close(true);
    } else if (e.key.length === 1 && e.key.trim() && !e.ctrlKey && !e.metaKey && !e.altKey) {
      const ch = e.key.toLowerCase();
      for (let k = 1; k <= n; k++) {
        const cand = list[(i + k + n) % n]!;
        if ((cand.dataset.label ?? "").trim().toLowerCase().startsWith(ch)) {
          cand.focus();
          break;
        }
      }
    } else return;
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div ref={root} class={["velto-menu-root", cls].filter(Boolean).join(" ")}>
      <button
        ref={button}
        type="button"
        class={buttonClass ?? "velto-menu-button"}
        aria-label={label}
        title={title}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => (open ? close(false) : openMenu("first"))}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            openMenu(e.key === "ArrowUp" ? "last" : "first");
          }
        }}
      >
        {trigger}
      </button>
      {open && (
        <div ref={menu} id={menuId} role="menu" aria-label={menuLabel ?? label} class="velto-menu" onKeyDown={onMenuKey}>
          {header && <div class="velto-menu-header">{header}</div>}
          {items.map((it) => (
            <button
              key={it.label}
              type="button"
              role="menuitem"
              tabIndex={-1}
              data-label={it.label}
              aria-disabled={it.disabled ? "true" : undefined}
              class={["velto-menu-item", it.danger && "danger"].filter(Boolean).join(" ")}
              onClick={() => {
                if (it.disabled) return;
                close(true);
                it.onSelect();
              }}
            >
              {it.icon && (
                <span class="velto-menu-icon" aria-hidden="true">
                  {it.icon}
                </span>
              )}
              <span class="velto-menu-label">{it.label}</span>
              {it.hint && <span class="velto-menu-hint">{it.hint}</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

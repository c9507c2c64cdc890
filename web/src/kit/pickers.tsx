import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { Tooltip } from "./Tooltip";

export interface PickerOption<V extends string = string> {
  value: V;
  label: ComponentChildren;
  disabled?: boolean;
  /** A tooltip of its own (segmented controls only). */
  tip?: ComponentChildren;
}

// The sliding indicator follows the selected option's place and width, measured again on any resize.
function useIndicator(list: { current: HTMLElement | null }, bar: { current: HTMLElement | null }, value: string) {
  useLayoutEffect(() => {
    const l = list.current;
    const b = bar.current;
    if (!l || !b) return;
    const place = () => {
      const sel = l.querySelector<HTMLElement>('[data-selected="true"]');
      if (!sel) {
        b.style.opacity = "0";
        return;
      }
      b.style.opacity = "1";
      b.style.width = `${sel.offsetWidth}px`;
      // A list too wide for its box scrolls; the bar follows its option.
      b.style.transform = `translateX(${sel.offsetLeft - l.scrollLeft}px)`;
    };
    place();
    l.addEventListener("scroll", place, { passive: true });
    const ro = typeof ResizeObserver === "function" ? new ResizeObserver(place) : null;
    ro?.observe(l);
    for (const c of l.children) ro?.observe(c);
    return () => {
      l.removeEventListener("scroll", place);
      ro?.disconnect();
    };
  }, [value, list.current?.childElementCount]);
}

export interface TabsProps<V extends string = string> {
  id: string;
  tabs: PickerOption<V>[];
  value: V;
  onChange: (value: V) => void;
  label: string;
  class?: string;
}

export const tabId = (id: string, value: string) => `${id}-tab-${value}`;
export const panelId = (id: string, value: string) => `${id}-panel-${value}`;

// Left and Right (wrapping), Home and End move between tabs and select as they move.
export function Tabs<V extends string>({ id, tabs, value, onChange, label, class: cls }: TabsProps<V>) {
  const list = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLSpanElement>(null);
  useIndicator(list, bar, value);
  const enabled = tabs.filter((t) => !t.disabled);
  const move = (to: PickerOption<V> | undefined) => {
    if (!to) return;
    onChange(to.value);
    list.current?.querySelector<HTMLElement>(`#${CSS.escape(tabId(id, to.value))}`)?.focus();
  };
  return (
    <div class={["velto-tabs", cls].filter(Boolean).join(" ")}>
      <div
        ref={list}
        role="tablist"
        aria-label={label}
        class="velto-tabs-list"
        onKeyDown={(e) => {
          const i = enabled.findIndex((t) => t.value === value);
          const n = enabled.length;
          if (!n) return;
          let to: PickerOption<V> | undefined;
          if (e.key === "ArrowRight") to = enabled[(i + 1 + n) % n];
          else if (e.key === "ArrowLeft") to = enabled[(i - 1 + n) % n];
          else if (e.key === "Home") to = enabled[0];
          else if (e.key === "End") to = enabled[n - 1];
          else return;
          e.preventDefault();
          move(to);
        }}
      >
        {tabs.map((t) => {
          const sel = t.value === value;
          return (
            <button
              key={t.value}
              type="button"
              role="tab"
              id={tabId(id, t.value)}
              aria-selected={sel}
              aria-controls={panelId(id, t.value)}
              tabIndex={sel ? 0 : -1}
              disabled={t.disabled}
              data-selected={sel ? "true" : undefined}
              class="velto-tab"
              onClick={() => onChange(t.value)}
            >
              {t.label}
            </button>
          );
        })}
      </div>
      <span ref={bar} class="velto-tabs-indicator" aria-hidden="true" />
    </div>
  );
}

export function TabPanel({
  id,
  value,
  selected,
  children,
  class: cls,
}: {
  id: string;
  value: string;
  selected: boolean;
  children?: ComponentChildren;
  class?: string;
}) {
  return (
    <div
      role="tabpanel"
      id={panelId(id, value)}
      aria-labelledby={tabId(id, value)}
      hidden={!selected}
      tabIndex={0}
      class={["velto-tabpanel", cls].filter(Boolean).join(" ")}
    >
      {selected && children}
    </div>
  );
}

export interface SegmentedControlProps<V extends string = string> {
  options: PickerOption<V>[];
  value: V;
  onChange: (value: V) => void;
  label: string;
  size?: "sm" | "md";
  class?: string;
}

// A radio group: the four arrows move over the enabled options, wrapping, and select as they move.
export function SegmentedControl<V extends string>({
  options,
  value,
  onChange,
  label,
  size = "md",
  class: cls,
}: SegmentedControlProps<V>) {
  const list = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLSpanElement>(null);
  useIndicator(list, bar, value);
  const enabled = options.filter((o) => !o.disabled);
  const focusable = options.some((o) => o.value === value && !o.disabled) ? value : enabled[0]?.value;
  return (
    <div class={["velto-segmented", `velto-segmented-${size}`, cls].filter(Boolean).join(" ")}>
      <div
        ref={list}
        role="radiogroup"
        aria-label={label}
        class="velto-segmented-list"
        onKeyDown={(e) => {
          const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[e.key];
          if (!step || !enabled.length) return;
          e.preventDefault();
          const n = enabled.length;
          const i = enabled.findIndex((o) => o.value === value);
          const to = enabled[(((i < 0 ? (step > 0 ? -1 : 0) : i) + step) % n + n) % n]!;
          onChange(to.value);
          list.current?.querySelector<HTMLElement>(`[data-value="${CSS.escape(to.value)}"]`)?.focus();
        }}
      >
        {options.map((o) => {
          const sel = o.value === value;
          const button = (
            <button
              key={o.value}
              type="button"
              role="radio"
              aria-checked={sel}
              disabled={o.disabled}
              tabIndex={o.value === focusable ? 0 : -1}
              data-value={o.value}
              data-selected={sel ? "true" : undefined}
              class="velto-segment"
              onClick={() => onChange(o.value)}
            >
              {o.label}
            </button>
          );
          return o.tip ? (
            <Tooltip key={o.value} content={o.tip}>
              {button}
            </Tooltip>
          ) : (
            button
          );
        })}
      </div>
      <span ref={bar} class="velto-segmented-indicator" aria-hidden="true" />
    </div>
  );
}

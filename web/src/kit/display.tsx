import type { ComponentChildren, JSX } from "preact";
import { ArrowLeft, BriefcaseBusiness, Code, FileText, Files, Mic, NotebookPen, Phone, ScrollText, Theater, Users } from "lucide-preact";
import { initialsOf, SESSION_TYPE_LABELS, DOC_KIND_LABELS, type DocKind, type SessionType } from "./format";

const join = (...c: unknown[]) => c.filter(Boolean).join(" ");

export type BadgeTone = "neutral" | "accent" | "success" | "warning" | "danger" | "info";

export function Badge({
  tone = "neutral",
  dot = false,
  children,
  class: cls,
}: {
  tone?: BadgeTone;
  dot?: boolean;
  children: ComponentChildren;
  class?: string;
}) {
  return (
    <span class={join("velto-badge", `velto-badge-${tone}`, cls)}>
      {dot && <span class="velto-badge-dot" aria-hidden="true" />}
      {children}
    </span>
  );
}

export function Kbd({ children, class: cls }: { children: ComponentChildren; class?: string }) {
  return <kbd class={join("velto-kbd", cls)}>{children}</kbd>;
}

export function Card({ class: cls, children, ...rest }: JSX.HTMLAttributes<HTMLDivElement>) {
  return (
    <div class={join("velto-card", cls)} {...rest}>
      {children}
    </div>
  );
}

export interface PageHeaderProps {
  title: ComponentChildren;
  subtitle?: ComponentChildren;
  actions?: ComponentChildren;
  icon?: ComponentChildren;
  back?: { label: string; onClick: () => void };
  art?: ComponentChildren;
  eyebrow?: ComponentChildren;
  class?: string;
}

export function PageHeader({ title, subtitle, actions, icon, back, art, eyebrow, class: cls }: PageHeaderProps) {
  return (
    <header class={join("velto-page-header", cls)}>
      {back && (
        <button type="button" class="velto-back" onClick={back.onClick}>
          <ArrowLeft size={16} aria-hidden="true" />
          {back.label}
        </button>
      )}
      <div class="velto-page-header-row">
        {icon && (
          <span class="velto-page-header-icon" aria-hidden="true">
            {icon}
          </span>
        )}
        <div class="velto-page-header-text">
          {eyebrow && <p class="velto-eyebrow">{eyebrow}</p>}
          <h1 class="velto-page-title">{title}</h1>
          {subtitle && <p class="velto-page-subtitle">{subtitle}</p>}
        </div>
        {actions && <div class="velto-page-header-actions">{actions}</div>}
        {art && (
          <div class="velto-page-header-art" aria-hidden="true">
            {art}
          </div>
        )}
      </div>
    </header>
  );
}

export function SectionHeader({
  art,
  title,
  line,
  actions,
  class: cls,
}: {
  art?: ComponentChildren;
  title: ComponentChildren;
  line?: ComponentChildren;
  actions?: ComponentChildren;
  class?: string;
}) {
  return (
    <div class={join("velto-section-header", cls)}>
      {art && (
        <div class="velto-section-art" aria-hidden="true">
          {art}
        </div>
      )}
      <div class="velto-section-text">
        <h2 class="velto-section-title">{title}</h2>
        {line && <p class="velto-section-line">{line}</p>}
      </div>
      {actions && <div class="velto-section-actions">{actions}</div>}
    </div>
  );
}

export function Avatar({ name, size = 32, class: cls }: { name: string | null | undefined; size?: number; class?: string }) {
  return (
    <span
      class={join("velto-avatar", cls)}
      style={{ width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.4)}px` }}
      aria-hidden="true"
    >
      {initialsOf(name)}
    </span>
  );
}

// A ring filled to score/5: green from 4, indigo at 3, amber below.
export function ScoreRing({ score, size = 40, class: cls }: { score: number; size?: number; class?: string }) {
  const s = Math.max(0, Math.min(5, score));
  const shown = Number.isInteger(score) ? String(score) : score.toFixed(1);
  const tone = s >= 4 ? "good" : s >= 3 ? "mid" : "low";
  const r = 15.5;
  const c = 2 * Math.PI * r;
  return (
    <svg
      viewBox="0 0 36 36"
      width={size}
      height={size}
      role="img"
      aria-label={`Review score ${shown} out of 5`}
      class={join("velto-score-ring", `velto-score-${tone}`, cls)}
    >
      <title>{`Review score ${shown}/5`}</title>
      <circle class="velto-score-track" cx="18" cy="18" r={r} />
      <circle
        class="velto-score-fill"
        cx="18"
        cy="18"
        r={r}
        stroke-dasharray={`${(c * s) / 5} ${c}`}
        transform="rotate(-90 18 18)"
      />
      <text x="18" y="18" class="velto-score-text" text-anchor="middle" dominant-baseline="central">
        {shown}
      </text>
    </svg>
  );
}

const SESSION_ICON: Record<SessionType, typeof Mic> = {
  interview: BriefcaseBusiness,
  meeting: Users,
  coding: Code,
  assessment: ScrollText,
  phone: Phone,
  mock: Theater,
};

export function SessionTypeIcon({ type, size = "md", class: cls }: { type: string; size?: "sm" | "md"; class?: string }) {
  const Icon = SESSION_ICON[type as SessionType] ?? Mic;
  return (
    <span
      class={join("velto-tile", `velto-tile-${size}`, type === "mock" ? "velto-tile-orange" : "velto-tile-indigo", cls)}
      title={SESSION_TYPE_LABELS[type as SessionType]}
      aria-hidden="true"
    >
      <Icon size={size === "sm" ? 14 : 18} />
    </span>
  );
}

const DOC_ICON: Record<DocKind, [typeof Mic, string]> = {
  resume: [FileText, "green"],
  job_description: [BriefcaseBusiness, "sky"],
  notes: [NotebookPen, "amber"],
  other: [Files, "grey"],
};

export function DocKindIcon({ kind, size = "md", class: cls }: { kind: string; size?: "sm" | "md"; class?: string }) {
  const [Icon, colour] = DOC_ICON[kind as DocKind] ?? DOC_ICON.other;
  return (
    <span
      class={join("velto-tile", `velto-tile-${size}`, `velto-tile-${colour}`, cls)}
      title={DOC_KIND_LABELS[kind as DocKind]}
      aria-hidden="true"
    >
      <Icon size={size === "sm" ? 14 : 18} />
    </span>
  );
}

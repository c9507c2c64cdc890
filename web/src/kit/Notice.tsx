import type { ComponentChildren } from "preact";
import { CircleAlert, CircleCheck, Info, TriangleAlert, X } from "lucide-preact";
import { Button } from "./Button";

export type NoticeTone = "info" | "success" | "warning" | "error";

const TONE_ICON = { info: Info, success: CircleCheck, warning: TriangleAlert, error: CircleAlert };

export interface NoticeProps {
  tone?: NoticeTone;
  title?: ComponentChildren;
  children?: ComponentChildren;
  action?: ComponentChildren;
  onDismiss?: () => void;
  class?: string;
}

export function Notice({ tone = "info", title, children, action, onDismiss, class: cls }: NoticeProps) {
  const Icon = TONE_ICON[tone];
  return (
    <div
      class={["velto-notice", `velto-notice-${tone}`, cls].filter(Boolean).join(" ")}
      role={tone === "error" ? "alert" : "status"}
    >
      <Icon class="velto-notice-icon" size={18} aria-hidden="true" />
      <div class="velto-notice-body">
        {title && <p class="velto-notice-title">{title}</p>}
        {children && <div class="velto-notice-text">{children}</div>}
        {action && <div class="velto-notice-actions">{action}</div>}
      </div>
      {onDismiss && (
        <button type="button" class="velto-notice-dismiss" aria-label="Dismiss" onClick={onDismiss}>
          <X size={16} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}

export interface ErrorNoticeProps {
  title?: ComponentChildren;
  children?: ComponentChildren;
  onRetry?: () => void;
  retrying?: boolean;
  class?: string;
}

// What a screen shows when its load failed: the error and a way to try again.
export function ErrorNotice({ title, children, onRetry, retrying, class: cls }: ErrorNoticeProps) {
  return (
    <Notice
      tone="error"
      title={title}
      class={cls}
      action={
        onRetry && (
          <Button variant="secondary" size="sm" loading={retrying} onClick={onRetry}>
            Retry
          </Button>
        )
      }
    >
      {children}
    </Notice>
  );
}

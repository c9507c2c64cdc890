import { CircleAlert, CircleCheck, Info, TriangleAlert, X } from "lucide-preact";
import type { Toast, ToastStore } from "./toasts";

// The cards of the toast list; loaded on first use.
const TONE_ICON = { neutral: Info, info: Info, success: CircleCheck, warning: TriangleAlert, error: CircleAlert };

export function ToastCard({ toast, store }: { toast: Toast; store: ToastStore }) {
  const Icon = TONE_ICON[toast.tone];
  return (
    <div
      class={`velto-toast velto-toast-${toast.tone}${toast.leaving ? " leaving" : ""}`}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          e.stopPropagation();
          store.dismiss(toast.id);
        }
      }}
    >
      <span class="velto-toast-icon" aria-hidden="true">
        {toast.icon ?? <Icon size={18} />}
      </span>
      <div class="velto-toast-text">
        <p class="velto-toast-message">{toast.message}</p>
        {toast.detail && <p class="velto-toast-detail">{toast.detail}</p>}
      </div>
      {toast.action && (
        <button type="button" class="velto-toast-action" onClick={() => store.act(toast.id)}>
          {toast.action.label}
        </button>
      )}
      <button type="button" class="velto-toast-dismiss" aria-label="Dismiss" onClick={() => store.dismiss(toast.id)}>
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}

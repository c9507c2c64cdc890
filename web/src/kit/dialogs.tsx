import { createPortal } from "preact/compat";
import { useEffect, useRef, useState } from "preact/hooks";
import { Button } from "./Button";
import { useFocusTrap } from "./focusTrap";
import { usePresence } from "./sheet";
import { lockScroll } from "./scrollLock";

export const CONFIRM_EVENT = "velto:confirm";

export interface ConfirmOptions {
  title: string;
  body?: string;
  confirmLabel?: string;
  // null: a notice with the confirm button alone.
  cancelLabel?: string | null;
  danger?: boolean;
  typeToConfirm?: string;
}

export interface ConfirmRequest extends ConfirmOptions {
  resolve: (answer: boolean) => void;
}

// Any code can await the user's answer; the one ConfirmHost of the app shows the dialog.
export function confirmAction(options: ConfirmOptions): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    window.dispatchEvent(new CustomEvent<ConfirmRequest>(CONFIRM_EVENT, { detail: { ...options, resolve } }));
  });
}

export function ConfirmHost() {
  const [request, setRequest] = useState<{ seq: number; req: ConfirmRequest } | null>(null);
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState("");
  const current = useRef<ConfirmRequest | null>(null);
  const { mounted, leaving } = usePresence(open);

  // Each request is answered exactly once; one that a newer request replaces is answered "no", so no
  // caller waits for ever.
  const answer = (value: boolean) => {
    const req = current.current;
    if (!req) return;
    current.current = null;
    setOpen(false);
    try {
      req.resolve(value);
    } catch {
      // The caller's resolve is a promise's; nothing to report here.
    }
  };

  useEffect(() => {
    const onConfirm = (e: Event) => {
      const detail = (e as CustomEvent<ConfirmRequest>).detail;
      if (!detail || typeof detail.resolve !== "function") return;
      const previous = current.current;
      current.current = detail;
      previous?.resolve(false);
      setTyped("");
      setRequest((r) => ({ seq: (r?.seq ?? 0) + 1, req: detail }));
      setOpen(true);
    };
    window.addEventListener(CONFIRM_EVENT, onConfirm);
    return () => {
      window.removeEventListener(CONFIRM_EVENT, onConfirm);
      const pending = current.current;
      current.current = null;
      pending?.resolve(false);
    };
  }, []);

  useEffect(() => {
    if (!open) return;
    return lockScroll();
  }, [open]);

  if (!mounted || !request) return null;
  return createPortal(
    <ConfirmDialog
      key={request.seq}
      request={request.req}
      open={open}
      leaving={leaving}
      typed={typed}
      onType={setTyped}
      onAnswer={answer}
    />,
    document.body,
  );
}

function ConfirmDialog({
  request,
  open,
  leaving,
  typed,
  onType,
  onAnswer,
}: {
  request: ConfirmRequest;
  open: boolean;
  leaving: boolean;
  typed: string;
  onType: (v: string) => void;
  onAnswer: (v: boolean) => void;
}) {
  const need = request.typeToConfirm;
  const matches = !need || typed === need;
  const panel = useFocusTrap<HTMLDivElement>(open, {
    onEscape: () => onAnswer(false),
    initialFocus: need ? "#velto-confirm-typed" : "[data-confirm]",
  });
  return (
    <div class={["velto-modal", "velto-modal-center", "velto-confirm", leaving && "is-leaving"].filter(Boolean).join(" ")}>
      <div class="velto-overlay" aria-hidden="true" onPointerDown={() => open && onAnswer(false)} />
      <div
        ref={panel}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="velto-confirm-title"
        aria-describedby={request.body ? "velto-confirm-body" : undefined}
        class="velto-sheet velto-sheet-md velto-dialog"
      >
        <div class="velto-confirm-content">
          <h2 id="velto-confirm-title" class="velto-sheet-title">
            {request.title}
          </h2>
          {request.body && (
            <p id="velto-confirm-body" class="velto-confirm-body">
              {request.body}
            </p>
          )}
          {need && (
            <div class="velto-confirm-type">
              <label for="velto-confirm-typed">
                Type <strong>{need}</strong> to confirm
              </label>
              <input
                id="velto-confirm-typed"
                class="velto-input"
                autoComplete="off"
                spellcheck={false}
                autoCapitalize="off"
                value={typed}
                onInput={(e) => onType(e.currentTarget.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    if (matches && open) onAnswer(true);
                  }
                }}
              />
            </div>
          )}
        </div>
        <div class="velto-sheet-footer velto-confirm-actions">
          {request.cancelLabel !== null && (
            <Button variant="secondary" onClick={() => onAnswer(false)}>
              {request.cancelLabel ?? "Cancel"}
            </Button>
          )}
          <Button
            variant={request.danger ? "destructive" : "primary"}
            data-confirm=""
            disabled={!matches}
            disabledReason={need ? `Type ${need} to confirm` : undefined}
            onClick={() => onAnswer(true)}
          >
            {request.confirmLabel ?? "Confirm"}
          </Button>
        </div>
      </div>
    </div>
  );
}

// The phone companion: a read-only view of this session on a phone, through a link shown as a QR code.
// The code is a bearer secret: it travels in the link's fragment, never to a web server's logs.
import { useEffect, useRef, useState } from "preact/hooks";
import { useMounted, useTimer } from "../../kit/hooks";
import { Check, Copy, Smartphone, X } from "lucide-preact";
import { Button, IconButton } from "../../kit/Button";
import { errorText } from "../../kit/format";
import { loadQrEncoder, qrMatrix, type QrMatrix } from "./qr";

export const QR_PX = 176;
export const COPY_REFUSED = "Couldn't copy the link: the browser blocked the clipboard. Scan the QR code instead.";

/** The web app's companion page for a code. */
export function companionLink(webBase: string, code: string): string {
  return `${webBase.replace(/\/+$/, "")}/companion#${encodeURIComponent(code)}`;
}

function QrCode({ text }: { text: string }) {
  const [matrix, setMatrix] = useState<QrMatrix | null>(null);
  useEffect(() => {
    let alive = true;
    setMatrix(null);
    loadQrEncoder().then(
      (factory) => alive && setMatrix(qrMatrix(factory, text)),
      () => {},
    );
    return () => void (alive = false);
  }, [text]);
  if (!matrix) return <div class="companion-qr is-loading" role="status" aria-busy="true" aria-label="Drawing the QR code" />;
  return (
    <svg
      class="companion-qr"
      role="img"
      aria-label="QR code for the phone link"
      width={QR_PX}
      height={QR_PX}
      viewBox={`0 0 ${matrix.size} ${matrix.size}`}
      shape-rendering="crispEdges"
    >
      <rect width={matrix.size} height={matrix.size} fill="#ffffff" />
      <path d={matrix.path} fill="#09090b" />
    </svg>
  );
}

export interface CompanionApi {
  start: () => Promise<{ code: string }>;
  stop: () => Promise<unknown>;
}

export interface Companion {
  open: boolean;
  setOpen: (open: boolean) => void;
  code: string | null;
}

/** The companion's state lives with the screen, so closing and opening the popover keeps the link. */
export function useCompanion(api: CompanionApi) {
  const [open, setOpenState] = useState(false);
  const [code, setCode] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const alive = useMounted();
  const busyRef = useRef(false);

  // One request at a time; a failure shows its message and leaves the link as it was.
  const run = async (work: () => Promise<void>, failure: string) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      if (alive.current) setError(errorText(e) || failure);
    } finally {
      busyRef.current = false;
      if (alive.current) setBusy(false);
    }
  };
  const create = () =>
    run(async () => {
      const reply = await api.start();
      if (!reply || typeof reply.code !== "string" || !reply.code) throw new Error("");
      if (alive.current) setCode(reply.code);
    }, "Couldn't create a phone link.");
  const stop = () =>
    run(async () => {
      await api.stop();
      if (!alive.current) return;
      setCode(null);
      setOpenState(false);
    }, "Couldn't stop sharing.");
  const setOpen = (next: boolean) => {
    setOpenState(next);
    if (next && code === null) void create();
  };
  return { open, setOpen, code, busy, error, create, stop };
}

export type CompanionState = ReturnType<typeof useCompanion>;

export function PhoneCompanion({ state, webBase, disabled }: { state: CompanionState; webBase: string; disabled: boolean }) {
  const box = useRef<HTMLDivElement>(null);
  const [copied, setCopied] = useState<"idle" | "copied" | "refused">("idle");
  const timer = useTimer();
  const link = state.code !== null ? companionLink(webBase, state.code) : null;

  // Escape and a press outside close the popover.
  useEffect(() => {
    if (!state.open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !e.defaultPrevented) {
        e.preventDefault();
        state.setOpen(false);
      }
    };
    const onPress = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) state.setOpen(false);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onPress, true);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onPress, true);
    };
  }, [state.open]);

  const copy = async () => {
    let ok = false;
    try {
      if (!link || !navigator.clipboard?.writeText) throw new Error("no clipboard");
      await navigator.clipboard.writeText(link);
      ok = true;
    } catch {
      ok = false;
    }
    setCopied(ok ? "copied" : "refused");
    clearTimeout(timer.current);
    if (ok) timer.current = setTimeout(() => setCopied("idle"), 1500);
  };

  return (
    <div class="companion" ref={box}>
      <IconButton
        label="Phone companion"
        tip={link ? "Your phone can follow this session" : "Follow this session on your phone"}
        icon={
          <span class="companion-icon">
            <Smartphone size={16} />
            {link && <span class="companion-marker" />}
          </span>
        }
        aria-expanded={state.open}
        aria-haspopup="dialog"
        disabled={disabled}
        onClick={() => state.setOpen(!state.open)}
      />
      {state.open && (
        <div class="companion-popover" role="dialog" aria-label="Follow on your phone">
          <div class="companion-head">
            <h2>Follow on your phone</h2>
            <IconButton label="Close" icon={<X size={16} />} onClick={() => state.setOpen(false)} />
          </div>
          <p class="companion-text">
            Scan with your phone’s camera to see each question and answer there. Read-only — nothing is recorded on the phone.
          </p>
          <div class="companion-code">
            {link ? (
              <QrCode text={link} />
            ) : (
              <p class="companion-status" role="status">
                {state.busy ? "Creating a link…" : "No link yet"}
              </p>
            )}
          </div>
          {state.error && (
            <p class="companion-error" role="alert">
              {state.error}
            </p>
          )}
          {link ? (
            <>
              <div class="companion-actions">
                <Button variant="secondary" size="sm" icon={copied === "copied" ? <Check size={14} /> : <Copy size={14} />} onClick={() => void copy()}>
                  {copied === "copied" ? "Copied" : "Copy link"}
                </Button>
                <Button variant="ghost" size="sm" loading={state.busy} onClick={() => void state.stop()}>
                  Stop sharing
                </Button>
              </div>
              {copied === "refused" && (
                <p class="companion-error" role="alert">
                  {COPY_REFUSED}
                </p>
              )}
              <p class="companion-note">Anyone with this link can watch until the session ends. Stop sharing to disconnect every phone.</p>
            </>
          ) : (
            <div class="companion-actions">
              <Button variant="secondary" size="sm" loading={state.busy} loadingText="Creating…" onClick={() => void state.create()}>
                Try again
              </Button>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

// The account banners above the home and setup screens.
import { useState } from "preact/hooks";
import { Button } from "../kit/Button";
import { Notice } from "../kit/Notice";
import "./signin.css";

const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");

export function VerifyEmailNotice({
  email,
  onResend,
  onRecheck,
}: {
  email: string;
  onResend: () => Promise<unknown>;
  onRecheck: () => Promise<boolean>;
}) {
  const [send, setSend] = useState<"idle" | "sending" | "sent">("idle");
  const [checking, setChecking] = useState(false);
  const [line, setLine] = useState<string | null>(null);

  const resend = async () => {
    setSend("sending");
    setLine(null);
    try {
      await onResend();
      setSend("sent");
    } catch (err) {
      setLine(messageOf(err) || "Couldn't send the email.");
      setSend("idle");
    }
  };
  const recheck = async () => {
    setChecking(true);
    setLine(null);
    try {
      if (!(await onRecheck())) setLine("Not verified yet. Open the link in the email, or enter its code.");
    } catch {
      // Back to idle; the banner stays.
    } finally {
      setChecking(false);
    }
  };

  return (
    <Notice
      tone="warning"
      class="account-notice"
      action={
        <>
          {send === "sent" ? (
            <span class="account-notice-done">New email sent.</span>
          ) : (
            <Button variant="secondary" size="sm" disabled={send !== "idle"} onClick={() => void resend()}>
              {send === "sending" ? "Sending…" : "Send a new code"}
            </Button>
          )}
          <Button variant="ghost" size="sm" disabled={checking || send === "sending"} onClick={() => void recheck()}>
            {checking ? "Checking…" : "I've verified"}
          </Button>
        </>
      }
    >
      <p>
        Verify <strong>{email}</strong> to start live sessions, screenshots and mock interviews.
      </p>
      {line && <p>{line}</p>}
    </Notice>
  );
}

export function ApprovalNotice({ onRecheck }: { onRecheck: () => Promise<boolean> }) {
  const [checking, setChecking] = useState(false);
  const [line, setLine] = useState<string | null>(null);
  const recheck = async () => {
    setChecking(true);
    setLine(null);
    try {
      if (await onRecheck()) setLine("Still waiting. We'll email you as soon as it's ready.");
    } catch {
      // Ignored: the banner stays as it is.
    } finally {
      setChecking(false);
    }
  };
  return (
    <Notice
      tone="info"
      class="account-notice account-notice-approval"
      action={
        <Button variant="secondary" size="sm" disabled={checking} onClick={() => void recheck()}>
          {checking ? "Checking…" : "Check again"}
        </Button>
      }
    >
      <p>
        Your account is waiting for approval. The resume tool on the web already works, with your free credit and then
        credit packs; interview sessions unlock once the account is approved, and we'll send you an email.
      </p>
      {line && <p>{line}</p>}
    </Notice>
  );
}

// The e-mail verification step: six digits from the e-mail, or the e-mail's link clicked elsewhere
// (found by polling). Whichever succeeds first finishes the sign-in, exactly once.
import { useEffect, useRef, useState } from "preact/hooks";
import { ApiError } from "../api/client";
import type { AuthResult } from "../api/endpoints";
import { Button } from "../kit/Button";
import { emailCodeApi as defaultApi, type EmailCodeApi } from "./signin";

const POLL_MS = 5000;

export interface EmailCodeFormProps {
  email: string;
  challenge: string;
  resendIn: number;
  onDone: (auth: AuthResult) => unknown;
  onBack: () => void;
  api?: EmailCodeApi;
}

const is401 = (e: unknown) => e instanceof ApiError && e.status === 401;
const messageOf = (e: unknown) => (e instanceof Error && e.message ? e.message : "");
const isAuth = (reply: unknown): reply is AuthResult =>
  !!reply && typeof reply === "object" && !Object.hasOwn(reply as object, "status");

export function EmailCodeForm({ email, challenge, resendIn, onDone, onBack, api = defaultApi }: EmailCodeFormProps) {
  const [digits, setDigits] = useState("");
  const [checking, setChecking] = useState(false);
  const [expired, setExpired] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [countdown, setCountdown] = useState(Math.max(0, resendIn));
  const [resending, setResending] = useState(false);

  const checkingRef = useRef(false);
  const finished = useRef(false);
  const expiredRef = useRef(false);
  const alive = useRef(true);
  const latest = useRef({ onDone });
  latest.current = { onDone };

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const expire = () => {
    expiredRef.current = true;
    if (alive.current) setExpired(true);
  };

  const finish = async (auth: AuthResult) => {
    if (finished.current) return;
    finished.current = true;
    try {
      await latest.current.onDone(auth);
    } catch (err) {
      finished.current = false;
      if (alive.current) setError(messageOf(err) || "Sign-in didn't finish. Please try again.");
    }
  };

  const submit = async (code: string) => {
    if (checkingRef.current || code.length < 6 || expiredRef.current || finished.current) return;
    checkingRef.current = true;
    setChecking(true);
    setError(null);
    try {
      const reply = await api.code(code, challenge);
      await finish(reply);
    } catch (err) {
      if (is401(err)) expire();
      if (alive.current) {
        setError(messageOf(err) || "That code didn't work.");
        setDigits("");
      }
    } finally {
      checkingRef.current = false;
      if (alive.current) setChecking(false);
    }
  };

  // Poll for the e-mail's link being used elsewhere, until expired.
  useEffect(() => {
    if (expired) return;
    let inFlight = false;
    const poll = async () => {
      if (inFlight || finished.current || expiredRef.current) return;
      if (document.visibilityState !== "visible") return;
      inFlight = true;
      try {
        const reply = await api.status(challenge);
        if (isAuth(reply)) await finish(reply);
      } catch (err) {
        if (is401(err)) expire();
      } finally {
        inFlight = false;
      }
    };
    const timer = setInterval(() => void poll(), POLL_MS);
    const onVisibility = () => void poll();
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, [expired, challenge]);

  // One ticking interval while the countdown runs; a restart only sets a new value.
  const counting = countdown > 0;
  useEffect(() => {
    if (!counting) return;
    const t = setInterval(() => setCountdown((n) => Math.max(0, n - 1)), 1000);
    return () => clearInterval(t);
  }, [counting]);

  const resend = async () => {
    setError(null);
    setNotice(null);
    setResending(true);
    try {
      const reply = await api.resend(challenge);
      if (reply?.status === "already_verified") {
        const status = await api.status(challenge);
        if (isAuth(status)) await finish(status);
      } else if (alive.current) {
        // 60 s only when the server names no wait; a 0 means it asks for none.
        const wait = reply?.resend_in;
        setCountdown(typeof wait === "number" && Number.isFinite(wait) ? Math.max(0, Math.round(wait)) : 60);
        setNotice("New code sent. The old one no longer works.");
      }
    } catch (err) {
      if (err instanceof ApiError && err.status === 429) {
        const wait = err.details.resend_in;
        if (typeof wait === "number" && wait > 0 && alive.current) setCountdown(wait);
      }
      if (is401(err)) expire();
      if (alive.current) setError(messageOf(err) || "Couldn't send a new code.");
    } finally {
      if (alive.current) setResending(false);
    }
  };

  const onInput = (field: HTMLInputElement) => {
    const next = field.value.replace(/\D/g, "").slice(0, 6);
    // A typed letter leaves the kept digits unchanged, so no render would put them back on screen.
    if (field.value !== next) field.value = next;
    setDigits(next);
    if (next.length === 6) void submit(next);
  };

  return (
    <form
      class="email-code"
      onSubmit={(e) => {
        e.preventDefault();
        void submit(digits);
      }}
    >
      <p class="email-code-text">
        Confirm your email to finish signing in. We sent a 6-digit code to <strong>{email}</strong>. Enter it here, or
        open the link in that email.
      </p>
      <div class="velto-field">
        <label class="velto-field-label" for="email-code-input">
          Code from the email
        </label>
        <input
          id="email-code-input"
          class="velto-input email-code-input"
          inputMode="numeric"
          autoComplete="one-time-code"
          maxLength={12}
          value={digits}
          disabled={expired}
          autoFocus
          onInput={(e) => onInput(e.currentTarget)}
        />
      </div>
      {notice && (
        <p class="signin-notice" role="status">
          {notice}
        </p>
      )}
      {error && (
        <p class="signin-error" role="alert">
          {error}
        </p>
      )}
      <Button type="submit" class="signin-submit" disabled={expired || checking || digits.length !== 6}>
        {checking ? "Checking…" : "Confirm and sign in"}
      </Button>
      <div class="email-code-actions">
        <Button variant="ghost" size="sm" disabled={expired || countdown > 0 || resending} onClick={() => void resend()}>
          {countdown > 0 ? `Send a new code in ${countdown} s` : "Send a new code"}
        </Button>
        <Button variant="ghost" size="sm" onClick={onBack}>
          {expired ? "Sign in again" : "Start over"}
        </Button>
      </div>
    </form>
  );
}

// The sign-in screen: Google through the browser, e-mail and password, the second factor, the e-mail
// code step and the server address.
import { useEffect, useRef, useState } from "preact/hooks";
import { Eye, EyeOff } from "lucide-preact";
import { WEB_APP_URL, apiBaseUrl, apiClient, isCustomServer } from "../api";
import type { AuthResult, User } from "../api/endpoints";
import { Button } from "../kit/Button";
import { VeltoMark } from "../kit/icons";
import { googleSignIn, googleSignInCancel } from "../native/bridge";
import { AppHeader } from "../prefs/chrome";
import { openWebLink } from "../prefs/close";
import { EmailCodeForm } from "./EmailCodeForm";
import { ServerSettings } from "./ServerSettings";
import {
  DIDNT_FINISH,
  finishSignIn,
  runGoogleSignIn,
  submitPasswordSignIn,
  welcomeLine,
  type EmailChallenge,
  type GoogleStep,
} from "./signin";
import "./signin.css";

const FEATURES: Array<[string, string]> = [
  ["Live interview copilot", "Hears the question as it's asked and answers in your voice, from your resume."],
  ["Coding rounds", "Screenshot a problem for the approach, the code and its complexity."],
  ["Mock interviews", "Practise with an AI interviewer, then get a scorecard and the questions to redo."],
  ["Resume tools", "Tailor your resume to each job post on the web, with the same account."],
  ["Job feed", "Roles that fit your profile, ready to track and prepare for."],
  ["Private", "Your documents and transcripts stay in your account. Delete them any time."],
];

function FeatureList() {
  return (
    <ul class="signin-features">
      {FEATURES.map(([title, text]) => (
        <li key={title}>
          <strong>{title}</strong>
          <span>{text}</span>
        </li>
      ))}
    </ul>
  );
}

function GoogleMark() {
  return (
    <svg width="20" height="20" viewBox="0 0 48 48" aria-hidden="true">
      <path fill="#FFC107" d="M43.6 20.5H42V20H24v8h11.3C33.7 32.7 29.2 36 24 36c-6.6 0-12-5.4-12-12s5.4-12 12-12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 12.9 4 4 12.9 4 24s8.9 20 20 20 20-8.9 20-20c0-1.3-.1-2.4-.4-3.5z" />
      <path fill="#FF3D00" d="m6.3 14.7 6.6 4.8C14.7 15.1 19 12 24 12c3.1 0 5.8 1.2 7.9 3.1l5.7-5.7C34 6.1 29.3 4 24 4 16.3 4 9.7 8.3 6.3 14.7z" />
      <path fill="#4CAF50" d="M24 44c5.2 0 9.9-2 13.4-5.2l-6.2-5.2C29.2 35.1 26.7 36 24 36c-5.2 0-9.6-3.3-11.3-7.9l-6.5 5C9.5 39.6 16.2 44 24 44z" />
      <path fill="#1976D2" d="M43.6 20.5H42V20H24v8h11.3c-.8 2.2-2.2 4.2-4.1 5.6l6.2 5.2C37 39.2 44 34 44 24c0-1.3-.1-2.4-.4-3.5z" />
    </svg>
  );
}

function GoogleSignInBlock({ step, onStart }: { step: GoogleStep; onStart: () => void }) {
  const busy = step.kind === "waiting" || step.kind === "finishing";
  return (
    <div class="google-block">
      {busy ? (
        <div class="google-status" role="status">
          <span class="velto-spinner" aria-hidden="true" />
          <div>
            <p class="google-status-title">{step.kind === "waiting" ? "Waiting for your browser…" : "Signing in…"}</p>
            <p class="google-status-line">Finish signing in with Google in the browser tab that opened.</p>
          </div>
          {step.kind === "waiting" && (
            <Button variant="ghost" size="sm" onClick={() => void googleSignInCancel().catch(() => {})}>
              Cancel
            </Button>
          )}
        </div>
      ) : (
        <Button variant="secondary" class="google-button" icon={<GoogleMark />} onClick={onStart}>
          Continue with Google
        </Button>
      )}
      {step.kind === "error" && (
        <p class="signin-error" role="alert">
          {step.message}
        </p>
      )}
      <p class="signin-hint">Opens in your browser. Then Velto signs you in here.</p>
      <div class="signin-divider" role="separator">
        <span>or use email</span>
      </div>
    </div>
  );
}

export function SignInScreen({ onSignedIn }: { onSignedIn: (user: User) => void }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [challenge, setChallenge] = useState<string | null>(null);
  const [googleTwoFactor, setGoogleTwoFactor] = useState(false);
  const [code, setCode] = useState("");
  const [emailChallenge, setEmailChallenge] = useState<EmailChallenge | null>(null);
  const [googleStep, setGoogleStep] = useState<GoogleStep>({ kind: "idle" });
  const [googleOffered, setGoogleOffered] = useState(false);
  const [serverVisible, setServerVisible] = useState(isCustomServer);
  const [serverOpen, setServerOpen] = useState(false);
  const [welcome, setWelcome] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    // A browser wait left over from an earlier screen ends here, and this screen's ends with it.
    void googleSignInCancel().catch(() => {});
    apiClient.authConfig().then(
      (c) => alive && setGoogleOffered(c?.google === true),
      () => alive && setGoogleOffered(false),
    );
    apiClient.listPlans().then(
      (plans) => alive && setWelcome(welcomeLine(plans)),
      () => {},
    );
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && e.shiftKey && !e.altKey && (e.key === "s" || e.key === "S")) {
        e.preventDefault();
        setServerVisible(true);
        setServerOpen(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      alive = false;
      window.removeEventListener("keydown", onKey);
      void googleSignInCancel().catch(() => {});
    };
  }, []);

  // The code field takes the focus when it appears, also from a form sent with Enter, where the
  // focus would otherwise stay in the password field.
  const codeField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (challenge !== null) codeField.current?.focus();
  }, [challenge]);

  const googleBusy = googleStep.kind === "waiting" || googleStep.kind === "finishing";

  const submit = async () => {
    setSubmitting(true);
    setError(null);
    setGoogleStep({ kind: "idle" });
    const outcome = await submitPasswordSignIn({ email, password, code, challenge }, onSignedIn);
    if (outcome.kind === "two-factor") setChallenge(outcome.challenge);
    else if (outcome.kind === "verify-email") setEmailChallenge(outcome.challenge);
    else if (outcome.kind === "error") setError(outcome.message);
    setSubmitting(false);
  };

  const startGoogle = async () => {
    setError(null);
    const result = await runGoogleSignIn(
      { open: googleSignIn, exchange: (c, v) => apiClient.desktopExchange(c, v) },
      apiBaseUrl,
      setGoogleStep,
    );
    if (result.kind === "two-factor") {
      setChallenge(result.challenge);
      setGoogleTwoFactor(true);
      setCode("");
    } else if (result.kind === "verify-email") {
      setEmailChallenge(result.challenge);
    } else if (result.kind === "signed-in") {
      await finishSignIn(result.auth, onSignedIn);
    }
  };

  const startOver = () => {
    setChallenge(null);
    setGoogleTwoFactor(false);
    setCode("");
    setError(null);
  };

  const onEmailDone = async (reply: AuthResult) => {
    if (reply.two_factor_required) {
      setEmailChallenge(null);
      setChallenge(reply.challenge);
      return;
    }
    if (!reply.access_token) throw new Error(DIDNT_FINISH);
    setEmailChallenge(null);
    await finishSignIn(reply, onSignedIn);
  };

  const submitDisabled = submitting || googleBusy || (challenge !== null && code.trim().length < 6);

  return (
    <div class="signin-screen">
      <AppHeader standalone update={false} />
      <div class="signin-body">
        <aside class="signin-side" aria-label="About Velto">
          <div class="signin-side-brand">
            <VeltoMark size={28} weight="fill" aria-hidden="true" />
            <span>Velto</span>
          </div>
          <p class="signin-pitch">Your interview copilot, right on your desktop.</p>
          <FeatureList />
        </aside>
        <main class="signin-main">
          <div class="signin-column">
            <VeltoMark size={36} weight="fill" class="signin-logo" aria-hidden="true" />
            <h1 class="signin-title">Welcome back</h1>
            <p class="signin-subtitle">Sign in to start a live session.</p>
            {emailChallenge ? (
              <EmailCodeForm
                email={emailChallenge.email}
                challenge={emailChallenge.challenge}
                resendIn={emailChallenge.resend_in}
                onDone={onEmailDone}
                onBack={() => {
                  setEmailChallenge(null);
                  setError(null);
                }}
              />
            ) : (
              <form
                class="signin-form"
                onSubmit={(e) => {
                  e.preventDefault();
                  if (!submitDisabled) void submit();
                }}
              >
                {googleOffered && challenge === null && <GoogleSignInBlock step={googleStep} onStart={() => void startGoogle()} />}
                {!googleTwoFactor && (
                  <>
                    <div class="velto-field">
                      <label class="velto-field-label" for="signin-email">
                        Email
                      </label>
                      <input
                        id="signin-email"
                        class="velto-input"
                        type="email"
                        autoComplete="email"
                        required
                        value={email}
                        onInput={(e) => setEmail(e.currentTarget.value)}
                      />
                    </div>
                    <div class="velto-field">
                      <label class="velto-field-label" for="signin-password">
                        Password
                      </label>
                      <div class="signin-password">
                        <input
                          id="signin-password"
                          class="velto-input"
                          type={showPassword ? "text" : "password"}
                          autoComplete="current-password"
                          required
                          value={password}
                          onInput={(e) => setPassword(e.currentTarget.value)}
                        />
                        <button
                          type="button"
                          class="signin-reveal"
                          aria-label={showPassword ? "Hide password" : "Show password"}
                          title={showPassword ? "Hide password" : "Show password"}
                          onClick={() => setShowPassword((v) => !v)}
                        >
                          {showPassword ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
                        </button>
                      </div>
                    </div>
                  </>
                )}
                {challenge !== null && (
                  <div class="velto-field">
                    <label class="velto-field-label" for="signin-code">
                      Code from your authenticator app
                    </label>
                    <input
                      id="signin-code"
                      ref={codeField}
                      class="velto-input"
                      inputMode="numeric"
                      autoComplete="one-time-code"
                      autoFocus
                      value={code}
                      aria-describedby="signin-code-hint"
                      onInput={(e) => setCode(e.currentTarget.value)}
                    />
                    <p id="signin-code-hint" class="velto-field-hint">
                      Lost your phone? Use one of your recovery codes.
                    </p>
                  </div>
                )}
                {error && (
                  <p class="signin-error" role="alert">
                    {error}
                  </p>
                )}
                <Button type="submit" class="signin-submit" disabled={submitDisabled}>
                  {submitting ? "Signing in…" : challenge !== null ? "Verify and sign in" : "Sign in"}
                </Button>
                {googleTwoFactor && (
                  <Button variant="ghost" onClick={startOver}>
                    Start over
                  </Button>
                )}
                <Button
                  variant="link"
                  size="sm"
                  class="signin-forgot"
                  onClick={() => void openWebLink(`${WEB_APP_URL}/forgot-password`).catch(() => {})}
                >
                  Forgot your password?
                </Button>
              </form>
            )}
            <div class="signin-new">
              <p class="signin-new-title">New to Velto?</p>
              {welcome && <p class="signin-welcome">{welcome}</p>}
              <Button variant="secondary" onClick={() => void openWebLink(`${WEB_APP_URL}/register`).catch(() => {})}>
                Create a free account
              </Button>
              <p class="signin-hint">Opens in your browser. Then come back and sign in here.</p>
            </div>
            <div class="signin-narrow-features">
              <FeatureList />
            </div>
            {serverVisible && (
              <ServerSettings open={serverOpen} onOpen={() => setServerOpen(true)} onClose={() => setServerOpen(false)} />
            )}
          </div>
        </main>
      </div>
    </div>
  );
}

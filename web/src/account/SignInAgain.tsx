// The compact re-sign-in form that other screens show when the access token expired.
import { useState } from "preact/hooks";
import { apiClient, setAuthToken, withoutUnauthorized } from "../api";
import type { User } from "../api/endpoints";
import { Button } from "../kit/Button";
import { saveToken } from "../native/bridge";
import { DIDNT_FINISH, SIGN_IN_FAILED, type PasswordApi } from "./signin";

export interface SignInAgainProps {
  email: string | null;
  message: string;
  onSignedIn: (user: User) => void;
  api?: PasswordApi;
}

// The button's rule per mode: the code while a second factor is pending, the password otherwise.
export function signInAgainDisabled(busy: boolean, challenge: string | null, code: string, password: string): boolean {
  if (busy) return true;
  return challenge ? code.trim().length < 6 : password === "";
}

export function SignInAgain({ email, message, onSignedIn, api = apiClient }: SignInAgainProps) {
  const [open, setOpen] = useState(false);
  const [typedEmail, setTypedEmail] = useState("");
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [challenge, setChallenge] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async () => {
    if (signInAgainDisabled(busy, challenge, code, password)) return;
    setBusy(true);
    setError(null);
    try {
      const reply = await withoutUnauthorized(() =>
        challenge ? api.loginSecondStep(code, challenge) : api.login((email ?? typedEmail).trim(), password),
      );
      if (reply.two_factor_required) {
        setChallenge(reply.challenge);
        return;
      }
      if (!reply.access_token) throw new Error(DIDNT_FINISH);
      setAuthToken(reply.access_token);
      try {
        await saveToken(reply.access_token);
      } catch (err) {
        console.warn("Couldn't store token in the OS keychain; you'll need to sign in next launch.", err);
      }
      setPassword("");
      onSignedIn(reply.user);
    } catch (err) {
      setError(err instanceof Error && err.message ? err.message : SIGN_IN_FAILED);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="signin-again" role="alert">
      <p class="signin-again-message">{message}</p>
      {!open ? (
        <Button variant="secondary" size="sm" onClick={() => setOpen(true)}>
          Sign in again
        </Button>
      ) : (
        <form
          class="signin-again-form"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          {!email && (
            <input
              class="velto-input"
              type="email"
              placeholder="Email"
              aria-label="Email"
              value={typedEmail}
              onInput={(e) => setTypedEmail(e.currentTarget.value)}
            />
          )}
          {challenge ? (
            <input
              class="velto-input"
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="Code from your authenticator app"
              aria-label="Code from your authenticator app, or a recovery code"
              value={code}
              onInput={(e) => setCode(e.currentTarget.value)}
            />
          ) : (
            <input
              class="velto-input"
              type="password"
              placeholder={email ? `Password for ${email}` : "Password"}
              aria-label="Password"
              value={password}
              onInput={(e) => setPassword(e.currentTarget.value)}
            />
          )}
          <Button type="submit" size="sm" disabled={signInAgainDisabled(busy, challenge, code, password)}>
            {busy ? "Signing in…" : "Sign in"}
          </Button>
          {error && <p class="signin-error">{error}</p>}
        </form>
      )}
    </div>
  );
}

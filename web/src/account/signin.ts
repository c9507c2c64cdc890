// Sign-in steps shared by the sign-in screen and the re-sign-in form: finishing a sign-in, the
// password and Google flows, the e-mail challenge and the welcome line.
import { ApiError, apiClient, setAuthToken } from "../api";
import type { AuthResult, User } from "../api/endpoints";
import { saveToken } from "../native/bridge";

export const DIDNT_FINISH = "Sign-in didn't finish. Please try again.";
export const SIGN_IN_FAILED = "Sign-in failed. Please try again.";
const KEYCHAIN_WARNING = "Couldn't store token in the OS keychain; you'll need to sign in next launch.";

type SignedIn = { access_token: string; user: User };

function messageOf(error: unknown): string {
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return "";
}

// Gives the token to the client, stores it (a failure only costs the next launch's sign-in) and hands
// the user on.
export async function finishSignIn(auth: SignedIn, onSignedIn: (user: User) => void): Promise<void> {
  setAuthToken(auth.access_token);
  try {
    await saveToken(auth.access_token);
  } catch (err) {
    console.warn(KEYCHAIN_WARNING, err);
  }
  onSignedIn(auth.user);
}

// ---- E-mail challenge ----

export interface EmailChallenge {
  code: "verify_email";
  email: string;
  challenge: string;
  resend_in: number;
  message: string;
}

export function verifyEmailChallenge(error: unknown): EmailChallenge | null {
  if (!(error instanceof ApiError) || error.status !== 403 || error.code !== "verify_email") return null;
  const { challenge, email, resend_in } = error.details;
  if (typeof challenge !== "string" || typeof email !== "string") return null;
  const wait = typeof resend_in === "number" && Number.isFinite(resend_in) ? resend_in : 0;
  return { code: "verify_email", email, challenge, resend_in: wait, message: error.message };
}

// ---- E-mail and password ----

export type PasswordOutcome =
  | { kind: "signed-in" }
  | { kind: "two-factor"; challenge: string }
  | { kind: "verify-email"; challenge: EmailChallenge }
  | { kind: "error"; message: string };

export interface PasswordInput {
  email: string;
  password: string;
  code: string;
  challenge: string | null;
}

export interface PasswordApi {
  login: (email: string, password: string) => Promise<AuthResult>;
  loginSecondStep: (code: string, challenge: string | null) => Promise<AuthResult>;
}

export async function submitPasswordSignIn(
  input: PasswordInput,
  onSignedIn: (user: User) => void,
  api: PasswordApi = apiClient,
): Promise<PasswordOutcome> {
  try {
    const reply = input.challenge
      ? await api.loginSecondStep(input.code, input.challenge)
      : await api.login(input.email.trim(), input.password);
    if (reply.two_factor_required) return { kind: "two-factor", challenge: reply.challenge };
    if (!reply.access_token) throw new Error(DIDNT_FINISH);
    await finishSignIn(reply, onSignedIn);
    return { kind: "signed-in" };
  } catch (err) {
    const challenge = verifyEmailChallenge(err);
    if (challenge) return { kind: "verify-email", challenge };
    return { kind: "error", message: messageOf(err) || SIGN_IN_FAILED };
  }
}

// ---- Google ----

export type GoogleStep = { kind: "idle" } | { kind: "waiting" } | { kind: "finishing" } | { kind: "error"; message: string };

export type GoogleResult =
  | { kind: "cancelled" }
  | { kind: "failed"; message: string }
  | { kind: "two-factor"; challenge: string }
  | { kind: "verify-email"; challenge: EmailChallenge }
  | { kind: "signed-in"; auth: SignedIn };

export interface GoogleOps {
  open: (apiUrl: string) => Promise<{ code: string; verifier: string }>;
  exchange: (code: string, verifier: string) => Promise<AuthResult>;
}

const GOOGLE_TEXTS: Record<string, string> = {
  timeout: "Google sign-in timed out. Try again when you're ready.",
  denied: "Google sign-in was cancelled in the browser.",
  google: "Google sign-in didn't finish. Try again, or use your email.",
  private: "This Velto server is private. Ask the owner to add your email.",
  suspended: "This account is suspended.",
  unverified: "That Google account doesn't have a confirmed email. Use another, or sign up with email.",
  server: "Something went wrong on our side while signing you in. Try again in a minute.",
  busy: "Too many sign-in attempts from your network. Wait a minute, then try again.",
  google_off: "Google sign-in isn't available right now. Sign in with your email instead.",
};

export function googleSignInErrorText(rejection: unknown): string {
  if (typeof rejection === "string") {
    if (rejection.startsWith("failed: ")) {
      console.warn("Google sign-in:", rejection);
      return /browser/i.test(rejection)
        ? "Velto couldn't open your browser. Check that you have a default browser set, then try again."
        : "Google sign-in couldn't start on this PC. Try again, or use your email.";
    }
    return Object.hasOwn(GOOGLE_TEXTS, rejection) ? GOOGLE_TEXTS[rejection]! : GOOGLE_TEXTS.google!;
  }
  return messageOf(rejection) || GOOGLE_TEXTS.google!;
}

export async function runGoogleSignIn(
  ops: GoogleOps,
  apiUrl: string,
  onStep: (step: GoogleStep) => void,
): Promise<GoogleResult> {
  onStep({ kind: "waiting" });
  let grant: { code: string; verifier: string };
  try {
    grant = await ops.open(apiUrl);
  } catch (rejection) {
    if (rejection === "cancelled" || rejection === "duplicate") {
      onStep({ kind: "idle" });
      return { kind: "cancelled" };
    }
    const message = googleSignInErrorText(rejection);
    onStep({ kind: "error", message });
    return { kind: "failed", message };
  }
  onStep({ kind: "finishing" });
  try {
    const reply = await ops.exchange(grant.code, grant.verifier);
    if (reply.two_factor_required) {
      onStep({ kind: "idle" });
      return { kind: "two-factor", challenge: reply.challenge };
    }
    if (!reply.access_token) throw new Error(DIDNT_FINISH);
    onStep({ kind: "idle" });
    return { kind: "signed-in", auth: reply };
  } catch (err) {
    // A new account made through Google may still have to confirm its e-mail, as with a password.
    const challenge = verifyEmailChallenge(err);
    if (challenge) {
      onStep({ kind: "idle" });
      return { kind: "verify-email", challenge };
    }
    const message = googleSignInErrorText(err);
    onStep({ kind: "error", message });
    return { kind: "failed", message };
  }
}

// ---- Welcome line ----

const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v !== 0 ? v : null);

export function welcomeLine(plans: unknown): string | null {
  if (!Array.isArray(plans)) return null;
  const plan = plans.find((p) => p && typeof p === "object" && typeof p.welcome === "object" && p.welcome !== null);
  if (!plan) return null;
  const minutes = count(plan.welcome.interview_minutes);
  const credits = count(plan.welcome.resume_credits);
  const parts: string[] = [];
  if (minutes !== null) parts.push(`${minutes} interview minutes`);
  if (credits !== null) parts.push(`${credits} Resume credit${credits === 1 ? "" : "s"}`);
  if (!parts.length) return null;
  return `Free to start: ${parts.join(" + ")}. No card needed.`;
}

// ---- E-mail code calls ----

export type CodeStatus = { status: string; [key: string]: unknown };

export const emailCodeApi = {
  code: (code: string, challenge: string) =>
    apiClient.call<AuthResult>("/v1/auth/verify-email/code", { method: "POST", body: JSON.stringify({ code, challenge }) }),
  resend: (challenge: string) =>
    apiClient.call<{ status?: string; resend_in?: number }>("/v1/auth/verify-email/resend", {
      method: "POST",
      body: JSON.stringify({ challenge }),
    }),
  status: (challenge: string) =>
    apiClient.call<AuthResult | CodeStatus>("/v1/auth/verify-email/status", {
      method: "POST",
      body: JSON.stringify({ challenge }),
    }),
};

export type EmailCodeApi = typeof emailCodeApi;

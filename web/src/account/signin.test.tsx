import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { ApiError, DEFAULT_API_URL, currentAuthToken, setAuthToken, setUnauthorizedHandler } from "../api";
import { API_URL_KEY, configureApiHost, resetApiHost } from "../api/config";
import { EmailCodeForm } from "./EmailCodeForm";
import { ApprovalNotice, VerifyEmailNotice } from "./notices";
import { ServerSettings } from "./ServerSettings";
import { SignInAgain, signInAgainDisabled } from "./SignInAgain";
import { SignInScreen } from "./SignInScreen";
import {
  googleSignInErrorText,
  runGoogleSignIn,
  submitPasswordSignIn,
  welcomeLine,
  type GoogleStep,
  type PasswordApi,
} from "./signin";

const USER = { email: "ann@velto.test", name: "Ann", email_verified: true, approval_pending: false, store_transcripts: true, country: null };
const SIGNED_IN = { access_token: "tok-1", user: USER };

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  localStorage.clear();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  setAuthToken(null);
  setUnauthorizedHandler(null);
  resetApiHost();
});

const verifyEmail = (resend_in?: unknown) =>
  new ApiError(403, "Confirm your email first.", "verify_email", {
    code: "verify_email",
    email: "new@velto.test",
    challenge: "ch-1",
    ...(resend_in === undefined ? {} : { resend_in }),
  });

function api(login: () => Promise<unknown>, second: () => Promise<unknown> = () => Promise.reject(new Error("unused"))) {
  return { login: vi.fn(login), loginSecondStep: vi.fn(second) } as unknown as PasswordApi & {
    login: ReturnType<typeof vi.fn>;
    loginSecondStep: ReturnType<typeof vi.fn>;
  };
}

describe("password sign-in", () => {
  const input = { email: "  ann@velto.test ", password: " p w ", code: "", challenge: null };

  it.each([
    ["a token signs in", () => Promise.resolve(SIGNED_IN), { kind: "signed-in" }],
    ["a second factor keeps the challenge", () => Promise.resolve({ two_factor_required: true, challenge: "tf" }), { kind: "two-factor", challenge: "tf" }],
    [
      "verify_email opens the code step",
      () => Promise.reject(verifyEmail(30)),
      { kind: "verify-email", challenge: { code: "verify_email", email: "new@velto.test", challenge: "ch-1", resend_in: 30, message: "Confirm your email first." } },
    ],
    ["verify_email without a number waits 0 s", () => Promise.reject(verifyEmail("soon")), { kind: "verify-email" }],
    ["a reply without a token", () => Promise.resolve({ user: USER }), { kind: "error", message: "Sign-in didn't finish. Please try again." }],
    ["an error without a message", () => Promise.reject(new ApiError(500, "")), { kind: "error", message: "Sign-in failed. Please try again." }],
    ["the server's message", () => Promise.reject(new ApiError(401, "Incorrect email or password.")), { kind: "error", message: "Incorrect email or password." }],
    ["a 403 verify_email without a challenge is a plain error", () => Promise.reject(new ApiError(403, "Nope.", "verify_email", { email: "x" })), { kind: "error", message: "Nope." }],
  ] as const)("%s", async (_name, reply, expected) => {
    const onSignedIn = vi.fn();
    const fake = api(reply);
    const outcome = await submitPasswordSignIn(input, onSignedIn, fake);
    expect(outcome).toMatchObject(expected);
    if (expected === undefined) return;
    expect(fake.login).toHaveBeenCalledWith("ann@velto.test", " p w ");
    const signedIn = expected.kind === "signed-in";
    expect(onSignedIn).toHaveBeenCalledTimes(signedIn ? 1 : 0);
    expect(shell.callsOf("save_token")).toEqual(signedIn ? [{ token: "tok-1" }] : []);
    expect(currentAuthToken()).toBe(signedIn ? "tok-1" : null);
    if ((expected as { challenge?: unknown }).challenge === undefined && expected.kind === "verify-email") {
      expect((outcome as { challenge: { resend_in: number } }).challenge.resend_in).toBe(0);
    }
  });

  it("the second step sends the code as typed with the challenge", async () => {
    const fake = api(
      () => Promise.reject(new Error("unused")),
      () => Promise.resolve(SIGNED_IN),
    );
    const onSignedIn = vi.fn();
    expect(await submitPasswordSignIn({ ...input, code: " 123 456", challenge: "tf" }, onSignedIn, fake)).toEqual({ kind: "signed-in" });
    expect(fake.loginSecondStep).toHaveBeenCalledWith(" 123 456", "tf");
    expect(onSignedIn).toHaveBeenCalledWith(USER);
  });

  it("a token the keyring refuses still signs in", async () => {
    shell.reject("save_token", "No Secret Service");
    const onSignedIn = vi.fn();
    expect(await submitPasswordSignIn(input, onSignedIn, api(() => Promise.resolve(SIGNED_IN)))).toEqual({ kind: "signed-in" });
    expect(onSignedIn).toHaveBeenCalledOnce();
    expect(console.warn).toHaveBeenCalledWith(
      "Couldn't store token in the OS keychain; you'll need to sign in next launch.",
      "No Secret Service",
    );
  });
});

describe("Google sign-in", () => {
  it.each([
    ["timeout", "Google sign-in timed out. Try again when you're ready."],
    ["denied", "Google sign-in was cancelled in the browser."],
    ["google", "Google sign-in didn't finish. Try again, or use your email."],
    ["private", "This Velto server is private. Ask the owner to add your email."],
    ["suspended", "This account is suspended."],
    ["unverified", "That Google account doesn't have a confirmed email. Use another, or sign up with email."],
    ["server", "Something went wrong on our side while signing you in. Try again in a minute."],
    ["busy", "Too many sign-in attempts from your network. Wait a minute, then try again."],
    ["google_off", "Google sign-in isn't available right now. Sign in with your email instead."],
    ["failed: no default browser to open", "Velto couldn't open your browser. Check that you have a default browser set, then try again."],
    ["failed: bind 127.0.0.1", "Google sign-in couldn't start on this PC. Try again, or use your email."],
    ["access_denied", "Google sign-in didn't finish. Try again, or use your email."],
    ["toString", "Google sign-in didn't finish. Try again, or use your email."],
    [new ApiError(400, "The sign-in code expired."), "The sign-in code expired."],
    [{ unknown: true }, "Google sign-in didn't finish. Try again, or use your email."],
    [null, "Google sign-in didn't finish. Try again, or use your email."],
  ])("%s", (rejection, text) => {
    expect(googleSignInErrorText(rejection)).toBe(text);
  });

  const exchangeOk = () => Promise.resolve(SIGNED_IN);
  it.each([
    ["cancelled", () => Promise.reject("cancelled"), exchangeOk, { kind: "cancelled" }, ["waiting", "idle"]],
    ["duplicate", () => Promise.reject("duplicate"), exchangeOk, { kind: "cancelled" }, ["waiting", "idle"]],
    ["timeout", () => Promise.reject("timeout"), exchangeOk, { kind: "failed", message: "Google sign-in timed out. Try again when you're ready." }, ["waiting", "error"]],
    ["signed in", () => Promise.resolve({ code: "c", verifier: "v" }), exchangeOk, { kind: "signed-in", auth: SIGNED_IN }, ["waiting", "finishing", "idle"]],
    [
      "second factor",
      () => Promise.resolve({ code: "c", verifier: "v" }),
      () => Promise.resolve({ two_factor_required: true, challenge: "g2" }),
      { kind: "two-factor", challenge: "g2" },
      ["waiting", "finishing", "idle"],
    ],
    [
      "exchange without a token",
      () => Promise.resolve({ code: "c", verifier: "v" }),
      () => Promise.resolve({ user: USER }),
      { kind: "failed", message: "Sign-in didn't finish. Please try again." },
      ["waiting", "finishing", "error"],
    ],
    [
      "exchange asks to confirm the e-mail",
      () => Promise.resolve({ code: "c", verifier: "v" }),
      () => Promise.reject(verifyEmail(20)),
      { kind: "verify-email", challenge: { code: "verify_email", email: "new@velto.test", challenge: "ch-1", resend_in: 20, message: "Confirm your email first." } },
      ["waiting", "finishing", "idle"],
    ],
    [
      "exchange refused",
      () => Promise.resolve({ code: "c", verifier: "v" }),
      () => Promise.reject(new ApiError(400, "Invalid code verifier.")),
      { kind: "failed", message: "Invalid code verifier." },
      ["waiting", "finishing", "error"],
    ],
  ] as const)("%s", async (_name, open, exchange, result, steps) => {
    const seen: GoogleStep[] = [];
    const ops = { open: vi.fn(open), exchange: vi.fn(exchange) };
    expect(await runGoogleSignIn(ops as never, "http://api.test", (s) => seen.push(s))).toEqual(result);
    expect(seen.map((s) => s.kind)).toEqual(steps);
    expect(ops.open).toHaveBeenCalledWith("http://api.test");
    if ((steps as readonly string[]).includes("finishing")) expect(ops.exchange).toHaveBeenCalledWith("c", "v");
  });
});

describe("welcome line", () => {
  it.each([
    [[{ id: "free", welcome: { interview_minutes: 30, resume_credits: 1 } }], "Free to start: 30 interview minutes + 1 Resume credit. No card needed."],
    [[{ id: "a" }, { id: "b", welcome: { interview_minutes: 1, resume_credits: 3 } }], "Free to start: 1 interview minutes + 3 Resume credits. No card needed."],
    [[{ welcome: { interview_minutes: 0, resume_credits: 2 } }], "Free to start: 2 Resume credits. No card needed."],
    [[{ welcome: { interview_minutes: 15 } }], "Free to start: 15 interview minutes. No card needed."],
    [[{ welcome: {} }], null],
    [[{ welcome: { interview_minutes: 0, resume_credits: 0 } }], null],
    [[], null],
    [{ nope: 1 }, null],
  ])("%j", (plans, line) => {
    expect(welcomeLine(plans)).toBe(line);
  });
});

describe("e-mail code step", () => {
  const tick = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  function setup(over: Partial<Record<"code" | "resend" | "status", ReturnType<typeof vi.fn>>> = {}, resendIn = 0) {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const fake = {
      code: over.code ?? vi.fn(() => Promise.resolve(SIGNED_IN)),
      resend: over.resend ?? vi.fn(() => Promise.resolve({ resend_in: 60 })),
      status: over.status ?? vi.fn(() => Promise.resolve({ status: "pending" })),
    };
    const onDone = vi.fn();
    const onBack = vi.fn();
    render(<EmailCodeForm email="new@velto.test" challenge="ch-1" resendIn={resendIn} onDone={onDone} onBack={onBack} api={fake as never} />);
    const field = screen.getByLabelText("Code from the email") as HTMLInputElement;
    const type = (value: string) => act(() => void fireEvent.input(field, { target: { value } }));
    return { fake, onDone, onBack, field, type };
  }

  it.each([
    ["typed with blanks", "1 2 3 4 5 6"],
    ["pasted, eight digits", "12345678"],
  ])("%s submits six digits once", async (_name, text) => {
    const { fake, onDone, type } = setup();
    await type(text);
    await tick(0);
    expect(fake.code).toHaveBeenCalledTimes(1);
    expect(fake.code).toHaveBeenCalledWith("123456", "ch-1");
    expect(onDone).toHaveBeenCalledTimes(1);
  });

  it("no second submit while the first is checking", async () => {
    let release!: (v: unknown) => void;
    const code = vi.fn(() => new Promise((r) => (release = r)));
    const { fake, type } = setup({ code });
    await type("123456");
    expect(screen.getByRole("button", { name: "Checking…" })).toBeTruthy();
    await type("654321");
    await act(() => void fireEvent.submit(screen.getByRole("button", { name: "Checking…" }).closest("form")!));
    expect(fake.code).toHaveBeenCalledTimes(1);
    release(SIGNED_IN);
    await tick(0);
  });

  it("a 401 marks the step expired", async () => {
    const code = vi.fn(() => Promise.reject(new ApiError(401, "This code expired.")));
    const { field, type } = setup({ code });
    await type("123456");
    await tick(0);
    expect(screen.getByRole("alert").textContent).toBe("This code expired.");
    expect(field.disabled).toBe(true);
    expect(field.value).toBe("");
    expect(screen.getByRole("button", { name: "Sign in again" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Send a new code" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("a wrong code without a message says so and clears the field", async () => {
    const code = vi.fn(() => Promise.reject(new ApiError(400, "")));
    const { field, type } = setup({ code });
    await type("123456");
    await tick(0);
    expect(screen.getByRole("alert").textContent).toBe("That code didn't work.");
    expect(field.value).toBe("");
    expect(field.disabled).toBe(false);
  });

  it("the poll and a typed code both succeeding finish once", async () => {
    let releaseCode!: (v: unknown) => void;
    const code = vi.fn(() => new Promise((r) => (releaseCode = r)));
    const status = vi.fn(() => Promise.resolve(SIGNED_IN));
    const { onDone, type } = setup({ code, status });
    await type("123456");
    await tick(5000);
    expect(status).toHaveBeenCalledTimes(1);
    releaseCode(SIGNED_IN);
    await tick(0);
    await tick(10_000);
    expect(onDone).toHaveBeenCalledTimes(1);
    expect(status).toHaveBeenCalledTimes(1);
  });

  it("onDone throwing lets the step finish again", async () => {
    const { onDone, type } = setup();
    onDone.mockImplementationOnce(() => {
      throw new Error("");
    });
    await type("123456");
    await tick(0);
    expect(screen.getByRole("alert").textContent).toBe("Sign-in didn't finish. Please try again.");
    await type("123456");
    await tick(0);
    expect(onDone).toHaveBeenCalledTimes(2);
  });

  it("a resend answered 429 with resend_in 45 counts down to 0", async () => {
    const resend = vi.fn(() => Promise.reject(new ApiError(429, "Slow down.", "http_error", { resend_in: 45 })));
    setup({ resend });
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Send a new code" })));
    await tick(0);
    expect(screen.getByRole("alert").textContent).toBe("Slow down.");
    const button = () => screen.getByRole("button", { name: /Send a new code/ }) as HTMLButtonElement;
    expect(button().textContent).toBe("Send a new code in 45 s");
    expect(button().disabled).toBe(true);
    await tick(44_000);
    expect(button().textContent).toBe("Send a new code in 1 s");
    await tick(1000);
    expect(button().textContent).toBe("Send a new code");
    expect(button().disabled).toBe(false);
  });

  it("a resend of an e-mail already verified finishes through the status", async () => {
    const resend = vi.fn(() => Promise.resolve({ status: "already_verified" }));
    const status = vi.fn(() => Promise.resolve(SIGNED_IN));
    const { onDone } = setup({ resend, status });
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Send a new code" })));
    await tick(0);
    expect(status).toHaveBeenCalledWith("ch-1");
    expect(onDone).toHaveBeenCalledWith(SIGNED_IN);
  });

  it("keeps only digits on screen, also when a typed letter leaves the digits as they were", async () => {
    const { field, type } = setup();
    await type("12");
    await type("12a");
    expect(field.value).toBe("12");
    await type("1x2-3");
    expect(field.value).toBe("123");
  });

  it.each([
    ["no resend_in waits 60 s", {}, "Send a new code in 60 s"],
    ["resend_in 0 starts no countdown", { resend_in: 0 }, "Send a new code"],
    ["resend_in 30 waits 30 s", { resend_in: 30 }, "Send a new code in 30 s"],
  ])("a resend reply with %s", async (_name, reply, label) => {
    setup({ resend: vi.fn(() => Promise.resolve(reply)) });
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Send a new code" })));
    await tick(0);
    expect(screen.getByRole("status").textContent).toBe("New code sent. The old one no longer works.");
    const button = screen.getByRole("button", { name: /^Send a new code/ }) as HTMLButtonElement;
    expect(button.textContent).toBe(label);
    expect(button.disabled).toBe(label !== "Send a new code");
  });

  it("a resend restarts the countdown and says the old code is gone", async () => {
    setup({}, 0);
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Send a new code" })));
    await tick(0);
    expect(screen.getByRole("status").textContent).toBe("New code sent. The old one no longer works.");
    expect(screen.getByRole("button", { name: /Send a new code in 60 s/ })).toBeTruthy();
  });
});

describe("server settings", () => {
  it("saving the built-in address stores no custom server", async () => {
    const host = { setItem: vi.fn(), removeItem: vi.fn(), reload: vi.fn(), clearToken: vi.fn(() => Promise.resolve()) };
    configureApiHost(host);
    render(<ServerSettings open onOpen={() => {}} onClose={() => {}} />);
    const field = screen.getByLabelText("Server address") as HTMLInputElement;
    expect(field.value).toBe(DEFAULT_API_URL);
    await act(() => void fireEvent.input(field, { target: { value: `${DEFAULT_API_URL}/` } }));
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect(host.removeItem).toHaveBeenCalledWith(API_URL_KEY);
    expect(host.setItem).not.toHaveBeenCalled();
    expect(host.clearToken).not.toHaveBeenCalled();
    expect(host.reload).toHaveBeenCalledOnce();
  });

  it("an invalid address shows why and cannot be saved", async () => {
    render(<ServerSettings open onOpen={() => {}} onClose={() => {}} />);
    await act(() => void fireEvent.input(screen.getByLabelText("Server address"), { target: { value: "http://example.com" } }));
    expect(screen.getByRole("alert").textContent).toMatch(/must use https/);
    expect((screen.getByRole("button", { name: "Save" }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("re-sign-in", () => {
  it.each([
    [false, null, "", "", true],
    [false, null, "", "pw", false],
    [true, null, "", "pw", true],
    [false, "ch", "12345", "", true],
    [false, "ch", " 123456 ", "", false],
    [false, "ch", "123456", "pw", false],
  ] as const)("busy %s, challenge %s, code %j, password %j → disabled %s", (busy, challenge, code, password, disabled) => {
    expect(signInAgainDisabled(busy, challenge, code, password)).toBe(disabled);
  });

  it("a 401 from its own login never reaches the app's handler", async () => {
    const handler = vi.fn();
    setUnauthorizedHandler(handler);
    vi.stubGlobal(
      "fetch",
      vi.fn(() => Promise.resolve(new Response(JSON.stringify({ detail: "Incorrect email or password." }), { status: 401 }))),
    );
    const onSignedIn = vi.fn();
    render(<SignInAgain email="ann@velto.test" message="Your sign-in expired." onSignedIn={onSignedIn} />);
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Sign in again" })));
    await act(() => void fireEvent.input(screen.getByPlaceholderText("Password for ann@velto.test"), { target: { value: "x" } }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
      await new Promise((r) => setTimeout(r, 10));
    });
    expect(screen.getByText("Incorrect email or password.")).toBeTruthy();
    expect(handler).not.toHaveBeenCalled();
    expect(onSignedIn).not.toHaveBeenCalled();
  });
});

describe("the sign-in screen", () => {
  function backend(routes: Record<string, () => { status?: number; body: unknown }>) {
    vi.stubGlobal(
      "fetch",
      vi.fn((input: RequestInfo | URL) => {
        const path = new URL(String(input)).pathname;
        const route = routes[path];
        const reply = route ? route() : { status: 404, body: { detail: "Not found." } };
        return Promise.resolve(new Response(JSON.stringify(reply.body), { status: reply.status ?? 200 }));
      }),
    );
  }
  const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 5)));

  it("cancels a left-over browser wait on mount and on unmount; the server form waits for Ctrl+Shift+S", async () => {
    backend({ "/v1/auth/config": () => ({ body: { google: false } }), "/v1/plans": () => ({ body: [] }) });
    const view = render(<SignInScreen onSignedIn={() => {}} />);
    await settle();
    expect(shell.callsOf("google_sign_in_cancel")).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Continue with Google" })).toBeNull();
    expect(screen.queryByText("Server settings")).toBeNull();
    const key = new KeyboardEvent("keydown", { key: "S", ctrlKey: true, shiftKey: true, cancelable: true });
    await act(() => void window.dispatchEvent(key));
    expect(key.defaultPrevented).toBe(true);
    expect(screen.getByLabelText("Server address")).toBeTruthy();
    view.unmount();
    expect(shell.callsOf("google_sign_in_cancel")).toHaveLength(2);
  });

  it("a Google second factor hides e-mail and password until Start over", async () => {
    backend({
      "/v1/auth/config": () => ({ body: { google: true } }),
      "/v1/plans": () => ({ body: [{ welcome: { interview_minutes: 30, resume_credits: 1 } }] }),
      "/v1/auth/desktop/exchange": () => ({ body: { two_factor_required: true, challenge: "g2" } }),
    });
    shell.answer("google_sign_in", { code: "c", verifier: "v" });
    render(<SignInScreen onSignedIn={() => {}} />);
    await settle();
    expect(screen.getByText("Free to start: 30 interview minutes + 1 Resume credit. No card needed.")).toBeTruthy();
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    await settle();
    expect(shell.lastArgs("google_sign_in")).toMatchObject({ apiUrl: DEFAULT_API_URL });
    expect(screen.queryByLabelText("Email")).toBeNull();
    expect(screen.queryByLabelText("Password")).toBeNull();
    expect(screen.queryByRole("button", { name: "Continue with Google" })).toBeNull();
    expect(screen.getByLabelText("Code from your authenticator app")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Verify and sign in" }) as HTMLButtonElement).disabled).toBe(true);
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Start over" })));
    expect(screen.getByLabelText("Email")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Continue with Google" })).toBeTruthy();
  });

  it("the password second step: sent with Enter, the code field takes the focus; enabled from 6 characters", async () => {
    backend({
      "/v1/auth/config": () => ({ body: { google: false } }),
      "/v1/plans": () => ({ body: [] }),
      "/v1/auth/login": () => ({ body: { two_factor_required: true, challenge: "tf" } }),
      "/v1/auth/login/2fa": () => ({ body: SIGNED_IN }),
    });
    const onSignedIn = vi.fn();
    render(<SignInScreen onSignedIn={onSignedIn} />);
    await settle();
    const password = screen.getByLabelText("Password") as HTMLInputElement;
    await act(() => void fireEvent.input(screen.getByLabelText("Email"), { target: { value: "ann@velto.test" } }));
    await act(() => void fireEvent.input(password, { target: { value: "pw" } }));
    // Enter in the password field: the form is sent while the field keeps the focus.
    password.focus();
    await act(() => void fireEvent.submit(password.closest("form")!));
    await settle();
    const code = screen.getByLabelText("Code from your authenticator app") as HTMLInputElement;
    expect(document.activeElement).toBe(code);
    const verify = () => screen.getByRole("button", { name: "Verify and sign in" }) as HTMLButtonElement;
    await act(() => void fireEvent.input(code, { target: { value: " 12345 " } }));
    expect(verify().disabled).toBe(true);
    await act(() => void fireEvent.input(code, { target: { value: "123456" } }));
    expect(verify().disabled).toBe(false);
    await act(() => void fireEvent.click(verify()));
    await settle();
    expect(onSignedIn).toHaveBeenCalledWith(USER);
  });

  it("Show password and Hide password switch the field between hidden and plain text", async () => {
    backend({ "/v1/auth/config": () => ({ body: { google: false } }), "/v1/plans": () => ({ body: [] }) });
    render(<SignInScreen onSignedIn={() => {}} />);
    await settle();
    const password = screen.getByLabelText("Password") as HTMLInputElement;
    expect(password.type).toBe("password");
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Show password" })));
    expect(password.type).toBe("text");
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Hide password" })));
    expect(password.type).toBe("password");
    expect(screen.getByRole("button", { name: "Show password" })).toBeTruthy();
  });

  it("the browser wait: waiting with Cancel, then signing in without it; Cancel ends the wait quietly", async () => {
    let exchange!: (body: unknown) => void;
    vi.stubGlobal(
      "fetch",
      vi.fn((input: RequestInfo | URL) => {
        const path = new URL(String(input)).pathname;
        const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
        if (path === "/v1/auth/config") return Promise.resolve(json({ google: true }));
        if (path === "/v1/plans") return Promise.resolve(json([]));
        if (path === "/v1/auth/desktop/exchange") return new Promise<Response>((r) => (exchange = (b) => r(json(b))));
        return Promise.resolve(new Response("{}", { status: 404 }));
      }),
    );
    shell.hold("google_sign_in");
    const onSignedIn = vi.fn();
    render(<SignInScreen onSignedIn={onSignedIn} />);
    await settle();
    const signIn = () => screen.getByRole("button", { name: "Sign in" }) as HTMLButtonElement;
    const status = () => screen.getByText("Finish signing in with Google in the browser tab that opened.").closest("[role=status]");

    // First wait: Cancel asks the shell to end it; the wait ends as cancelled, with no message.
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    expect(status()!.textContent).toContain("Waiting for your browser…");
    expect(screen.queryByRole("button", { name: "Continue with Google" })).toBeNull();
    expect(signIn().disabled).toBe(true);
    const cancelsBefore = shell.callsOf("google_sign_in_cancel").length;
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Cancel" })));
    expect(shell.callsOf("google_sign_in_cancel")).toHaveLength(cancelsBefore + 1);
    await act(() => shell.heldOf("google_sign_in")[0]!.reject("cancelled"));
    await settle();
    expect(screen.getByRole("button", { name: "Continue with Google" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(signIn().disabled).toBe(false);

    // Second wait: the browser answers; while the code is exchanged there is no Cancel.
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Continue with Google" })));
    await act(() => shell.heldOf("google_sign_in")[1]!.resolve({ code: "c", verifier: "v" }));
    await settle();
    expect(status()!.textContent).toContain("Signing in…");
    expect(screen.queryByRole("button", { name: "Cancel" })).toBeNull();
    expect(signIn().disabled).toBe(true);
    exchange(SIGNED_IN);
    await settle();
    expect(onSignedIn).toHaveBeenCalledWith(USER);
  });

  it("verify_email switches to the code step, and Start over comes back", async () => {
    backend({
      "/v1/auth/config": () => ({ body: { google: false } }),
      "/v1/plans": () => ({ body: [] }),
      "/v1/auth/login": () => ({
        status: 403,
        body: { detail: { code: "verify_email", message: "Confirm your email.", email: "new@velto.test", challenge: "ch", resend_in: 30 } },
      }),
    });
    render(<SignInScreen onSignedIn={() => {}} />);
    await settle();
    await act(() => void fireEvent.input(screen.getByLabelText("Email"), { target: { value: "new@velto.test" } }));
    await act(() => void fireEvent.input(screen.getByLabelText("Password"), { target: { value: "pw" } }));
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Sign in" })));
    await settle();
    expect(screen.getByText("new@velto.test", { selector: "strong" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Send a new code in 30 s" })).toBeTruthy();
    await act(() => void fireEvent.click(screen.getByRole("button", { name: "Start over" })));
    expect((screen.getByLabelText("Email") as HTMLInputElement).value).toBe("new@velto.test");
  });
});

describe("account banners", () => {
  function deferred<T>() {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
    return { promise, resolve, reject };
  }
  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

  it("verify e-mail: Sending… while the request runs, then New email sent.; the recheck waits meanwhile", async () => {
    const send = deferred<unknown>();
    render(<VerifyEmailNotice email="new@velto.test" onResend={() => send.promise} onRecheck={() => Promise.resolve(true)} />);
    expect(screen.getByText("new@velto.test", { selector: "strong" })).toBeTruthy();
    await act(() => void fireEvent.click(button("Send a new code")));
    expect(button("Sending…").disabled).toBe(true);
    expect(button("I've verified").disabled).toBe(true);
    await act(async () => send.resolve(undefined));
    expect(screen.getByText("New email sent.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Send a new code|Sending…/ })).toBeNull();
    expect(button("I've verified").disabled).toBe(false);
  });

  it.each([
    ["the error's message", new Error("Too many emails today."), "Too many emails today."],
    ["a default without one", new Error(""), "Couldn't send the email."],
  ])("verify e-mail: a failed send shows %s and is idle again", async (_name, error, line) => {
    render(<VerifyEmailNotice email="new@velto.test" onResend={() => Promise.reject(error)} onRecheck={() => Promise.resolve(true)} />);
    await act(() => void fireEvent.click(button("Send a new code")));
    await act(async () => {});
    expect(screen.getByText(line)).toBeTruthy();
    expect(button("Send a new code").disabled).toBe(false);
  });

  it("verify e-mail: I've verified says Not verified yet… when it is not, and nothing when the check fails", async () => {
    const checks = [deferred<boolean>(), deferred<boolean>()];
    let n = 0;
    render(<VerifyEmailNotice email="new@velto.test" onResend={() => Promise.resolve()} onRecheck={() => checks[n++]!.promise} />);
    await act(() => void fireEvent.click(button("I've verified")));
    expect(button("Checking…").disabled).toBe(true);
    await act(async () => checks[0]!.resolve(false));
    const notYet = "Not verified yet. Open the link in the email, or enter its code.";
    expect(screen.getByText(notYet)).toBeTruthy();
    await act(() => void fireEvent.click(button("I've verified")));
    expect(screen.queryByText(notYet)).toBeNull();
    await act(async () => checks[1]!.reject(new Error("offline")));
    expect(button("I've verified").disabled).toBe(false);
    expect(screen.queryByText(/Not verified yet|offline/)).toBeNull();
  });

  it("approval: Check again shows Checking…, then Still waiting… while approval is pending; a failure is ignored", async () => {
    const answers = [deferred<boolean>(), deferred<boolean>()];
    let n = 0;
    render(<ApprovalNotice onRecheck={() => answers[n++]!.promise} />);
    expect(screen.getByText(/^Your account is waiting for approval\./)).toBeTruthy();
    await act(() => void fireEvent.click(button("Check again")));
    expect(button("Checking…").disabled).toBe(true);
    await act(async () => answers[0]!.resolve(true));
    const waiting = "Still waiting. We'll email you as soon as it's ready.";
    expect(screen.getByText(waiting)).toBeTruthy();
    await act(() => void fireEvent.click(button("Check again")));
    await act(async () => answers[1]!.reject(new Error("offline")));
    expect(button("Check again").disabled).toBe(false);
    expect(screen.queryByText(waiting)).toBeNull();
    expect(screen.queryByText("offline")).toBeNull();
  });
});

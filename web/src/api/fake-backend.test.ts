// @vitest-environment node
// The stand-in backend's own behaviour that tests and `make run` rely on: the sign-in flows with their
// error forms as the client reads them, the browser sign-in with its PKCE check, CORS and the control API,
// and what a live session leaves in the session list.
import { createHash, randomBytes } from "node:crypto";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket } from "ws";
import { liveState } from "../../../test/fake-backend/live.mjs";
import { useStandInServer } from "../../test/stand-in-server";
import { ApiError, setAuthToken, setUnauthorizedHandler } from "./client";

const t = useStandInServer();
beforeEach(() => {
  setAuthToken(null);
  setUnauthorizedHandler(null);
});

async function failure(p: Promise<unknown>): Promise<ApiError> {
  try {
    await p;
  } catch (err) {
    expect(err).toBeInstanceOf(ApiError);
    return err as ApiError;
  }
  throw new Error("the call succeeded");
}

const emailCall = (path: string, body: unknown) => t.api.call(`/v1/auth/verify-email/${path}`, { method: "POST", body: JSON.stringify(body) });

describe("sign-in flows", () => {
  it("password sign-in gives a token that the API accepts", async () => {
    const r = await t.api.login("demo@velto.test", "velto-demo");
    if (!r.access_token) throw new Error("no token");
    setAuthToken(r.access_token);
    expect(await t.api.me()).toMatchObject({ email: "demo@velto.test", email_verified: true });
  });

  it("a wrong password is a 401 with the server's text", async () => {
    const err = await failure(t.api.login("demo@velto.test", "nope"));
    expect(err).toMatchObject({ status: 401, message: "Incorrect email or password." });
  });

  it("second step", async () => {
    const first = await t.api.login("twofactor@velto.test", "velto-demo");
    expect(first).toMatchObject({ two_factor_required: true, challenge: expect.any(String) });
    const challenge = (first as { challenge: string }).challenge;
    expect(await failure(t.api.loginSecondStep("000000", challenge))).toMatchObject({ status: 400, message: "That code isn't right." });
    expect(await t.api.loginSecondStep("123456", challenge)).toMatchObject({ access_token: expect.any(String) });
  });

  it("unverified e-mail: verify_email detail object, 429 resend_in, then the code signs in", async () => {
    const err = await failure(t.api.login("unverified@velto.test", "velto-demo"));
    expect(err).toMatchObject({ status: 403, code: "verify_email" });
    expect(err.details).toMatchObject({ email: "unverified@velto.test", challenge: expect.any(String), resend_in: 30 });
    const challenge = err.details.challenge as string;

    expect(await emailCall("status", { challenge })).toEqual({ status: "pending" });
    expect(await emailCall("resend", { challenge })).toEqual({ status: "sent", resend_in: 30 });
    const tooSoon = await failure(emailCall("resend", { challenge }));
    expect(tooSoon.status).toBe(429);
    expect(tooSoon.details.resend_in).toBeGreaterThan(0);
    expect(await emailCall("code", { code: "123456", challenge })).toMatchObject({ access_token: expect.any(String) });
  });

  it("suspended account: account_suspended reaches the unauthorized handler", async () => {
    const handler = vi.fn();
    setUnauthorizedHandler(handler);
    const err = await failure(t.api.login("suspended@velto.test", "velto-demo"));
    expect(err).toMatchObject({ status: 403, code: "account_suspended", message: "This account is suspended. Contact support." });
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("a missing field is a 422 list the client reads as a validation error", async () => {
    const err = await failure(t.api.call("/v1/auth/login", { method: "POST", body: "{}" }));
    expect(err).toMatchObject({ status: 422, code: "validation_error", message: "Field required; Field required" });
    expect(err.details).toEqual({ fields: ["email", "password"] });
  });

  it("a request without a valid token is a 401", async () => {
    setAuthToken("not-a-token");
    expect(await failure(t.api.listSessions())).toMatchObject({ status: 401 });
  });
});

describe("browser sign-in", () => {
  const verifier = randomBytes(32).toString("base64url");
  const challenge = createHash("sha256").update(verifier).digest("base64url");

  async function start(query: Record<string, string>) {
    const res = await fetch(`${t.backend.url}/v1/auth/google/start?${new URLSearchParams(query)}`, { redirect: "manual" });
    return { status: res.status, location: res.headers.get("location") };
  }

  it("redirects to the loopback receiver with the state and a code that only the verifier redeems", async () => {
    const r = await start({ desktop_port: "45678", desktop_challenge: challenge, desktop_state: "state-1" });
    expect(r.status).toBe(302);
    const to = new URL(r.location!);
    expect(`${to.origin}${to.pathname}`).toBe("http://127.0.0.1:45678/callback");
    expect(to.searchParams.get("state")).toBe("state-1");
    const code = to.searchParams.get("code")!;

    const wrong = await failure(t.api.desktopExchange(code, randomBytes(32).toString("base64url")));
    expect(wrong).toMatchObject({ status: 400, message: "This sign-in couldn't be verified. Try again." });
    // One use, whatever the outcome: the right verifier no longer helps.
    expect(await failure(t.api.desktopExchange(code, verifier))).toMatchObject({ status: 400 });

    const again = new URL((await start({ desktop_port: "45678", desktop_challenge: challenge, desktop_state: "s" })).location!);
    const ok = await t.api.desktopExchange(again.searchParams.get("code")!, verifier);
    expect(ok).toMatchObject({ access_token: expect.any(String), user: { email: "demo@velto.test" } });
  });

  it.each([
    [{ desktop_challenge: challenge, desktop_state: "s" }],
    [{ desktop_port: "0", desktop_challenge: challenge, desktop_state: "s" }],
    [{ desktop_port: "4000", desktop_challenge: "short", desktop_state: "s" }],
    [{ desktop_port: "4000", desktop_challenge: challenge }],
  ])("refuses an incomplete start %j", async (query) => {
    expect(await start(query)).toMatchObject({ status: 400, location: null });
  });
});

describe("CORS and control", () => {
  it("answers a preflight and exposes the request id and speed headers", async () => {
    const origin = "http://127.0.0.1:1";
    const pre = await fetch(`${t.backend.url}/v1/auth/me`, {
      method: "OPTIONS",
      headers: { Origin: origin, "Access-Control-Request-Method": "GET", "Access-Control-Request-Headers": "authorization" },
    });
    expect(pre.status).toBe(204);
    expect(pre.headers.get("access-control-allow-origin")).toBe(origin);
    expect(pre.headers.get("access-control-allow-headers")).toBe("authorization");
    const res = await fetch(`${t.backend.url}/health`, { headers: { Origin: origin } });
    expect(res.headers.get("access-control-expose-headers")).toBe("X-Request-ID, X-Velto-Speed");
    expect(res.headers.get("x-request-id")).toMatch(/^[0-9a-f]{16}$/);
  });

  it("the control API scripts faults and reads the recorded requests", async () => {
    const control = (method: string, path: string, body?: unknown) =>
      fetch(`${t.backend.url}/__control/${path}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    await control("POST", "faults", { path: "/health", status: 503, body: { detail: "Down for a moment." }, times: 2 });
    expect((await fetch(`${t.backend.url}/health`)).status).toBe(503);
    expect((await fetch(`${t.backend.url}/health`)).status).toBe(503);
    expect((await fetch(`${t.backend.url}/health`)).status).toBe(200);
    const recorded = await (await control("GET", "requests")).json();
    expect(recorded.map((r: { path: string }) => r.path)).toEqual(["/health", "/health", "/health"]);
    const { token } = await (await control("POST", "token", { email: "demo@velto.test" })).json();
    setAuthToken(token);
    expect(await t.api.me()).toMatchObject({ email: "demo@velto.test" });
    await control("POST", "reset");
    expect(t.backend.requests()).toEqual([]);
    expect(await failure(t.api.me())).toMatchObject({ status: 401 });
  });

  it("a delayed fault answers after the delay", async () => {
    t.backend.fault({ path: "/health", delayMs: 150, status: 200, body: { status: "slow" } });
    const t0 = Date.now();
    expect(await t.api.call("/health")).toEqual({ status: "slow" });
    expect(Date.now() - t0).toBeGreaterThanOrEqual(140);
  });
});

describe("a live session in the session list", () => {
  const until = async (check: () => boolean, what: string, ms = 8000) => {
    const end = Date.now() + ms;
    while (!check()) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 10));
    }
  };

  it("once ended, lists the questions its socket detected and how long it ran", async () => {
    setAuthToken(t.backend.signIn());
    liveState(t.backend.state).timeScale = 0.02;
    const created = await t.api.call<{ id: string }>("/v1/sessions", {
      method: "POST",
      body: JSON.stringify({ title: "Demo", type: "interview", language: "en", length: "auto", style: "natural", auto_answer: true, document_ids: [] }),
    });
    const { ticket } = await t.api.liveTicket(created.id);
    const ws = new WebSocket(`${t.backend.url.replace(/^http/, "ws")}/v1/sessions/${created.id}/live?ticket=${encodeURIComponent(ticket)}`);
    const got: string[] = [];
    ws.on("message", (raw) => got.push(JSON.parse(raw.toString()).type));
    await new Promise((r) => ws.once("open", r));
    const opened = Date.now();
    ws.send(JSON.stringify({ type: "session.start", data: { settings: {} } }));
    await until(() => got.filter((type) => type === "answer.completed").length === 2, "the demo's two answers");
    // Long enough to count a whole second.
    await new Promise((r) => setTimeout(r, Math.max(0, 1600 - (Date.now() - opened))));
    ws.send(JSON.stringify({ type: "session.end", data: {} }));
    await until(() => got.includes("session.ended"), "the end");
    ws.close();

    const [listed] = (await t.api.listSessions()).filter((s) => s.id === created.id);
    expect(listed).toMatchObject({ status: "ended", question_count: 2 });
    expect(listed!.duration_seconds).toBeGreaterThanOrEqual(1);
    expect(listed!.duration_seconds).toBeLessThan(30);
    expect(listed!.started_at).not.toBeNull();
  });
});

// @vitest-environment node
// The request core against a real local HTTP server (the stand-in backend, started in-process).
import { createServer, type Server } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startFakeBackend, type FakeBackend } from "../../../test/fake-backend/server.mjs";
import {
  ApiError,
  DEFAULT_API_URL,
  base64ToBlob,
  clientContext,
  formatTimeUntil,
  queryString,
  selectApiBaseUrl,
  sendRequest,
  setAuthToken,
  setUnauthorizedHandler,
  timeoutFor,
  tokenExpiresAt,
  tzOffsetQuery,
  validateApiUrl,
  withoutUnauthorized,
} from "./client";

let backend: FakeBackend;
beforeAll(async () => {
  backend = await startFakeBackend({ port: 0 });
});
afterAll(async () => {
  await backend.stop();
});
afterEach(() => {
  backend.clearFaults();
  setAuthToken(null);
  setUnauthorizedHandler(null);
  vi.unstubAllGlobals();
});

const ctx = () => clientContext(backend.url);
const call = (path: string, options = {}) => sendRequest(ctx(), path, options);

async function failure(p: Promise<unknown>): Promise<unknown> {
  try {
    await p;
  } catch (err) {
    return err;
  }
  throw new Error("the call succeeded");
}

describe("error bodies", () => {
  const twelve = Array.from({ length: 12 }, (_, i) => ({ loc: ["body", "items", i], msg: `bad ${i}` }));
  const suspended = { code: "account_suspended", message: "This account is suspended." };
  it.each([
    ["error object", 400, { error: { message: " Card declined ", code: "card_declined" } }, " Card declined ", "card_declined", {}],
    ["error object, code not a string", 400, { error: { message: "No", code: 7 } }, "No", "http_error", {}],
    ["blank error message falls through", 400, { error: { message: "  " }, detail: "Detail wins" }, "Detail wins", "http_error", {}],
    ["detail string", 409, { detail: "Already ended." }, "Already ended.", "http_error", {}],
    ["detail object", 403, { detail: suspended }, "This account is suspended.", "account_suspended", suspended],
    [
      "validation list of 12",
      422,
      { detail: twelve },
      twelve.slice(0, 10).map((e) => e.msg).join("; "),
      "validation_error",
      { fields: twelve.map((_, i) => `items.${i}`) },
    ],
    ["validation list without msg", 422, { detail: [{ loc: ["body", "x"] }, { msg: "  " }] }, "Request failed (422).", "http_error", {}],
    ["long msg is cut to 1000", 422, { detail: [{ msg: "x".repeat(1500) }] }, "x".repeat(1000), "validation_error", { fields: [] }],
    ["HTML from a proxy", 502, "<html><body>Bad gateway</body></html>", "Velto had a problem. Try again shortly.", "http_error", {}],
    ["array body", 500, [{ detail: "no" }], "Velto had a problem. Try again shortly.", "http_error", {}],
    ["401", 401, "", "Please sign in again.", "http_error", {}],
    ["403", 403, {}, "You don't have access to this.", "http_error", {}],
    ["404", 404, { detail: "" }, "Not found.", "http_error", {}],
    ["413", 413, null, "That file is too large.", "http_error", {}],
    ["429", 429, {}, "Too many requests. Please try again later.", "http_error", {}],
    ["400", 400, {}, "Request failed (400).", "http_error", {}],
  ])("%s", async (_name, status, body, message, code, details) => {
    backend.fault({ path: "/t/error", status, body: body ?? undefined });
    const err = await failure(call("/t/error"));
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ name: "ApiError", status, message, code, details });
  });

  it.each([
    ["abcdefg", null],
    ["abcd/efgh", null],
    ["abcdefgh", "abcdefgh"],
    ["a.b_c-d9", "a.b_c-d9"],
    ["x".repeat(64), "x".repeat(64)],
    ["x".repeat(65), null],
  ])("request id %s", async (id, expected) => {
    backend.fault({ path: "/t/error", status: 500, body: {}, headers: { "X-Request-ID": id } });
    const err = (await failure(call("/t/error"))) as ApiError;
    expect(err.requestId).toBe(expected);
  });

  it("isNotImplemented for 404, 405 and 501 only", () => {
    expect([400, 404, 405, 500, 501].map((s) => new ApiError(s, "x").isNotImplemented)).toEqual([
      false,
      true,
      true,
      false,
      true,
    ]);
  });
});

describe("transport", () => {
  let closedPort: number;
  beforeAll(async () => {
    // A port that was just free: nothing listens there.
    const s: Server = createServer();
    await new Promise<void>((r) => s.listen(0, "127.0.0.1", () => r()));
    closedPort = (s.address() as { port: number }).port;
    await new Promise<void>((r) => s.close(() => r()));
  });

  it.each([
    ["GET", "That took too long. Check your connection and try again."],
    ["POST", "The response took too long. Check whether the action completed before trying again."],
  ])("a stalled body times out (%s)", async (method, message) => {
    backend.fault({ path: "/t/stall", stallBody: true, headers: { "X-Request-ID": "stalled-1" } });
    const err = await failure(call("/t/stall", { method, timeoutMs: 150, body: method === "POST" ? "{}" : undefined }));
    expect(err).toMatchObject({ name: "ApiError", status: 0, code: "timeout", message, requestId: "stalled-1" });
  });

  it("a slow error body is a time-out, not a parsed error", async () => {
    backend.fault({ path: "/t/stall", status: 500, stallBody: true });
    expect(await failure(call("/t/stall", { timeoutMs: 150 }))).toMatchObject({ status: 0, code: "timeout" });
  });

  it.each([
    [true, "GET", "Velto didn't answer. Try again in a moment."],
    [false, "GET", "You're offline. Check your connection and try again."],
    [true, "DELETE", "Velto didn't return a complete response. Check whether the action completed before trying again."],
    [false, "PUT", "Velto didn't return a complete response. Check whether the action completed before trying again."],
  ])("closed port, online %s, %s", async (onLine, method, message) => {
    vi.stubGlobal("navigator", { onLine });
    const c = clientContext(`http://127.0.0.1:${closedPort}`);
    const err = await failure(sendRequest(c, "/v1/auth/me", { method }));
    expect(err).toMatchObject({ name: "ApiError", status: 0, code: "offline", message, requestId: null });
  });

  it.each([
    ["empty", "", "GET", "Velto returned an unreadable response. Refresh the page or contact support if it continues."],
    ["malformed", "{nope", "POST", "Velto returned an unreadable response. Check whether the action completed before trying again."],
  ])("a 200 with an %s body is invalid_response", async (_n, body, method, message) => {
    backend.fault({ path: "/t/ok", status: 200, body, headers: { "Content-Type": "application/json" } });
    const err = await failure(call("/t/ok", { method }));
    expect(err).toMatchObject({ status: 200, code: "invalid_response", message });
  });

  it("204 gives undefined; JSON is parsed", async () => {
    backend.fault({ path: "/t/none", status: 204 });
    expect(await call("/t/none", { method: "DELETE" })).toBeUndefined();
    expect(await call("/health")).toEqual({ status: "ok" });
  });

  it.each(["before", "during", "just after the time-out fired"])("a caller abort %s the call is an AbortError", async (when) => {
    const controller = new AbortController();
    if (when === "before") controller.abort();
    const real = globalThis.setTimeout;
    // The caller aborts in the same turn as the client's timer, before the failure is classified.
    const spy = vi.spyOn(globalThis, "setTimeout").mockImplementation(((fn: () => void, ms?: number) =>
      real(() => {
        fn();
        if (ms === 60 && when !== "before") controller.abort();
      }, ms)) as typeof setTimeout);
    backend.fault({ path: "/t/stall", stallBody: true });
    const p = call("/t/stall", { signal: controller.signal, timeoutMs: when === "during" ? 5000 : 60 });
    if (when === "during") real(() => controller.abort(), 50);
    const err = await failure(p);
    spy.mockRestore();
    expect(err).not.toBeInstanceOf(ApiError);
    expect(err).toMatchObject({ name: "AbortError", message: "The request was cancelled." });
  });

  it("detaches from the caller's signal and clears its timer on every path", async () => {
    const controller = new AbortController();
    const add = vi.spyOn(controller.signal, "addEventListener");
    const remove = vi.spyOn(controller.signal, "removeEventListener");
    const set = vi.spyOn(globalThis, "setTimeout");
    const clear = vi.spyOn(globalThis, "clearTimeout");
    backend.fault({ path: "/t/error", status: 500, body: {} });
    backend.fault({ path: "/t/stall", stallBody: true });
    await failure(call("/t/error", { signal: controller.signal, timeoutMs: 4321 }));
    await call("/health", { signal: controller.signal, timeoutMs: 4321 });
    await failure(call("/t/stall", { signal: controller.signal, timeoutMs: 4321 }));
    expect(add).toHaveBeenCalledTimes(3);
    expect(remove).toHaveBeenCalledTimes(3);
    expect(remove.mock.calls.map((c) => c[1])).toEqual(add.mock.calls.map((c) => c[1]));
    const timers = set.mock.results.filter((_, i) => set.mock.calls[i][1] === 4321).map((r) => r.value);
    expect(timers).toHaveLength(3);
    const cleared = clear.mock.calls.map((c) => c[0]);
    expect(timers.every((t) => cleared.includes(t))).toBe(true);
    set.mockRestore();
    clear.mockRestore();
  });

  it("sends the bearer token, JSON type only for non-form bodies, and no credentials", async () => {
    setAuthToken("tok-1");
    backend.fault({ path: "/t/echo", status: 200, body: {}, times: null });
    backend.clearRequests();
    await call("/t/echo", { method: "POST", body: "{}" });
    const form = new FormData();
    form.append("a", "b");
    await call("/t/echo", { method: "POST", body: form });
    await call("/t/echo", { method: "POST" });
    await call("/t/echo", { method: "POST", body: "x", headers: { "Content-Type": "text/plain" } });
    const [json, multipart, bare, text] = backend.requests();
    expect(json.headers.authorization).toBe("Bearer tok-1");
    expect(json.contentType).toBe("application/json");
    expect(multipart.contentType).toMatch(/^multipart\/form-data; boundary=/);
    expect(bare.contentType).toBeNull();
    expect(text.contentType).toBe("text/plain");
    expect(json.headers.cookie).toBeUndefined();
  });
});

describe("timeoutFor", () => {
  it.each([
    ["/v1/documents/text", undefined, 150_000],
    ["/v1/documents/abc/text", undefined, 150_000],
    ["/v1/sessions/x/export.md?tz_offset=60", undefined, 150_000],
    ["/v1/sessions/x/export.csv", undefined, 150_000],
    ["/v1/textual", undefined, 30_000],
    ["/v1/documents/abc", undefined, 30_000],
    ["/v1/sessions/x/follow-up?refresh=true", undefined, 150_000],
    ["/v1/sessions/x/reviews", undefined, 30_000],
    ["/v1/sessions/x/review", undefined, 150_000],
    ["/v1/sessions", new FormData(), 150_000],
    ["/v1/sessions", "{}", 30_000],
  ])("%s", (path, body, expected) => {
    expect(timeoutFor(path, { body })).toBe(expected);
  });

  it("a caller's time-out wins", () => {
    expect(timeoutFor("/v1/documents/text", { timeoutMs: 15_000 })).toBe(15_000);
  });
});

describe("unauthorized rule", () => {
  const handler = vi.fn();
  beforeEach(() => {
    handler.mockReset();
    setUnauthorizedHandler(handler);
  });

  it.each([
    ["token replaced in flight", "A", "B", 401, {}, 0],
    ["same token still held", "A", "A", 401, {}, 1],
    ["no token on either side", null, null, 401, {}, 1],
    ["token dropped in flight", "A", null, 401, {}, 0],
    ["account suspended", "A", "A", 403, { detail: { code: "account_suspended", message: "Suspended." } }, 1],
    ["other 403", "A", "A", 403, { detail: "No." }, 0],
  ])("%s", async (_n, sent, heldAfter, status, body, calls) => {
    setAuthToken(sent);
    backend.fault({ path: "/t/auth", status, body, delayMs: 50 });
    const p = failure(call("/t/auth"));
    await new Promise((r) => setTimeout(r, 10));
    setAuthToken(heldAfter);
    expect(await p).toMatchObject({ status });
    expect(handler).toHaveBeenCalledTimes(calls);
  });

  it("nested withoutUnauthorized suppresses reports, also when the inner function throws", async () => {
    backend.fault({ path: "/t/auth", status: 401, body: {}, times: null });
    await withoutUnauthorized(async () => {
      await expect(
        withoutUnauthorized(async () => {
          await failure(call("/t/auth"));
          throw new Error("inner");
        }),
      ).rejects.toThrow("inner");
      await failure(call("/t/auth"));
    });
    expect(handler).not.toHaveBeenCalled();
    // The counter is back to 0: the next 401 is reported.
    await failure(call("/t/auth"));
    expect(handler).toHaveBeenCalledTimes(1);
  });
});

describe("helpers", () => {
  const b64url = (o: unknown) => Buffer.from(JSON.stringify(o)).toString("base64url");

  it("tokenExpiresAt reads base64url payloads that need - _ and padding", () => {
    // This payload's base64url form contains "-" or "_" and is not a multiple of 4 long.
    const payload = { exp: 1893456000, n: "??>>~~" };
    const part = b64url(payload);
    expect(part).toMatch(/[-_]/);
    expect(part.length % 4).not.toBe(0);
    setAuthToken(`h.${part}.s`);
    expect(tokenExpiresAt()).toBe(1893456000 * 1000);
    for (const bad of ["garbage", "a.%%%.b", `h.${b64url({ exp: "soon" })}.s`, "h..s"]) {
      setAuthToken(bad);
      expect(tokenExpiresAt()).toBeNull();
    }
    setAuthToken(null);
    expect(tokenExpiresAt()).toBeNull();
  });

  it.each([
    [30_000, "1 minute"],
    [0, "1 minute"],
    [45 * 60_000, "45 minutes"],
    [90 * 60_000, "about 2 hours"],
    [60 * 60_000, "about 1 hour"],
    [47 * 3600_000, "about 47 hours"],
    [3 * 24 * 3600_000, "about 3 days"],
  ])("formatTimeUntil(%d)", (ms, text) => {
    expect(formatTimeUntil(ms)).toBe(text);
  });

  it("queryString leaves out null, absent and empty values", () => {
    expect(queryString({ a: 1, b: null, c: undefined, d: "", e: "x y&z", f: false })).toBe("?a=1&e=x+y%26z&f=false");
    expect(queryString({ a: null })).toBe("");
  });

  it("tzOffsetQuery is minutes east of UTC", () => {
    const tz = process.env.TZ;
    try {
      process.env.TZ = "Asia/Kolkata";
      expect(tzOffsetQuery()).toBe("?tz_offset=330");
      process.env.TZ = "America/New_York";
      expect(tzOffsetQuery()).toMatch(/^\?tz_offset=-(300|240)$/);
      process.env.TZ = "UTC";
      expect(tzOffsetQuery()).toBe("?tz_offset=0");
    } finally {
      if (tz === undefined) delete process.env.TZ;
      else process.env.TZ = tz;
    }
  });

  it("base64ToBlob decodes standard Base64", async () => {
    const blob = base64ToBlob("iVBORw0KGgo=");
    expect(blob.type).toBe("image/png");
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect(base64ToBlob("AA==", "application/octet-stream").type).toBe("application/octet-stream");
  });
});

describe("server address", () => {
  it.each([
    ["", "Enter a server URL."],
    ["   ", "Enter a server URL."],
    ["not a url", "That isn't a valid URL."],
    ["ftp://example.com", "Use an https:// URL."],
    ["https://user:pw@example.com", "Don't put credentials in the URL."],
    ["http://192.168.1.10:8000", "Remote servers must use https:// — your password would be sent unencrypted."],
    ["http://example.com", "Remote servers must use https:// — your password would be sent unencrypted."],
    ["http://[::1]:8000", "Remote servers must use https:// — your password would be sent unencrypted."],
    ["https://api.example.com/v?x=1", "That isn't a valid URL."],
    ["https://api.example.com/#top", "That isn't a valid URL."],
    ["https://api.example.com/?", "That isn't a valid URL."],
  ])("%j is refused", (text, reason) => {
    expect(validateApiUrl(text)).toEqual({ ok: false, reason });
  });

  it.each([
    ["http://localhost:8000/", "http://localhost:8000"],
    ["  https://api.example.com/base//  ", "https://api.example.com/base"],
    ["http://127.0.0.1:9000", "http://127.0.0.1:9000"],
    ["HTTPS://API.Example.com", "https://api.example.com"],
  ])("%j is normalised", (text, url) => {
    expect(validateApiUrl(text)).toEqual({ ok: true, url });
  });

  it.each([
    [null, DEFAULT_API_URL],
    ["http://10.0.0.2:8000", DEFAULT_API_URL],
    ["https://api.velto.io/", DEFAULT_API_URL],
    ["http://localhost:8000/", "http://localhost:8000"],
    ["https://api.example.com", "https://api.example.com"],
  ])("stored %j selects %s", (stored, url) => {
    expect(selectApiBaseUrl(stored)).toBe(url);
  });
});

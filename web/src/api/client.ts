// The one REST client of the web UI: request building, time-outs, the error model and the unauthorized
// report. Endpoint methods live in endpoints.ts.
import { API_URL_KEY, apiHost } from "./config";

export class ApiError extends Error {
  override name = "ApiError";
  status: number;
  code: string;
  details: Record<string, unknown>;
  requestId: string | null;

  constructor(
    status: number,
    message: string,
    code = "http_error",
    details: Record<string, unknown> = {},
    requestId: string | null = null,
  ) {
    super(message);
    this.status = status;
    this.code = code;
    this.details = details;
    this.requestId = requestId;
  }

  get isNotImplemented(): boolean {
    return this.status === 404 || this.status === 405 || this.status === 501;
  }
}

export function trimTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, "");
}

export const DEFAULT_API_URL = trimTrailingSlashes(__VELTO_API_BASE__);
export const WEB_APP_URL = trimTrailingSlashes(__VELTO_WEB_BASE__);

// Former API servers; a stored custom address naming one of them is ignored.
const RETIRED_API_HOSTS = new Set(["https://api.velto.io", "https://velto-api.fly.dev"]);

// ---- Server address ----

export type UrlCheck = { ok: true; url: string } | { ok: false; reason: string };

// IPv6 loopback is left out on purpose: the page's connect-src cannot name an IPv6 literal.
const LOCAL_HOSTS = new Set(["localhost", "127.0.0.1"]);

export function validateServerUrl(text: string, allowInsecureRemote = false): UrlCheck {
  const trimmed = text.trim();
  if (!trimmed) return { ok: false, reason: "Enter a server URL." };
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return { ok: false, reason: "That isn't a valid URL." };
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return { ok: false, reason: "Use an https:// URL." };
  if (url.username || url.password) return { ok: false, reason: "Don't put credentials in the URL." };
  if (url.protocol === "http:" && !allowInsecureRemote && !LOCAL_HOSTS.has(url.hostname)) {
    return { ok: false, reason: "Remote servers must use https:// — your password would be sent unencrypted." };
  }
  // Paths are appended to the base, so a query or fragment would end up in the middle of every URL.
  if (url.search || url.hash || /[?#]/.test(trimmed)) return { ok: false, reason: "That isn't a valid URL." };
  return { ok: true, url: trimTrailingSlashes(url.href) };
}

export function validateApiUrl(text: string): UrlCheck {
  return validateServerUrl(text, false);
}

// The base URL a stored setting selects: the custom one when it validates and is not retired.
export function selectApiBaseUrl(stored: string | null | undefined): string {
  if (typeof stored !== "string" || !stored) return DEFAULT_API_URL;
  const check = validateApiUrl(stored);
  if (!check.ok || RETIRED_API_HOSTS.has(check.url)) return DEFAULT_API_URL;
  return check.url;
}

export const apiBaseUrl: string = selectApiBaseUrl(apiHost().getItem(API_URL_KEY));
export const isCustomServer: boolean = apiBaseUrl !== DEFAULT_API_URL;

// Stores or clears the custom server, then reloads. When the server changes, the stored token is
// deleted first; if that fails nothing is changed and the failure is thrown, so a token of one server
// is never sent to another.
export async function saveApiUrl(url: string | null): Promise<void> {
  const host = apiHost();
  if (selectApiBaseUrl(url) !== apiBaseUrl) {
    try {
      await host.clearToken();
    } catch (err) {
      throw err instanceof Error ? err : new Error(String(err));
    }
  }
  if (typeof url === "string" && url !== "") host.setItem(API_URL_KEY, url);
  else host.removeItem(API_URL_KEY);
  host.reload();
}

// ---- Token and unauthorized reports ----

let authToken: string | null = null;
let unauthorizedHandler: (() => void) | null = null;
let suppressed = 0;

export function setAuthToken(token: string | null): void {
  authToken = token;
}

export function currentAuthToken(): string | null {
  return authToken;
}

export function setUnauthorizedHandler(handler: (() => void) | null): void {
  unauthorizedHandler = handler;
}

export async function withoutUnauthorized<T>(fn: () => Promise<T> | T): Promise<T> {
  suppressed += 1;
  try {
    return await fn();
  } finally {
    suppressed -= 1;
  }
}

function reportUnauthorized(): void {
  if (suppressed === 0) unauthorizedHandler?.();
}

function decodeBase64(text: string): Uint8Array {
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

// Expiry of the in-memory token (ms since the epoch) from its unverified payload; only drives warnings.
export function tokenExpiresAt(): number | null {
  const part = authToken?.split(".")[1];
  if (!part) return null;
  try {
    let b64 = part.replace(/-/g, "+").replace(/_/g, "/");
    while (b64.length % 4) b64 += "=";
    const payload: unknown = JSON.parse(new TextDecoder().decode(decodeBase64(b64)));
    if (payload && typeof payload === "object" && typeof (payload as { exp?: unknown }).exp === "number") {
      return (payload as { exp: number }).exp * 1000;
    }
  } catch {
    // Not a readable token.
  }
  return null;
}

// ---- Small helpers ----

export function formatTimeUntil(ms: number): string {
  const minutes = Math.max(1, Math.round(ms / 60_000));
  if (minutes < 60) return `${minutes} minute${minutes === 1 ? "" : "s"}`;
  const hours = Math.round(minutes / 60);
  if (hours < 48) return `about ${hours} hour${hours === 1 ? "" : "s"}`;
  return `about ${Math.round(hours / 24)} days`;
}

export function queryString(params: Record<string, unknown>): string {
  const q = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value === null || value === undefined || value === "") continue;
    q.append(key, String(value));
  }
  const text = q.toString();
  return text ? `?${text}` : "";
}

export function localTzOffset(): number {
  // getTimezoneOffset is minutes west of UTC; the server wants east positive.
  const offset = -new Date().getTimezoneOffset();
  return offset === 0 ? 0 : offset;
}

export function tzOffsetQuery(): string {
  return queryString({ tz_offset: localTzOffset() });
}

export function base64ToBlob(base64: string, type = "image/png"): Blob {
  return new Blob([decodeBase64(base64) as BlobPart], { type });
}

// ---- Request core ----

export interface RequestOptions extends Omit<RequestInit, "body" | "headers" | "signal"> {
  method?: string;
  headers?: HeadersInit;
  body?: string | FormData | null;
  signal?: AbortSignal | null;
  timeoutMs?: number;
}

export type ReplyReading = "json" | "text" | "response";

const LONG_OPERATION =
  /\/(?:import|import-file|suggest|cover-letter|docx|review|follow-up|draft|prep|import-link|drill|retry|screenshots|export|export\.md|export\.csv|attachment|text)(?:[/?]|$)/;

export function timeoutFor(path: string, options: { body?: unknown; timeoutMs?: number } = {}): number {
  if (options.timeoutMs !== undefined) return options.timeoutMs;
  if (typeof FormData !== "undefined" && options.body instanceof FormData) return 150_000;
  return LONG_OPERATION.test(path) ? 150_000 : 30_000;
}

const REQUEST_ID = /^[A-Za-z0-9._-]{8,64}$/;

export function requestIdFrom(headers: Headers): string | null {
  const value = headers.get("X-Request-ID");
  return value !== null && REQUEST_ID.test(value) ? value : null;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function nonBlank(v: unknown): v is string {
  return typeof v === "string" && v.trim() !== "";
}

function statusText(status: number): string {
  switch (status) {
    case 401:
      return "Please sign in again.";
    case 403:
      return "You don't have access to this.";
    case 404:
      return "Not found.";
    case 413:
      return "That file is too large.";
    case 429:
      return "Too many requests. Please try again later.";
  }
  if (status >= 500) return "Velto had a problem. Try again shortly.";
  return `Request failed (${status}).`;
}

// The error of a parsed error body (null when there was none or it was not JSON).
export function apiErrorFromBody(status: number, parsed: unknown, requestId: string | null): ApiError {
  const body = isObject(parsed) ? parsed : {};
  const error = body.error;
  if (isObject(error) && nonBlank(error.message)) {
    return new ApiError(status, error.message, typeof error.code === "string" ? error.code : "http_error", {}, requestId);
  }
  const detail = body.detail;
  if (nonBlank(detail)) return new ApiError(status, detail, "http_error", {}, requestId);
  if (isObject(detail) && nonBlank(detail.message)) {
    const code = typeof detail.code === "string" ? detail.code : "http_error";
    return new ApiError(status, detail.message, code, detail, requestId);
  }
  if (Array.isArray(detail) && detail.length > 0) {
    const messages: string[] = [];
    const fields: string[] = [];
    for (const entry of detail) {
      if (!isObject(entry)) continue;
      if (nonBlank(entry.msg) && messages.length < 10) messages.push(entry.msg.slice(0, 1000));
      if (Array.isArray(entry.loc)) {
        fields.push(
          entry.loc
            .filter((item) => item !== "body")
            .map(String)
            .join("."),
        );
      }
    }
    if (messages.length > 0) {
      return new ApiError(status, messages.join("; "), "validation_error", { fields }, requestId);
    }
  }
  return new ApiError(status, statusText(status), "http_error", {}, requestId);
}

// Builds the error of a failed reply. A body that is not JSON counts as none; a failure to read it
// (a time-out, a dropped connection) is thrown on.
export async function parseApiError(response: Response): Promise<ApiError> {
  const requestId = requestIdFrom(response.headers);
  const text = await response.text();
  let parsed: unknown = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = null;
  }
  return apiErrorFromBody(response.status, parsed, requestId);
}

const FAILURE_TEXTS = {
  timeout: [
    "That took too long. Check your connection and try again.",
    "The response took too long. Check whether the action completed before trying again.",
  ],
  invalid_response: [
    "Velto returned an unreadable response. Refresh the page or contact support if it continues.",
    "Velto returned an unreadable response. Check whether the action completed before trying again.",
  ],
  offline: [
    "You're offline. Check your connection and try again.",
    "Velto didn't return a complete response. Check whether the action completed before trying again.",
  ],
  unanswered: [
    "Velto didn't answer. Try again in a moment.",
    "Velto didn't return a complete response. Check whether the action completed before trying again.",
  ],
} as const;

function reportsOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

class UnreadableReply extends Error {}

export interface ClientContext {
  baseUrl: string;
  getToken: () => string | null;
  onUnauthorized: () => void;
}

export async function sendRequest(
  ctx: ClientContext,
  path: string,
  options: RequestOptions = {},
  reading: ReplyReading = "json",
): Promise<unknown> {
  const { signal, timeoutMs, headers: given, body, ...rest } = options;
  const timeout = timeoutFor(path, { body, timeoutMs });
  const method = (rest.method ?? "GET").toUpperCase();
  const isRead = method === "GET" || method === "HEAD";

  const headers = new Headers(given);
  const token = ctx.getToken();
  if (token !== null) headers.set("Authorization", `Bearer ${token}`);
  const isForm = typeof FormData !== "undefined" && body instanceof FormData;
  if (body !== undefined && body !== null && !isForm && !headers.has("Content-Type")) {
    headers.set("Content-Type", "application/json");
  }
  const sentAuthorization = headers.get("Authorization");

  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeout);
  const onCallerAbort = () => controller.abort();
  if (signal?.aborted) controller.abort();
  else signal?.addEventListener("abort", onCallerAbort, { once: true });

  let response: Response | undefined;
  try {
    response = await fetch(ctx.baseUrl + path, {
      ...rest,
      method,
      headers,
      body: body ?? undefined,
      signal: controller.signal,
      credentials: "omit",
    });
    if (response.status < 200 || response.status > 299) {
      const error = await parseApiError(response);
      const heldNow = ctx.getToken();
      const sameToken = heldNow === null ? sentAuthorization === null : sentAuthorization === `Bearer ${heldNow}`;
      if (sameToken && (error.status === 401 || error.code === "account_suspended")) ctx.onUnauthorized();
      throw error;
    }
    if (reading === "response") return response;
    if (response.status === 204) return undefined;
    const text = await response.text();
    if (reading === "text") return text;
    try {
      if (!text) throw new Error("empty reply");
      return JSON.parse(text) as unknown;
    } catch {
      throw new UnreadableReply();
    }
  } catch (err) {
    if (err instanceof ApiError) throw err;
    if (signal?.aborted) throw new DOMException("The request was cancelled.", "AbortError");
    const requestId = response ? requestIdFrom(response.headers) : null;
    const pick = (texts: readonly [string, string]) => (isRead ? texts[0] : texts[1]);
    if (timedOut) throw new ApiError(0, pick(FAILURE_TEXTS.timeout), "timeout", {}, requestId);
    if (err instanceof UnreadableReply && response) {
      throw new ApiError(response.status, pick(FAILURE_TEXTS.invalid_response), "invalid_response", {}, requestId);
    }
    const texts = reportsOffline() ? FAILURE_TEXTS.offline : FAILURE_TEXTS.unanswered;
    throw new ApiError(0, pick(texts), "offline", {}, requestId);
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onCallerAbort);
  }
}

export function clientContext(baseUrl: string): ClientContext {
  return { baseUrl: trimTrailingSlashes(baseUrl), getToken: () => authToken, onUnauthorized: reportUnauthorized };
}

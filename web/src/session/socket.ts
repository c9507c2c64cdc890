// The client of the backend's live WebSocket for one session: a fresh one-time ticket before every
// attempt, `session.start` on every open, a bounded queue for text while not open, reconnects with
// capped exponential backoff and jitter, and a final stop on the codes that end the session.

import {
  makeEnvelope,
  packAudioFrame,
  parseEnvelope,
  type CaptureChannel,
  type ClientMessageData,
  type ClientMessageType,
  type LiveEnvelope,
  type ServerMessageType,
} from "./protocol";

export type LiveConnectionStatus = "connecting" | "open" | "reconnecting" | "closed";

export interface LiveStatusInfo {
  code: string;
  sessionId?: string;
}

/** The part of a WebSocket that the live socket uses (the browser's, or npm `ws` in Node tests). */
export interface WebSocketLike {
  readonly readyState: number;
  binaryType: string;
  onopen: ((ev: unknown) => unknown) | null;
  onmessage: ((ev: { data: unknown }) => unknown) | null;
  onerror: ((ev: unknown) => unknown) | null;
  onclose: ((ev: { code: number; reason: string }) => unknown) | null;
  send(data: string | Uint8Array): void;
  close(code?: number, reason?: string): void;
}

/** The reply of the live-ticket endpoint (POST /v1/sessions/{id}/live-ticket). */
export interface LiveTicketReply {
  ticket: string;
}

export type LiveMessageListener = (env: LiveEnvelope<ServerMessageType, unknown>) => void;
export type LiveStatusListener = (
  status: LiveConnectionStatus,
  detail?: string,
  info?: LiveStatusInfo,
) => void;

/**
 * Fetches a fresh ticket: the ticket text, or the endpoint's reply as it is
 * (so `() => api.liveTicket(id)` can be passed straight in).
 */
export type LiveTicketSource = () => Promise<string | LiveTicketReply>;

export interface LiveSocketOptions {
  apiBaseUrl: string;
  sessionId: string;
  getTicket: LiveTicketSource;
  createSocket?: (url: string) => WebSocketLike;
  backoffMs?: number;
  maxBackoffMs?: number;
  maxAttempts?: number;
  onOpen?: (socket: LiveSocket, wasOpenBefore: boolean) => void;
  path?: string;
}

const OPEN = 1;
export const LIVE_QUEUE_LIMIT = 64;
const FINAL_CLOSE_CODES: ReadonlySet<number> = new Set([1000, 4001, 4003, 4004, 4009, 4010, 4029]);
const FINAL_TICKET_STATUSES: ReadonlySet<number> = new Set([401, 402, 403, 404, 409]);

/** Builds the socket URL of one attempt; the ticket goes only into this URL. */
export function liveSocketUrl(apiBaseUrl: string, sessionId: string, ticket: string, path = "live"): string {
  const base = apiBaseUrl.replace(/\/+$/, "").replace(/^http/i, "ws");
  return `${base}/v1/sessions/${encodeURIComponent(sessionId)}/${path}?ticket=${encodeURIComponent(ticket)}`;
}

function ticketText(reply: string | LiveTicketReply): string {
  if (typeof reply === "string" && reply) return reply;
  if (reply && typeof reply === "object" && typeof reply.ticket === "string" && reply.ticket) return reply.ticket;
  throw new Error("no ticket in the reply");
}

function defaultCreateSocket(url: string): WebSocketLike {
  return new WebSocket(url) as unknown as WebSocketLike;
}

function errorText(err: unknown): string {
  if (err && typeof err === "object" && typeof (err as { message?: unknown }).message === "string") {
    const message = (err as { message: string }).message;
    if (message) return message;
  }
  return String(err);
}

/** The final outcome of a ticket refusal, or null when the failure is worth a retry. */
export function ticketRefusal(err: unknown): { detail: string; info: LiveStatusInfo } | null {
  if (!err || typeof err !== "object") return null;
  const e = err as { status?: unknown; message?: unknown; code?: unknown; details?: unknown };
  if (typeof e.status !== "number" || !FINAL_TICKET_STATUSES.has(e.status)) return null;
  const detail = typeof e.message === "string" && e.message ? e.message : "Not authorized for this session";
  const own = typeof e.code === "string" && e.code && e.code !== "http_error" ? e.code : undefined;
  const info: LiveStatusInfo = { code: own ?? (e.status === 409 ? "session_ended" : `http_${e.status}`) };
  const details = e.details;
  if (details && typeof details === "object") {
    const sid = (details as { session_id?: unknown }).session_id;
    if (typeof sid === "string") info.sessionId = sid;
  }
  return { detail, info };
}

export class LiveSocket {
  private readonly apiBaseUrl: string;
  private readonly sessionId: string;
  private readonly getTicket: LiveTicketSource;
  private readonly createSocket: (url: string) => WebSocketLike;
  private readonly backoffMs: number;
  private readonly maxBackoffMs: number;
  private readonly maxAttempts: number;
  private readonly onOpen?: (socket: LiveSocket, wasOpenBefore: boolean) => void;
  private readonly path: string;

  private socket: WebSocketLike | null = null;
  private status: LiveConnectionStatus = "closed";
  private attempts = 0;
  private everOpened = false;
  private closedByUser = false;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private opening = false;
  private queue: string[] = [];
  private readonly messageListeners = new Set<LiveMessageListener>();
  private readonly statusListeners = new Set<LiveStatusListener>();

  constructor(options: LiveSocketOptions) {
    this.apiBaseUrl = options.apiBaseUrl;
    this.sessionId = options.sessionId;
    this.getTicket = options.getTicket;
    this.createSocket = options.createSocket ?? defaultCreateSocket;
    this.backoffMs = options.backoffMs ?? 500;
    this.maxBackoffMs = options.maxBackoffMs ?? 8000;
    this.maxAttempts = options.maxAttempts ?? 12;
    this.onOpen = options.onOpen;
    this.path = options.path ?? "live";
  }

  get connectionStatus(): LiveConnectionStatus {
    return this.status;
  }

  connect(): void {
    this.closedByUser = false;
    this.attempts = 0;
    if (this.socket || this.retryTimer !== null || this.opening) return;
    void this.attempt();
  }

  close(): void {
    this.closedByUser = true;
    this.generation += 1;
    this.opening = false;
    if (this.retryTimer !== null) {
      clearTimeout(this.retryTimer);
      this.retryTimer = null;
    }
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      try {
        socket.close(1000, "client closed");
      } catch {
        // already closing or closed
      }
    }
    this.setStatus("closed");
  }

  send<T extends ClientMessageType>(type: T, data: ClientMessageData[T]): void {
    const text = JSON.stringify(makeEnvelope(type, data));
    const socket = this.socket;
    if (socket && socket.readyState === OPEN) {
      try {
        socket.send(text);
        return;
      } catch {
        // not sent: keep it for the next open
      }
    }
    if (this.queue.length >= LIVE_QUEUE_LIMIT) this.queue.shift();
    this.queue.push(text);
  }

  /** Sends one audio frame while open; audio is never queued. */
  sendAudioBytes(channel: CaptureChannel, bytes: Uint8Array): boolean {
    const socket = this.socket;
    if (!socket || socket.readyState !== OPEN) return false;
    try {
      socket.send(packAudioFrame(channel, bytes));
      return true;
    } catch {
      return false;
    }
  }

  on(listener: LiveMessageListener): () => void {
    this.messageListeners.add(listener);
    return () => {
      this.messageListeners.delete(listener);
    };
  }

  onStatus(listener: LiveStatusListener): () => void {
    this.statusListeners.add(listener);
    return () => {
      this.statusListeners.delete(listener);
    };
  }

  private setStatus(status: LiveConnectionStatus, detail?: string, info?: LiveStatusInfo): void {
    // Every set is announced, even an unchanged status: a cleared detail must reach the screen.
    this.status = status;
    for (const listener of [...this.statusListeners]) listener(status, detail, info);
  }

  private async attempt(): Promise<void> {
    const generation = this.generation;
    this.opening = true;
    this.setStatus(this.everOpened || this.attempts > 0 ? "reconnecting" : "connecting");

    let ticket: string;
    try {
      ticket = ticketText(await this.getTicket());
    } catch (err) {
      if (generation !== this.generation || this.closedByUser) return;
      this.opening = false;
      const refusal = ticketRefusal(err);
      if (refusal) this.setStatus("closed", refusal.detail, refusal.info);
      else this.scheduleRetry(errorText(err));
      return;
    }
    if (generation !== this.generation || this.closedByUser) return;
    this.opening = false;

    let socket: WebSocketLike;
    try {
      socket = this.createSocket(liveSocketUrl(this.apiBaseUrl, this.sessionId, ticket, this.path));
    } catch {
      // The platform's message may quote the URL, and with it the ticket.
      this.scheduleRetry("could not open the connection");
      return;
    }
    try {
      socket.binaryType = "arraybuffer";
    } catch {
      // not supported: binary frames are ignored anyway
    }
    this.socket = socket;
    socket.onopen = () => this.handleOpen(socket);
    socket.onmessage = (ev) => this.handleMessage(socket, ev.data);
    // The close event follows; npm `ws` also needs a handler so an error is never unhandled.
    socket.onerror = () => {};
    socket.onclose = (ev) => this.handleClose(socket, ev.code, ev.reason);
  }

  private handleOpen(socket: WebSocketLike): void {
    if (socket !== this.socket) return;
    const wasOpenBefore = this.everOpened;
    this.everOpened = true;
    this.attempts = 0;
    this.setStatus("open");
    try {
      this.onOpen?.(this, wasOpenBefore);
    } finally {
      this.flush(socket);
    }
  }

  private flush(socket: WebSocketLike): void {
    // A listener may close the socket while we send: check again before every message.
    while (this.queue.length > 0 && socket === this.socket && socket.readyState === OPEN) {
      const text = this.queue[0];
      try {
        socket.send(text);
      } catch {
        return;
      }
      this.queue.shift();
    }
  }

  private handleMessage(socket: WebSocketLike, data: unknown): void {
    if (socket !== this.socket || typeof data !== "string") return;
    const env = parseEnvelope(data);
    if (!env) return;
    for (const listener of [...this.messageListeners]) listener(env);
  }

  private handleClose(socket: WebSocketLike, code: number, reason: string): void {
    if (socket !== this.socket) return;
    this.socket = null;
    if (this.closedByUser) return;
    if (FINAL_CLOSE_CODES.has(code)) {
      this.setStatus("closed", reason || undefined, code === 4009 ? { code: "session_ended" } : undefined);
      return;
    }
    this.scheduleRetry(reason || `connection lost (${code})`);
  }

  private scheduleRetry(reason: string): void {
    this.attempts += 1;
    if (this.attempts > this.maxAttempts) {
      this.setStatus("closed", `Gave up reconnecting: ${reason}`);
      return;
    }
    const base = Math.min(this.maxBackoffMs, this.backoffMs * 2 ** (this.attempts - 1));
    const delay = Math.round(base * (0.75 + Math.random() * 0.5));
    this.setStatus("reconnecting", reason);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.attempt();
    }, delay);
  }
}

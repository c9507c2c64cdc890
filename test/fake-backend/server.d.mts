// Types of the stand-in backend for TypeScript tests.
import type { EventEmitter } from "node:events";
import type { Server } from "node:http";

export interface RecordedRequest {
  method: string;
  path: string; // as sent, still percent-encoded
  query: string; // "" or "?…"
  headers: Record<string, string | string[] | undefined>;
  contentType: string | null;
  body: string | null; // null for multipart bodies
  json: unknown;
  form: { name: string; value?: string; filename?: string; type?: string; size?: number }[] | null;
  at: number;
}

export interface Fault {
  method?: string;
  path?: string; // exact path, or a pattern starting with "^"
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  delayMs?: number;
  stallBody?: boolean;
  times?: number | null;
}

export interface BackendState {
  scenario: string;
  events: EventEmitter;
  data: Record<string, any>;
  tokens: Map<string, string>;
  tickets: Map<string, { sessionId: string; email: string; createdAt: number; used: boolean }>;
  adminConfig: Record<string, any>;
  issueToken(email: string): string;
  findSession(id: string): Record<string, any> | null;
  endSession(id: string): Record<string, any> | null;
  reset(): void;
}

export interface FakeBackend {
  url: string;
  port: number;
  server: Server;
  state: BackendState;
  requests(): RecordedRequest[];
  clearRequests(): void;
  fault(f: Fault): void;
  clearFaults(): void;
  reset(): void;
  signIn(email?: string): string;
  /** Uploaded screenshots, bytes in Base64. */
  screenshots(): { sessionId: string; filename: string; type: string; bytes: string }[];
  /** "on", or the status of a server without the endpoint: "404", "405", "501". */
  setScreenshotMode(mode: ScreenshotMode): void;
  liveAudio(sessionId: string): Buffer[];
  publishRelease(release: Release | null): void;
  stop(): Promise<void>;
}

export type ScreenshotMode = "on" | "404" | "405" | "501";

// A release the update endpoint offers; signature = standard Base64 of the archive's minisign signature.
export interface Release {
  version: string;
  archive: Buffer;
  signature: string;
  notes?: string;
  pubDate?: string;
}

export function startFakeBackend(options?: {
  host?: string;
  port?: number;
  scenario?: string;
  screenshots?: ScreenshotMode;
  tls?: { key: string | Buffer; cert: string | Buffer };
}): Promise<FakeBackend>;

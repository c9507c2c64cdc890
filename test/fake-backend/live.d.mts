// Types of the stand-in backend's live WebSocket, for the TypeScript tests that drive it.
import type { Server } from "node:http";

export interface LiveConnectionRecord {
  sessionId: string;
  rawUrl: string;
  ticket: string;
  texts: Array<{ v?: number; type?: string; ts?: number; data?: unknown; invalid?: string }>;
  binaries: Buffer[];
  binaryCount: number;
  closed: { code: number; reason: string; by: "client" | "server" } | null;
}

export type LiveScriptStep =
  | { send: string; data?: unknown; ts?: number | null }
  | { raw: string | Buffer }
  | { wait: number }
  | { waitFor: string; timeoutMs?: number }
  | { close: number; reason?: string }
  | { drop: true }
  | { auto: true };

export interface LiveBackendState {
  tickets: Map<string, { sessionId: string; expiresAt: number; used: boolean }>;
  ticketsIssued: Array<{ sessionId: string; ticket: string }>;
  connections: LiveConnectionRecord[];
  rejected: Array<{ path: string; reason: string }>;
  scripts: Map<string, LiveScriptStep[][]>;
  timeScale: number;
}

export const TICKET_TTL_MS: number;
export function liveState(state: object): LiveBackendState;
export function issueTicket(state: object, sessionId: string, ticket?: string): string;
export function scriptLive(state: object, sessionId: string, ...scripts: LiveScriptStep[][]): void;
export function liveAudio(state: object, sessionId: string): Buffer[];
export function makeEnvelope(type: string, data?: unknown, ts?: number | null): string;
export function attachLive(httpServer: Server, backendState: object): { close(): void };

// @vitest-environment node
// The live socket against the stand-in backend's live WebSocket, over real TCP with npm `ws`.

import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket } from "ws";
import { attachLive, issueTicket, liveState, scriptLive } from "../../../test/fake-backend/live.mjs";
import { LiveSocket, type LiveConnectionStatus, type LiveStatusInfo, type WebSocketLike } from "../../src/session/socket";
import { initialLiveState, liveReducer, type LiveState } from "../../src/session/state";

type Backend = { state: Record<string, unknown>; base: string; server: Server; live: { close(): void } };

async function startBackend(): Promise<Backend> {
  const state: Record<string, unknown> = {};
  // Stands in for the backend's HTTP server: the live part only needs its upgrade requests.
  const server = createServer((_req, res) => {
    res.statusCode = 404;
    res.end();
  });
  const live = attachLive(server, state);
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { state, server, live, base: `http://127.0.0.1:${port}/` };
}

const createSocket = (url: string) => new WebSocket(url) as unknown as WebSocketLike;

/** Resolves when `check` holds; fails after a bounded wait. */
async function until(check: () => boolean, what: string, ms = 3000): Promise<void> {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

let backend: Backend;
const clients: LiveSocket[] = [];
let consoleCalls: unknown[][];

beforeEach(async () => {
  backend = await startBackend();
  consoleCalls = [];
  for (const m of ["log", "info", "warn", "error", "debug", "trace"] as const) {
    vi.spyOn(console, m).mockImplementation((...args: unknown[]) => {
      consoleCalls.push(args);
    });
  }
});

afterEach(async () => {
  for (const c of clients.splice(0)) c.close();
  backend.live.close();
  await new Promise((r) => backend.server.close(r));
  vi.restoreAllMocks();
});

/** `firstTicket` is issued for the session; `rawFirst` is handed over as it is, issued or not. */
function client(sessionId: string, firstTicket?: string, rawFirst?: string) {
  let first = firstTicket;
  let raw = rawFirst;
  const statuses: Array<[LiveConnectionStatus, string | undefined, LiveStatusInfo | undefined]> = [];
  let live: LiveState = initialLiveState({ length: "short" });
  const socket = new LiveSocket({
    apiBaseUrl: backend.base,
    sessionId,
    getTicket: async () => {
      if (raw !== undefined) {
        const t = raw;
        raw = undefined;
        return t;
      }
      const t = issueTicket(backend.state, sessionId, first);
      first = undefined;
      return t;
    },
    createSocket,
    backoffMs: 20,
    maxBackoffMs: 40,
    onOpen: (s) => s.send("session.start", { settings: { ...live.requestedSettings } }),
  });
  socket.onStatus((status, detail, info) => {
    statuses.push([status, detail, info]);
    live = liveReducer(live, { type: "local/connection", status, ...(detail ? { detail } : {}), ...(info ? { info } : {}) });
  });
  socket.on((env) => {
    live = liveReducer(live, { ...env, receivedAt: Date.now() });
  });
  clients.push(socket);
  return { socket, statuses, state: () => live };
}

describe("live socket against the stand-in backend", () => {
  it("encodes the URL, uses a fresh single-use ticket per attempt and restarts the session first on reconnect", async () => {
    const rec = liveState(backend.state);
    scriptLive(
      backend.state,
      "a b",
      [{ waitFor: "session.start" }, { send: "session.started", data: { state: "listening" } }, { waitFor: "answer.stop" }, { drop: true }],
      [{ auto: true }],
    );
    const c = client("a b", "t+1/=");
    c.socket.connect();
    await until(() => c.socket.connectionStatus === "open", "the first open");

    const backing = new Uint8Array(3000);
    const pcm = backing.subarray(500, 2100);
    for (let i = 0; i < pcm.length; i += 1) pcm[i] = (i * 7) % 256;
    // Sent the moment the drop is noticed, before the retry can open again.
    let audioWhileAway: boolean | undefined;
    const off = c.socket.onStatus((status) => {
      if (status !== "reconnecting" || audioWhileAway !== undefined) return;
      audioWhileAway = c.socket.sendAudioBytes(0, pcm);
      c.socket.send("chat.message", { text: "sent while away" });
      c.socket.send("answer.clear", {});
    });
    expect(c.socket.sendAudioBytes(1, pcm)).toBe(true);
    c.socket.send("answer.stop", {});

    await until(() => rec.connections.length === 2 && rec.connections[1].texts.length >= 3, "the reconnect");

    off();
    expect(audioWhileAway).toBe(false);
    const [first, second] = rec.connections;
    expect(first.rawUrl).toBe("/v1/sessions/a%20b/live?ticket=t%2B1%2F%3D");
    expect(first.sessionId).toBe("a b");
    expect(first.ticket).toBe("t+1/=");
    expect(second.ticket).not.toBe(first.ticket);
    expect(rec.ticketsIssued.map((t) => t.ticket)).toEqual([first.ticket, second.ticket]);

    expect(first.binaries).toHaveLength(1);
    expect(first.binaries[0].length).toBe(1601);
    expect(first.binaries[0][0]).toBe(1);
    expect(Buffer.compare(first.binaries[0].subarray(1), Buffer.from(pcm))).toBe(0);

    expect(first.texts.map((m) => m.type)).toEqual(["session.start", "answer.stop"]);
    expect(second.texts.map((m) => m.type)).toEqual(["session.start", "chat.message", "answer.clear"]);
    expect(second.texts[0]).toMatchObject({ v: 1, data: { settings: { length: "short" } } });
    expect(second.binaries).toHaveLength(0);
    await until(() => c.state().state === "listening", "session.started of the reopened socket");

    // A used ticket opens nothing.
    const status = await new Promise<number>((resolve) => {
      const raw = new WebSocket(`${backend.base.replace("http", "ws")}v1/sessions/a%20b/live?ticket=${encodeURIComponent(first.ticket)}`);
      raw.on("unexpected-response", (_req, res) => {
        resolve(res.statusCode ?? 0);
        raw.terminate();
      });
      raw.on("error", () => {});
      raw.on("open", () => resolve(101));
    });
    expect(status).toBe(401);
    expect(rec.rejected.map((r) => r.reason)).toContain("ticket_used");
  });

  it("a ticket for another session is refused and retried with a new one", async () => {
    const rec = liveState(backend.state);
    const wrong = issueTicket(backend.state, "other");
    scriptLive(backend.state, "s1", [{ auto: true }]);
    const c = client("s1", undefined, wrong);
    c.socket.connect();
    await until(() => c.socket.connectionStatus === "open", "the open after a refusal");
    expect(rec.rejected.map((r) => r.reason)).toEqual(["wrong_session"]);
    expect(c.statuses.map((s) => s[0])).toEqual(["connecting", "reconnecting", "reconnecting", "open"]);
    expect(c.statuses[1][1]).toBe("connection lost (1006)");
  });

  it("a server close 4009 ends the session with session_ended and no retry", async () => {
    const rec = liveState(backend.state);
    scriptLive(backend.state, "s1", [{ waitFor: "session.start" }, { close: 4009, reason: "Session ended" }]);
    const c = client("s1");
    c.socket.connect();
    await until(() => c.socket.connectionStatus === "closed", "the final close");
    expect(c.statuses[c.statuses.length - 1]).toEqual(["closed", "Session ended", { code: "session_ended" }]);
    expect(c.state().state).toBe("ended");
    await new Promise((r) => setTimeout(r, 100));
    expect(rec.connections).toHaveLength(1);
  });

  it("drops malformed server frames and keeps the connection", async () => {
    scriptLive(backend.state, "s1", [
      { waitFor: "session.start" },
      { raw: "not json" },
      { raw: Buffer.from([1, 2, 3]) },
      { send: "answer.chunk", data: { answer_id: "a1", partial: null } },
      { send: "answer.chunk", data: [] },
      { send: "state.changed", data: { state: "listening" }, ts: null },
    ]);
    const c = client("s1");
    c.socket.connect();
    await until(() => c.state().state === "listening", "the valid message");
    expect(c.state().answerOrder).toEqual([]);
    expect(c.socket.connectionStatus).toBe("open");
  });

  it("plays the demo session: transcript, a streamed answer with key points, then a coding answer", async () => {
    backend.state.scenario = "demo";
    liveState(backend.state).timeScale = 0.02;
    const c = client("demo-1");
    c.socket.connect();
    await until(() => c.state().answers.a2?.status === "complete", "the demo answers", 8000);
    const s = c.state();
    expect(s.turnOrder).toEqual(["t1", "t2", "t3", "t4", "t5", "t6"]);
    expect(Object.values(s.turns).every((t) => t.final)).toBe(true);
    expect(s.questions.q1.text).toMatch(/rate limiter/);
    expect(s.answers.a1.question_id).toBe("q1");
    expect(s.answers.a1.answer.key_points?.length).toBeGreaterThan(0);
    expect(s.answers.a1.answer.direct_answer).toMatch(/token bucket/);
    expect(s.answers.a2.question_id).toBe("q2");
    expect(s.answers.a2.answer.code?.content).toMatch(/def merge/);
    expect(s.startedAt).not.toBeNull();
  });

  it("writes nothing to the console, least of all a URL or a ticket", () => {
    // Runs after the others in this file; each of them also checks its own calls in afterEach below.
    expect(consoleCalls).toEqual([]);
  });
});

afterEach(() => {
  const text = JSON.stringify(consoleCalls);
  expect(text).not.toMatch(/ticket|ws:\/\//i);
  expect(consoleCalls).toEqual([]);
});

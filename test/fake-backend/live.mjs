// The stand-in backend's live WebSocket: /v1/sessions/{id}/live?ticket=… on the same HTTP server.
//
// Tickets are single use and bound to their session. Every connection is recorded (its path and
// query as received, the text and binary frames it sent, how it closed). A test scripts what the
// server does on each new connection of a session with `scriptLive`; without a script the server
// answers the session messages itself, and the `demo` scenario plays a short session.
//
// Wiring in the server: `attachLive(httpServer, state)` once the HTTP server exists, and the
// live-ticket route (POST /v1/sessions/{id}/live-ticket) replies {ticket: issueTicket(state, id)}.
// `state.scenario === "demo"` makes every session play the demo after `session.start` (a mock session
// plays the mock interviewer of ./live-mock.mjs instead); `state.livePlay` plays the long talk of
// ./live-long.mjs instead of either.
//
// Nothing here writes to the console: the recorded URLs carry tickets.

import { randomBytes } from "node:crypto";

// `ws` comes from test/fake-backend/node_modules once that package exists, else from the web half's.
import { WebSocketServer } from "ws";
import { answerRequest, playDemo } from "./live-demo.mjs";
import { playLongTalk } from "./live-long.mjs";
import { answerScreenshot } from "./screenshots.mjs";
import { startMock } from "./live-mock.mjs";

export const TICKET_TTL_MS = 60_000;
const LIVE_PATH = /^\/v1\/sessions\/([^/]+)\/live$/;

/** The live part of the backend's state, made on first use. */
export function liveState(state) {
  if (!state.live) {
    state.live = {
      tickets: new Map(), // ticket -> {sessionId, expiresAt, used}
      ticketsIssued: [], // {sessionId, ticket} in order
      connections: [], // one record per accepted connection
      rejected: [], // {path, reason} for refused upgrades
      scripts: new Map(), // sessionId -> list of scripts, one taken per connection
      sockets: new Set(),
      timeScale: 1, // multiplies every scripted delay
    };
  }
  return state.live;
}

/**
 * Issues a one-time ticket for the session (the live-ticket endpoint calls this). A test may
 * pass the ticket text itself, e.g. one with "+" to check the client's encoding.
 */
export function issueTicket(state, sessionId, ticket = randomBytes(18).toString("base64")) {
  const live = liveState(state);
  live.tickets.set(ticket, { sessionId: String(sessionId), expiresAt: Date.now() + TICKET_TTL_MS, used: false });
  live.ticketsIssued.push({ sessionId: String(sessionId), ticket });
  return ticket;
}

/**
 * Queues scripts for the next connections of a session: each connection takes the next one.
 * A script is a list of steps:
 *   {send: type, data?, ts?}      a server message (ts: a number, or null to leave it out)
 *   {raw: text | Buffer}          a frame sent as is
 *   {wait: ms}                    a pause
 *   {waitFor: type, timeoutMs?}   until the client has sent a text message of that type
 *   {close: code, reason?}        a close frame; the script ends
 *   {drop: true}                  the TCP connection cut without a close frame; the script ends
 *   {auto: true}                  from here on, answer like the default server
 */
export function scriptLive(state, sessionId, ...scripts) {
  const live = liveState(state);
  const list = live.scripts.get(String(sessionId)) ?? [];
  list.push(...scripts);
  live.scripts.set(String(sessionId), list);
}

/** Every binary message the session's live sockets received, in order, across its connections. */
export function liveAudio(state, sessionId) {
  return liveState(state)
    .connections.filter((c) => c.sessionId === String(sessionId))
    .flatMap((c) => c.binaries);
}

/** Every text message (parsed) the session's live sockets received, in order, across its connections. */
export function liveTexts(state, sessionId) {
  return liveState(state)
    .connections.filter((c) => c.sessionId === String(sessionId))
    .flatMap((c) => c.texts);
}

// A long demo session sends 40 frames a second; beyond this many a connection keeps only the count.
const MAX_RECORDED_BINARIES = 24_000;

export function makeEnvelope(type, data = {}, ts = Date.now()) {
  const env = { v: 1, type };
  if (ts !== null) env.ts = ts;
  env.data = data;
  return JSON.stringify(env);
}

function refuse(socket, status, text) {
  socket.write(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  socket.destroy();
}

/** Adds the live WebSocket to an HTTP server. Returns {close} to end every live connection. */
export function attachLive(httpServer, backendState) {
  const live = liveState(backendState);
  const wss = new WebSocketServer({ noServer: true });

  httpServer.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const match = LIVE_PATH.exec(url.pathname);
    if (!match) {
      live.rejected.push({ path: url.pathname, reason: "not_found" });
      refuse(socket, 404, "Not Found");
      return;
    }
    let sessionId;
    try {
      sessionId = decodeURIComponent(match[1]);
    } catch {
      refuse(socket, 400, "Bad Request");
      return;
    }
    const ticket = url.searchParams.get("ticket") ?? "";
    const entry = live.tickets.get(ticket);
    let reason = null;
    if (!entry) reason = "unknown_ticket";
    else if (entry.used) reason = "ticket_used";
    else if (entry.sessionId !== sessionId) reason = "wrong_session";
    else if (entry.expiresAt < Date.now()) reason = "ticket_expired";
    if (reason) {
      live.rejected.push({ path: url.pathname, reason });
      refuse(socket, 401, "Unauthorized");
      return;
    }
    entry.used = true;
    wss.handleUpgrade(req, socket, head, (ws) => {
      const record = {
        sessionId,
        rawUrl: req.url,
        ticket,
        texts: [], // parsed client messages (or {invalid: text})
        sent: [], // {type, data} of every server message
        binaries: [], // Buffers, the first MAX_RECORDED_BINARIES of them
        binaryCount: 0,
        openedAt: Date.now(),
        closed: null, // {code, reason, by}
      };
      live.connections.push(record);
      live.sockets.add(ws);
      const queued = live.scripts.get(sessionId);
      const script = queued && queued.length > 0 ? queued.shift() : null;
      runConnection(ws, record, script, backendState);
    });
  });

  return {
    close() {
      for (const ws of live.sockets) ws.terminate();
      live.sockets.clear();
      wss.close();
    },
  };
}

function runConnection(ws, record, script, backendState) {
  const live = liveState(backendState);
  let auto = script === null;
  const waiters = [];
  const timers = new Set();
  // Tests may run the scripted timings faster.
  const later = (ms, fn) => {
    const scaled = Math.round(ms * (live.timeScale ?? 1));
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, scaled);
    timers.add(t);
  };
  const send = (type, data, ts) => {
    if (ws.readyState !== ws.OPEN) return;
    ws.send(makeEnvelope(type, data, ts === undefined ? Date.now() : ts));
    record.sent.push({ type, data });
  };

  ws.on("error", () => {});
  ws.on("message", (data, isBinary) => {
    if (isBinary) {
      record.binaryCount += 1;
      if (record.binaries.length < MAX_RECORDED_BINARIES) record.binaries.push(Buffer.from(data));
      return;
    }
    const text = data.toString();
    let msg;
    try {
      msg = JSON.parse(text);
    } catch {
      record.texts.push({ invalid: text });
      return;
    }
    record.texts.push(msg);
    for (const w of [...waiters]) if (w.type === msg.type) w.resolve();
    if (auto) answerAuto(msg, send, later, backendState, record);
  });
  // An uploaded screenshot of this session is asked and answered here, as the real service does.
  const onScreenshot = ({ sessionId }) => {
    if (auto && sessionId === record.sessionId) answerScreenshot(send, later);
  };
  backendState.events?.on("screenshot", onScreenshot);
  ws.on("close", (code, reason) => {
    backendState.events?.off("screenshot", onScreenshot);
    if (!record.closed) record.closed = { code, reason: reason.toString(), by: "client" };
    live.sockets.delete(ws);
    for (const t of timers) clearTimeout(t);
    timers.clear();
    for (const w of waiters) w.resolve();
  });

  if (!script) return;
  const waitFor = (type, timeoutMs) =>
    new Promise((resolve) => {
      if (record.texts.some((m) => m.type === type)) return resolve();
      const w = { type, resolve: () => { waiters.splice(waiters.indexOf(w), 1); resolve(); } };
      waiters.push(w);
      later(timeoutMs, () => waiters.includes(w) && w.resolve());
    });

  (async () => {
    for (const step of script) {
      if (ws.readyState !== ws.OPEN) return;
      if (step.send) send(step.send, step.data ?? {}, step.ts);
      else if (step.raw !== undefined) ws.send(step.raw);
      else if (step.wait !== undefined) await new Promise((r) => later(step.wait, r));
      else if (step.waitFor) await waitFor(step.waitFor, step.timeoutMs ?? 5000);
      else if (step.close !== undefined) {
        record.closed = { code: step.close, reason: step.reason ?? "", by: "server" };
        ws.close(step.close, step.reason ?? "");
        return;
      } else if (step.drop) {
        record.closed = { code: 1006, reason: "", by: "server" };
        ws.terminate();
        return;
      } else if (step.auto) {
        auto = true;
        // Answer what arrived before the script handed over.
        for (const msg of record.texts) if (msg.type === "session.start") answerAuto(msg, send, later, backendState, record);
      }
    }
  })();
}

const DEFAULT_SETTINGS = { auto_answer: true, length: "auto", style: "natural", response_timing: "balanced", thinking: "off" };

function answerAuto(msg, send, later, backendState, record) {
  const data = msg && typeof msg.data === "object" && msg.data ? msg.data : {};
  record.mock?.(msg);
  switch (msg.type) {
    case "session.start": {
      const settings = { ...DEFAULT_SETTINGS, ...(data.settings ?? {}) };
      send("session.started", { state: "listening", settings });
      if (backendState.livePlay) {
        playLongTalk(send, later, backendState.livePlay);
        break;
      }
      if (backendState.scenario !== "demo") break;
      if (backendState.findSession?.(record.sessionId)?.type === "mock") record.mock ??= startMock(send, later);
      else playDemo(send, later);
      break;
    }
    case "session.pause":
      send("session.paused", { state: "paused", settings: DEFAULT_SETTINGS });
      break;
    case "session.resume":
      send("session.resumed", { state: "listening", settings: DEFAULT_SETTINGS });
      break;
    case "session.end":
      // Ended here as over REST: the page ends over REST only when the socket does not answer.
      backendState.endSession?.(record.sessionId);
      send("session.ended", { state: "ended", settings: DEFAULT_SETTINGS });
      break;
    case "answer.request":
    case "chat.message":
      answerRequest(send, later, msg);
      break;
    default:
      break;
  }
}

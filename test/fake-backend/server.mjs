// The stand-in backend: the REST interface the desktop calls, /health, the browser sign-in start page
// (with a PKCE check at the code exchange), CORS, request recording, scripted faults and a control API.
// The live socket comes from ./live.mjs.
//
//   node server.mjs [--scenario demo] [--host 127.0.0.1] [--port 8000] [--sign-ins FILE]
//
// In-process: `const backend = await startFakeBackend({ port: 0 })`, then backend.url, backend.requests(),
// backend.fault({...}), backend.reset(), backend.stop().
import { createHash, randomBytes } from "node:crypto";
import { EventEmitter } from "node:events";
import { createServer } from "node:http";
import { createServer as createTlsServer } from "node:https";

import { fileURLToPath } from "node:url";
import { costReport, feedbackReport, latencyReport } from "./admin-reports.mjs";
import { DEMO_CODE, scenarios } from "./scenarios.mjs";
import { historyRoutes } from "./history.mjs";
import { attachLive, issueTicket, liveAudio, liveState, liveTexts } from "./live.mjs";
import { spokenClip } from "./live-mock.mjs";
import { publishRelease, updateRoutes } from "./update.mjs";
import { receivedScreenshots, receiveScreenshot, screenshotRefusal, screenshotState, setScreenshotMode } from "./screenshots.mjs";
import { keepSignIns } from "./sign-ins.mjs";
import { recordedListing } from "./session-record.mjs";

const EXPOSED_HEADERS = "X-Request-ID, X-Velto-Speed";
const MAX_DOCUMENT_BYTES = 10 * 1024 * 1024;

// ---- Helpers ----

const b64url = (buf) => Buffer.from(buf).toString("base64url");

function makeToken(email) {
  const header = b64url(JSON.stringify({ alg: "none", typ: "JWT" }));
  const exp = Math.floor(Date.now() / 1000) + 7 * 24 * 3600;
  const payload = b64url(JSON.stringify({ sub: email, exp, jti: randomBytes(8).toString("hex") }));
  return `${header}.${payload}.fake`;
}

function newId(prefix) {
  return `${prefix}-${randomBytes(6).toString("hex")}`;
}

class HttpError extends Error {
  constructor(status, body) {
    super(typeof body === "string" ? body : JSON.stringify(body));
    this.status = status;
    this.body = body;
  }
}

const detail = (status, message) => new HttpError(status, { detail: message });

// FastAPI-style validation error: { detail: [{ loc, msg, type }] }.
function requireFields(body, ...names) {
  const missing = names.filter((n) => body === null || typeof body !== "object" || !(n in body));
  if (missing.length) {
    throw new HttpError(422, {
      detail: missing.map((n) => ({ loc: ["body", n], msg: "Field required", type: "missing" })),
    });
  }
}

// ---- State ----

function createState(scenarioName) {
  const make = scenarios[scenarioName];
  if (!make) throw new Error(`unknown scenario: ${scenarioName}`);
  const events = new EventEmitter();
  const state = {
    scenario: scenarioName,
    events,
    data: make(),
    tokens: new Map(), // token → email
    signInCodes: new Map(), // code → { challenge, email }
    challenges: new Map(), // e-mail challenge → { email, lastResend }
    faults: [],
    requests: [],
    adminConfig: {
      llm_provider: "deepseek",
      stt_provider: "deepgram",
      deepseek_base_url: "https://api.deepseek.com",
      deepseek_model: "deepseek-chat",
      deepseek_reasoning_model: "deepseek-reasoner",
      deepgram_model: "nova-3",
      deepseek_api_key_set: true,
      deepgram_api_key_set: false,
      secrets_editable: true,
    },
    issueToken(email) {
      const token = makeToken(email);
      state.tokens.set(token, email);
      return token;
    },
    findSession(id) {
      return state.data.sessions.find((s) => s.id === id) ?? null;
    },
    endSession(id) {
      const s = state.findSession(id);
      if (s && s.status !== "ended") {
        s.status = "ended";
        // The list entry follows what the live socket recorded, as the real backend's does.
        const listed = recordedListing(state, id);
        if (listed) Object.assign(s, { ...listed, started_at: s.started_at ?? listed.started_at });
        events.emit("session-ended", id);
      }
      return s;
    },
    reset() {
      state.data = make();
      state.tokens.clear();
      liveState(state).tickets.clear();
      state.signInCodes.clear();
      state.challenges.clear();
      state.faults.length = 0;
      state.requests.length = 0;
      publishRelease(state, null);
      events.emit("reset");
    },
  };
  return state;
}

const DEFENSE_CARD = {
  spofs: ["The single Redis primary holds every counter: a failover loses the window's counts."],
  bottlenecks: ["Every request makes a round trip to Redis; hot keys land on one shard."],
  trade_offs: ["A local token cache per node cuts latency but lets a key overshoot its limit briefly."],
  follow_ups: [
    { question: "What happens when Redis is down?", answer: "Fail open for a short window and alert; the limiter must not take the API down." },
    { question: "How do you stop one hot key from overloading a shard?", answer: "Split the key's bucket across a few sub-keys and sum them." },
    { question: "How do you keep limits consistent across regions?", answer: "Per-region budgets, rebalanced every few seconds from a global view." },
  ],
};

// ---- Routes ----

function authResult(state, email) {
  return { access_token: state.issueToken(email), user: state.data.users.get(email).user };
}

function verifyEmailError(state, email) {
  const challenge = newId("ch");
  state.challenges.set(challenge, { email, lastResend: 0 });
  return new HttpError(403, {
    detail: {
      code: "verify_email",
      message: "Confirm your e-mail address to continue. We sent you a code.",
      email,
      challenge,
      resend_in: 30,
    },
  });
}

function signInAs(state, email) {
  const account = state.data.users.get(email);
  if (account.suspended) {
    throw new HttpError(403, {
      detail: { code: "account_suspended", message: "This account is suspended. Contact support." },
    });
  }
  if (account.unverified) throw verifyEmailError(state, email);
  return authResult(state, email);
}

function summary(s) {
  const { turns: _t, questions: _q, answers: _a, summary: _s, ...rest } = s;
  return rest;
}

function documentRecord(d) {
  const { text: _t, editable: _e, ...rest } = d;
  return rest;
}

function pickSession(state, id) {
  const s = state.findSession(id);
  if (!s) throw detail(404, "Session not found.");
  return s;
}

function pickDocument(state, id) {
  const d = state.data.documents.find((x) => x.id === id);
  if (!d) throw detail(404, "Document not found.");
  return d;
}

function workspaceFields(body) {
  requireFields(body, "session_type", "language", "length", "style", "auto_answer", "document_ids");
  const keys = ["role", "session_type", "language", "answer_language", "length", "style", "auto_answer", "notes", "document_ids"];
  return Object.fromEntries(keys.map((k) => [k, body[k] ?? null]));
}

const noContent = { status: 204 };

// [method, pattern, handler(ctx), { public }]. Handlers return a value (JSON 200), or
// { status, json | text | buffer, headers }.
const routes = [
  ["GET", "/health", () => ({ status: "ok" }), { public: true }],

  // Account and sign-in
  ["GET", "/v1/auth/config", () => ({ google: true, email_verification: "required" }), { public: true }],
  [
    "POST",
    "/v1/auth/login",
    ({ state, body }) => {
      requireFields(body, "email", "password");
      const account = state.data.users.get(String(body.email).toLowerCase());
      if (!account || account.password !== body.password) throw detail(401, "Incorrect email or password.");
      if (account.twoFactor) {
        const challenge = newId("2fa");
        state.challenges.set(challenge, { email: account.user.email, lastResend: 0 });
        return { two_factor_required: true, challenge };
      }
      return signInAs(state, account.user.email);
    },
    { public: true },
  ],
  [
    "POST",
    "/v1/auth/login/2fa",
    ({ state, body }) => {
      requireFields(body, "code", "challenge");
      const c = body.challenge === null ? null : state.challenges.get(body.challenge);
      if (!c) throw detail(400, "Your sign-in expired. Sign in again.");
      if (body.code !== DEMO_CODE) throw detail(400, "That code isn't right.");
      state.challenges.delete(body.challenge);
      return signInAs(state, c.email);
    },
    { public: true },
  ],
  [
    "GET",
    "/v1/auth/google/start",
    ({ state, query }) => {
      const port = Number(query.get("desktop_port"));
      const challenge = query.get("desktop_challenge") ?? "";
      const st = query.get("desktop_state") ?? "";
      if (!Number.isInteger(port) || port < 1 || port > 65535 || !/^[A-Za-z0-9_-]{43}$/.test(challenge) || !st) {
        return { status: 400, text: "Bad sign-in request.", headers: { "Content-Type": "text/plain" } };
      }
      const code = newId("gc");
      state.signInCodes.set(code, { challenge, email: state.data.googleEmail });
      const target = `http://127.0.0.1:${port}/callback?${new URLSearchParams({ state: st, code })}`;
      return { status: 302, text: "", headers: { Location: target } };
    },
    { public: true },
  ],
  [
    "POST",
    "/v1/auth/desktop/exchange",
    ({ state, body }) => {
      requireFields(body, "code", "verifier");
      const entry = state.signInCodes.get(body.code);
      state.signInCodes.delete(body.code); // one use, whatever the outcome
      if (!entry) throw detail(400, "This sign-in link has expired. Try again.");
      const expected = createHash("sha256").update(String(body.verifier), "ascii").digest("base64url");
      if (expected !== entry.challenge) throw detail(400, "This sign-in couldn't be verified. Try again.");
      return signInAs(state, entry.email);
    },
    { public: true },
  ],
  ["POST", "/v1/auth/verify-email/request", () => noContent],
  [
    "POST",
    "/v1/auth/verify-email/code",
    ({ state, body }) => {
      requireFields(body, "code", "challenge");
      const c = state.challenges.get(body.challenge);
      if (!c) throw detail(400, "This code has expired. Sign in again.");
      if (body.code !== DEMO_CODE) throw detail(400, "That code isn't right.");
      state.challenges.delete(body.challenge);
      const account = state.data.users.get(c.email);
      account.unverified = false;
      account.user.email_verified = true;
      return authResult(state, c.email);
    },
    { public: true },
  ],
  [
    "POST",
    "/v1/auth/verify-email/resend",
    ({ state, body }) => {
      requireFields(body, "challenge");
      const c = state.challenges.get(body.challenge);
      if (!c) throw detail(400, "This code has expired. Sign in again.");
      const wait = Math.ceil((c.lastResend + 30_000 - Date.now()) / 1000);
      if (wait > 0) {
        throw new HttpError(429, {
          detail: { code: "resend_too_soon", message: "Wait a moment before asking for another code.", resend_in: wait },
        });
      }
      c.lastResend = Date.now();
      return { status: "sent", resend_in: 30 };
    },
    { public: true },
  ],
  [
    "POST",
    "/v1/auth/verify-email/status",
    ({ state, body }) => {
      requireFields(body, "challenge");
      const c = state.challenges.get(body.challenge);
      if (!c) throw detail(400, "This code has expired. Sign in again.");
      return state.data.users.get(c.email).unverified ? { status: "pending" } : authResult(state, c.email);
    },
    { public: true },
  ],
  ["GET", "/v1/auth/me", ({ account }) => account.user],
  [
    "PATCH",
    "/v1/auth/me/privacy",
    ({ account, body }) => {
      requireFields(body, "store_transcripts");
      account.user.store_transcripts = Boolean(body.store_transcripts);
      return account.user;
    },
  ],
  [
    "POST",
    "/v1/auth/logout-all",
    ({ state, email }) => {
      for (const [t, e] of state.tokens) if (e === email) state.tokens.delete(t);
      return noContent;
    },
  ],

  // Plans, usage and the job tracker
  [
    "GET",
    "/v1/plans",
    () => [
      { id: "free", name: "Free", welcome: { interview_minutes: 30, resume_credits: 1 } },
      { id: "pro", name: "Pro", price_monthly: 29 },
    ],
    { public: true },
  ],
  [
    "GET",
    "/v1/entitlements",
    ({ state }) => ({
      label: "Pro",
      credits: { interview_minutes_left: state.data.minutesLeft, resume: 2, welcome_missed: false },
      limits: { max_session_minutes: 120, live_minutes: null, mock_minutes: null, screenshots: 50 },
      usage: { live_minutes: 41, mock_minutes: 15, screenshots: 3 },
    }),
  ],
  [
    "GET",
    "/v1/progress",
    ({ state }) => ({
      points: state.data.sessions.map((s) => ({ id: s.id, overall_score: s.overall_score ?? null })),
    }),
  ],
  ["GET", "/v1/jobs/tracker", ({ state }) => state.data.tracker],
  [
    "GET",
    "/v1/jobs/actions",
    ({ state }) => ({ items: state.data.actions }),
  ],
  [
    "POST",
    "/v1/jobs/tracker/:entry/session-context",
    ({ state, params }) => {
      const e = state.data.tracker.find((t) => t.id === params.entry);
      if (!e) throw detail(404, "Not found.");
      return {
        title: `Interview · ${e.title}`,
        role: e.title,
        company: e.company,
        round: { label: "Technical round 2" },
        notes: ["Ask about the team's on-call rotation."],
        documents: state.data.documents
          .filter((d) => d.id === "d-resume" || d.id === "d-job")
          .map((d) => ({ id: d.id, title: d.title, kind: d.kind })),
        document_ids: ["d-resume", "d-job"],
        resume_included: true,
        version: { kind: "tailored", at: new Date().toISOString(), title: "Resume for Acme" },
        guide: null,
        application_id: e.id,
        interview_round_id: "round-2",
        interview_round_revision: 1,
        interview_stage: "technical",
        key_requirements: ["Threat modelling", "Secure code review"],
        tech_stack: ["Go", "Kubernetes"],
      };
    },
  ],

  // Documents
  ["GET", "/v1/documents", ({ state }) => state.data.documents.map(documentRecord)],
  [
    "POST",
    "/v1/documents",
    async ({ state, form }) => {
      const file = form?.get("file");
      const kind = form?.get("kind");
      if (!file || typeof file === "string" || !kind) {
        throw new HttpError(422, { detail: [{ loc: ["body", "file"], msg: "Field required", type: "missing" }] });
      }
      // The backend decides what it reads; the app only checks the size before sending.
      if (file.size > MAX_DOCUMENT_BYTES) throw detail(413, "That file is over 10 MB.");
      if (!/\.(pdf|docx|txt|md)$/i.test(file.name ?? "")) throw detail(415, "Velto reads PDF, DOCX, TXT and MD files.");
      const doc = {
        id: newId("d"),
        title: (file.name || "Document").replace(/\.[^.]+$/, ""),
        kind: String(kind),
        filename: file.name || null,
        size_bytes: file.size,
        created_at: new Date().toISOString(),
        status: "ready",
        text: await file.text(),
        editable: false,
      };
      state.data.documents.unshift(doc);
      return { status: 201, json: documentRecord(doc) };
    },
  ],
  [
    "POST",
    "/v1/documents/text",
    ({ state, body }) => {
      requireFields(body, "title", "kind", "text");
      const doc = {
        id: newId("d"),
        title: body.title,
        kind: body.kind,
        filename: null,
        size_bytes: Buffer.byteLength(String(body.text)),
        created_at: new Date().toISOString(),
        status: "ready",
        text: body.text,
        editable: true,
      };
      state.data.documents.unshift(doc);
      return { status: 201, json: documentRecord(doc) };
    },
  ],
  [
    "GET",
    "/v1/documents/:doc/text",
    ({ state, params }) => {
      const d = pickDocument(state, params.doc);
      return { title: d.title, kind: d.kind, text: d.text, editable: d.editable };
    },
  ],
  [
    "PATCH",
    "/v1/documents/:doc",
    ({ state, params, body }) => {
      requireFields(body, "title", "kind");
      const d = pickDocument(state, params.doc);
      d.title = body.title;
      d.kind = body.kind;
      if (typeof body.text === "string") {
        if (!d.editable) throw detail(400, "This document's text can't be edited.");
        d.text = body.text;
      }
      return documentRecord(d);
    },
  ],
  [
    "DELETE",
    "/v1/documents/:doc",
    ({ state, params }) => {
      pickDocument(state, params.doc);
      state.data.documents = state.data.documents.filter((d) => d.id !== params.doc);
      return noContent;
    },
  ],

  // Sessions and review
  [
    "POST",
    "/v1/sessions",
    ({ state, body }) => {
      requireFields(body, "title", "type", "language", "length", "style", "auto_answer", "document_ids");
      if (state.data.minutesLeft <= 0) throw detail(402, "You're out of interview minutes.");
      const s = {
        id: newId("s"),
        title: body.title,
        type: body.type,
        status: "created",
        role: body.role ?? null,
        company: body.company ?? null,
        language: body.language,
        answer_language: body.answer_language ?? null,
        started_at: null,
        created_at: new Date().toISOString(),
        duration_seconds: null,
        question_count: 0,
        video: body.video === true,
        mock: body.mock ?? null,
        document_ids: body.document_ids,
      };
      state.data.sessions.unshift(s);
      return { status: 201, json: s };
    },
  ],
  ["GET", "/v1/sessions", ({ state }) => state.data.sessions.map(summary)],
  ...historyRoutes({ pickSession, requireFields, newId, summary, noContent }),

  // Live session
  [
    "POST",
    "/v1/sessions/:id/live-ticket",
    ({ state, params, email }) => {
      const s = pickSession(state, params.id);
      if (s.status === "ended") throw detail(409, "This session has ended.");
      return { ticket: issueTicket(state, s.id) };
    },
  ],
  ["POST", "/v1/sessions/:id/end", ({ state, params }) => (pickSession(state, params.id), state.endSession(params.id), noContent)],
  [
    "POST",
    "/v1/sessions/:id/screenshots",
    ({ state, params, form }) => screenshotRefusal(state) ?? (pickSession(state, params.id), receiveScreenshot(state, params.id, form)),
  ],
  [
    "POST",
    "/v1/sessions/:id/answers/:answer/walkthrough",
    ({ state, params }) => (
      pickSession(state, params.id),
      {
        intuition: "Build an index once, then every query is a lookup.",
        commentary: ["Read the input into a list.", "Build the index in one pass.", "Answer each query from the index in O(1)."],
        complexity_defense: "One linear pass to build the index, then constant time per query.",
      }
    ),
  ],
  [
    "PUT",
    "/v1/sessions/:id/answers/:answer/feedback",
    ({ state, params, body }) => (requireFields(body, "rating", "reason"), pickSession(state, params.id), noContent),
  ],
  [
    "POST",
    "/v1/sessions/:id/defense",
    ({ state, params, body }) => (requireFields(body, "notes"), pickSession(state, params.id), DEFENSE_CARD),
  ],
  [
    "POST",
    "/v1/sessions/:id/defense-file",
    ({ state, params, form }) => {
      pickSession(state, params.id);
      const file = form?.get("file");
      if (!file || typeof file === "string") throw new HttpError(422, { detail: [{ loc: ["body", "file"], msg: "Field required", type: "missing" }] });
      if (file.size > 5 * 1024 * 1024) throw detail(413, "Upload a file smaller than 5 MB.");
      state.events.emit("defense-file", { sessionId: params.id, file });
      return DEFENSE_CARD;
    },
  ],
  // One companion code per session until it is stopped.
  [
    "POST",
    "/v1/sessions/:id/companion",
    ({ state, params }) => {
      const s = pickSession(state, params.id);
      s.companion_code ??= randomBytes(9).toString("base64url");
      return { code: s.companion_code };
    },
  ],
  ["DELETE", "/v1/sessions/:id/companion", ({ state, params }) => (delete pickSession(state, params.id).companion_code, noContent)],
  [
    "GET",
    "/v1/voice",
    () => ({
      available: true,
      can_choose: true,
      voices: [
        { id: "aria", name: "Aria" },
        { id: "bram", name: "Bram" },
      ],
      default_voice: "aria",
    }),
  ],
  [
    "POST",
    "/v1/voice/speak",
    ({ body }) => {
      requireFields(body, "text", "voice", "session_id");
      return {
        status: 200,
        buffer: spokenClip(body.text),
        headers: { "Content-Type": "audio/wav", "X-Velto-Speed": String(body.speed ?? 1) },
      };
    },
  ],

  // Session setup
  ["GET", "/v1/workspaces", ({ state }) => state.data.workspaces],
  [
    "POST",
    "/v1/workspaces",
    ({ state, body }) => {
      requireFields(body, "name");
      const w = { id: newId("w"), name: body.name, company: null, session_count: 0, ...workspaceFields(body) };
      state.data.workspaces.push(w);
      return { status: 201, json: w };
    },
  ],
  [
    "PUT",
    "/v1/workspaces/:ws",
    ({ state, params, body }) => {
      requireFields(body, "name", "company");
      const w = state.data.workspaces.find((x) => x.id === params.ws);
      if (!w) throw detail(404, "Saved setup not found.");
      Object.assign(w, workspaceFields(body), { name: body.name, company: body.company });
      return w;
    },
  ],
  [
    "DELETE",
    "/v1/workspaces/:ws",
    ({ state, params }) => {
      state.data.workspaces = state.data.workspaces.filter((w) => w.id !== params.ws);
      return noContent;
    },
  ],
  ["GET", "/v1/stories", ({ state }) => state.data.stories],
  ["GET", "/v1/resumes", ({ state }) => state.data.resumes],
  [
    "GET",
    "/v1/preflight",
    ({ state }) => {
      const left = Math.floor(state.data.minutesLeft);
      return {
        checks: [
          left > 0
            ? { id: "minutes", label: "Interview minutes", status: "ok", severity: "blocker", detail: `${left} minutes left.`, fix: null }
            : {
                id: "minutes",
                label: "Interview minutes",
                status: "fail",
                severity: "blocker",
                detail: "No interview minutes left.",
                fix: "Buy minutes to start a session.",
              },
          { id: "transcription", label: "Transcription", status: "ok", severity: "blocker", detail: "Ready.", fix: null },
          { id: "version", label: "App version", status: "ok", severity: "info", detail: "Up to date.", fix: null },
        ],
      };
    },
  ],

  // Administration
  ["GET", "/v1/admin/status", ({ account }) => ({ is_admin: Boolean(account.admin) })],
  ["GET", "/v1/admin/config", ({ state, account }) => (admin(account), state.adminConfig)],
  [
    "PUT",
    "/v1/admin/config",
    ({ state, account, body }) => {
      admin(account);
      const fields = ["llm_provider", "stt_provider", "deepseek_base_url", "deepseek_model", "deepseek_reasoning_model", "deepgram_model"];
      requireFields(body, ...fields);
      for (const f of fields) state.adminConfig[f] = body[f];
      for (const k of ["deepseek", "deepgram"]) {
        const key = body[`${k}_api_key`];
        if (typeof key === "string") state.adminConfig[`${k}_api_key_set`] = key !== "";
      }
      return state.adminConfig;
    },
  ],
  ["GET", "/v1/admin/latency", ({ account, query }) => (admin(account), latencyReport(days(query)))],
  ["GET", "/v1/admin/feedback", ({ account, query }) => (admin(account), feedbackReport(days(query)))],
  ["GET", "/v1/admin/costs", ({ account, query }) => (admin(account), costReport(days(query)))],
  ...updateRoutes,
];

function admin(account) {
  if (!account.admin) throw detail(403, "Administrators only.");
}

function days(query) {
  const n = Number(query.get("days"));
  if (!Number.isInteger(n) || n < 1 || n > 365) throw detail(422, "days must be a whole number from 1 to 365.");
  return n;
}

const compiled = routes.map(([method, pattern, handler, opts = {}]) => {
  const names = [];
  const source = pattern
    .split("/")
    .map((seg) => {
      if (seg.startsWith(":")) {
        names.push(seg.slice(1));
        return "([^/]+)";
      }
      return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  return { method, pattern, regex: new RegExp(`^${source}$`), names, handler, public: Boolean(opts.public) };
});

// ---- Server ----

function corsHeaders(req) {
  const origin = req.headers.origin;
  const h = { "Access-Control-Expose-Headers": EXPOSED_HEADERS, Vary: "Origin" };
  if (origin) {
    h["Access-Control-Allow-Origin"] = origin;
    // Credentials are allowed so that a client that sent cookies would be caught doing so.
    h["Access-Control-Allow-Credentials"] = "true";
  } else {
    h["Access-Control-Allow-Origin"] = "*";
  }
  return h;
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function matchFault(state, method, pathname) {
  const i = state.faults.findIndex((f) => {
    if (f.method && f.method.toUpperCase() !== method) return false;
    if (f.path === undefined) return true;
    return f.path.startsWith("^") ? new RegExp(f.path).test(pathname) : f.path === pathname;
  });
  if (i < 0) return null;
  const f = state.faults[i];
  if (f.times !== null && f.times !== undefined) {
    f.times -= 1;
    if (f.times <= 0) state.faults.splice(i, 1);
  }
  return f;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function handle(state, req, res, control) {
  const url = new URL(req.url, "http://backend.invalid");
  const cors = corsHeaders(req);
  const requestId = randomBytes(8).toString("hex");
  const send = (status, payload, headers = {}) => {
    const isBuffer = Buffer.isBuffer(payload);
    const isText = typeof payload === "string";
    const body = payload === undefined ? "" : isBuffer || isText ? payload : JSON.stringify(payload);
    res.writeHead(status, {
      ...cors,
      "X-Request-ID": requestId,
      "Cache-Control": "no-store",
      "Set-Cookie": "velto_fake_session=1; Path=/; SameSite=Lax; HttpOnly",
      ...(payload === undefined || isBuffer || isText ? {} : { "Content-Type": "application/json" }),
      ...headers,
    });
    res.end(status === 204 || status === 304 ? undefined : body);
  };

  if (req.method === "OPTIONS") {
    res.writeHead(204, {
      ...cors,
      "Access-Control-Allow-Methods": "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS",
      "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "Authorization, Content-Type",
      "Access-Control-Max-Age": "600",
    });
    res.end();
    return;
  }

  const raw = await readBody(req);

  if (url.pathname.startsWith("/__control/")) {
    await control(url, req, raw, send);
    return;
  }

  const contentType = req.headers["content-type"] ?? null;
  let json = null;
  let form = null;
  if (contentType?.startsWith("application/json") && raw.length) {
    try {
      json = JSON.parse(raw.toString("utf8"));
    } catch {
      json = undefined;
    }
  } else if (contentType?.startsWith("multipart/form-data")) {
    try {
      form = await new Request("http://backend.invalid/", { method: "POST", headers: { "content-type": contentType }, body: raw }).formData();
    } catch {
      form = null;
    }
  }
  const record = {
    method: req.method,
    path: url.pathname,
    query: url.search,
    headers: { ...req.headers },
    contentType,
    body: contentType?.startsWith("multipart/form-data") ? null : raw.toString("utf8"),
    json: json === undefined ? null : json,
    form: form
      ? [...form.entries()].map(([name, v]) =>
          typeof v === "string" ? { name, value: v } : { name, filename: v.name, type: v.type, size: v.size },
        )
      : null,
    at: Date.now(),
  };
  state.requests.push(record);

  const fault = matchFault(state, req.method, url.pathname);
  if (fault) {
    // Accepted and never answered: the client's own time-out must end it.
    if (fault.hang) return;
    if (fault.delayMs) await sleep(fault.delayMs);
    // Held until the test clears its faults, then answered as usual.
    while (fault.untilCleared && state.faults.includes(fault)) await sleep(20);
    if (fault.stallBody) {
      // Headers and the start of a body, then nothing until the client gives up.
      res.writeHead(fault.status ?? 200, { ...cors, "X-Request-ID": requestId, "Content-Type": "application/json", ...fault.headers });
      res.write(typeof fault.body === "string" ? fault.body : '{"partial":');
      return;
    }
    if (fault.status !== undefined || fault.body !== undefined) {
      const body = fault.body === undefined ? undefined : fault.body;
      send(fault.status ?? 200, body, fault.headers ?? {});
      return;
    }
  }

  const method = req.method === "HEAD" ? "GET" : req.method;
  let found = null;
  let pathMatched = false;
  for (const r of compiled) {
    const m = r.regex.exec(url.pathname);
    if (!m) continue;
    pathMatched = true;
    if (r.method !== method) continue;
    found = { route: r, params: Object.fromEntries(r.names.map((n, i) => [n, decodeURIComponent(m[i + 1])])) };
    break;
  }
  try {
    if (!found) throw pathMatched ? detail(405, "Method Not Allowed") : detail(404, "Not Found");
    if (json === undefined) throw detail(400, "The request body isn't valid JSON.");
    let email = null;
    let account = null;
    if (!found.route.public) {
      const auth = req.headers.authorization ?? "";
      const token = auth.startsWith("Bearer ") ? auth.slice(7) : null;
      email = token ? state.tokens.get(token) ?? null : null;
      if (!email) throw detail(401, "Not authenticated.");
      account = state.data.users.get(email);
      if (account.suspended) {
        throw new HttpError(403, { detail: { code: "account_suspended", message: "This account is suspended. Contact support." } });
      }
    }
    const out = await found.route.handler({ state, req, params: found.params, query: url.searchParams, body: json, form, email, account });
    if (out && typeof out === "object" && "status" in out && typeof out.status === "number" && !Array.isArray(out)) {
      const payload = out.buffer ?? out.text ?? out.json;
      send(out.status, payload, out.headers ?? {});
    } else {
      send(200, out);
    }
  } catch (err) {
    if (err instanceof HttpError) send(err.status, err.body);
    else send(500, { detail: `Fake backend error: ${err?.message ?? err}` });
  }
}

export async function startFakeBackend(options = {}) {
  const host = options.host ?? "127.0.0.1";
  const state = createState(options.scenario ?? "demo");
  screenshotState(state, options.screenshots);

  const api = {
    state,
    requests: () => state.requests.slice(),
    clearRequests: () => void (state.requests.length = 0),
    // Scripts a fault: { method?, path? ("^…" for a pattern), status?, body?, headers?, delayMs?,
    // stallBody?, hang? (no reply at all), untilCleared? (the reply waits for clearFaults),
    // times? (default 1; null = until cleared) }.
    fault: (f) => {
      state.faults.push({ times: 1, ...f });
    },
    clearFaults: () => void (state.faults.length = 0),
    reset: () => state.reset(),
    signIn: (email = "demo@velto.test") => state.issueToken(email),
    // The uploaded pictures ({sessionId, filename, type, bytes: Base64}), and the endpoint's mode.
    screenshots: () => receivedScreenshots(state),
    setScreenshotMode: (mode) => setScreenshotMode(state, mode),
    // The binary (audio) messages a session's live sockets received, in order.
    liveAudio: (sessionId) => liveAudio(state, sessionId),
    // The text messages they received, parsed, in order.
    liveTexts: (sessionId) => liveTexts(state, sessionId),
    publishRelease: (release) => publishRelease(state, release),
  };

  const control = async (url, req, raw, send) => {
    const body = raw.length ? JSON.parse(raw.toString("utf8")) : null;
    const route = `${req.method} ${url.pathname}`;
    switch (route) {
      case "GET /__control/requests":
        return send(200, state.requests);
      case "DELETE /__control/requests":
        api.clearRequests();
        return send(204);
      case "POST /__control/faults":
        api.fault(body ?? {});
        return send(204);
      case "DELETE /__control/faults":
        api.clearFaults();
        return send(204);
      case "POST /__control/reset":
        api.reset();
        return send(204);
      case "GET /__control/screenshots":
        return send(200, api.screenshots());
      case "PUT /__control/screenshots":
        api.setScreenshotMode(body?.mode);
        return send(204);
      case "POST /__control/token":
        return send(200, { token: api.signIn(body?.email) });
      default:
        return send(404, { detail: "Not Found" });
    }
  };

  // options.tls = { key, cert }: serve https (the update endpoint must be https).
  const listener = (req, res) => {
    handle(state, req, res, control).catch((err) => {
      if (!res.headersSent) res.writeHead(500, { "Content-Type": "text/plain" });
      res.end(String(err?.message ?? err));
    });
  };
  const server = options.tls ? createTlsServer(options.tls, listener) : createServer(listener);

  const live = attachLive(server, state);

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 0, host, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const port = server.address().port;
  const hostPart = host.includes(":") ? `[${host}]` : host;
  return {
    ...api,
    server,
    port,
    url: `${options.tls ? "https" : "http"}://${hostPart}:${port}`,
    async stop() {
      if (live && typeof live.close === "function") await live.close();
      server.closeAllConnections();
      await new Promise((r) => server.close(() => r()));
    },
  };
}

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (["--scenario", "--host", "--port", "--screenshots", "--sign-ins"].includes(a)) out[a.slice(2)] = argv[++i];
    else if (a.startsWith("--") && a.includes("=")) {
      const [k, v] = a.slice(2).split("=", 2);
      out[k] = v;
    } else throw new Error(`unknown argument: ${a}`);
  }
  return out;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const args = parseArgs(process.argv.slice(2));
  const backend = await startFakeBackend({
    scenario: args.scenario ?? "demo",
    host: args.host ?? "127.0.0.1",
    port: args.port ? Number(args.port) : 8000,
    screenshots: args.screenshots,
  });
  if (args["sign-ins"]) keepSignIns(backend.state, args["sign-ins"]);
  console.log(`fake backend (${backend.state.scenario}) listening on ${backend.url}`);
  const stop = () => backend.stop().then(() => process.exit(0));
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

// The backend's endpoints as methods of the REST client: method, path, query, body and time-out of each.
import {
  apiBaseUrl,
  clientContext,
  localTzOffset,
  queryString,
  sendRequest,
  tzOffsetQuery,
  type ClientContext,
  type RequestOptions,
} from "./client";

export type Json = Record<string, unknown>;

export interface User {
  email: string;
  name: string | null;
  email_verified: boolean;
  approval_pending: boolean;
  store_transcripts: boolean;
  country: string | null;
  /** The interview languages this account is offered; missing or empty means English only. */
  live_languages?: string[] | null;
  [key: string]: unknown;
}

export type AuthResult =
  | { access_token: string; user: User; two_factor_required?: undefined }
  | { two_factor_required: true; challenge: string; access_token?: undefined };

export interface AuthConfig {
  google: boolean;
  email_verification?: string;
  [key: string]: unknown;
}

export interface Entitlements {
  label: string;
  credits: { interview_minutes_left: number; resume: number | null; welcome_missed: boolean } | null;
  limits: {
    max_session_minutes: number | null;
    live_minutes: number | null;
    mock_minutes: number | null;
    screenshots: number | null;
  };
  usage: { live_minutes: number; mock_minutes: number; screenshots: number };
  [key: string]: unknown;
}

export interface TrackerEntry {
  id: string;
  company: string;
  title: string;
  status: string;
  next_at: string | null;
  status_at: string;
  round_type: "hr" | "technical" | "managerial" | "final" | null;
  round_number: number | null;
  [key: string]: unknown;
}

export type SessionType = "interview" | "meeting" | "coding" | "assessment" | "phone" | "mock";

export interface SessionSummary {
  id: string;
  title: string;
  type: SessionType;
  status: string;
  role: string | null;
  company: string | null;
  language: string;
  answer_language: string | null;
  started_at: string | null;
  created_at: string;
  duration_seconds: number | null;
  question_count: number;
  video: boolean;
  [key: string]: unknown;
}

export type DocumentKind = "resume" | "job_description" | "notes" | "other";

export interface Document {
  id: string;
  title: string;
  kind: DocumentKind;
  filename: string | null;
  size_bytes: number | null;
  created_at: string;
  status: string;
  [key: string]: unknown;
}

export interface Progress {
  points: { id: string; overall_score: number | null }[];
  [key: string]: unknown;
}

// The tracked-interview context fields that go into a session (from `interviewSessionContext`).
export interface TrackerContextFields {
  application_id?: string | null;
  interview_round_id?: string | null;
  interview_round_revision?: number | string | null;
  role?: string | null;
  company?: string | null;
  interview_stage?: string | null;
  key_requirements?: unknown;
  tech_stack?: unknown;
}

export interface MockOptions {
  interviewType: string;
  difficulty: string;
  durationMinutes: number;
  persona: string;
  negotiation?: { offer: string; company?: string; target?: string };
}

// What the setup screen chose; `createSession` turns it into the session request.
export interface SessionDraft {
  title: string;
  type: SessionType;
  tracker?: TrackerContextFields | null;
  role?: string;
  language: string;
  answerLanguage?: string | null;
  length: string;
  style: string;
  autoAnswer: boolean;
  documentIds: string[];
  workspaceId?: string | null;
  instructions?: string;
  mock?: MockOptions | null;
}

// The current choices a saved setup is made from.
export interface SetupChoices {
  role: string | null;
  sessionType: SessionType;
  language: string;
  answerLanguage: string | null;
  length: string;
  style: string;
  autoAnswer: boolean;
  notes: string | null;
  documentIds: string[];
}

export interface AdminConfigFields {
  llm_provider: string;
  stt_provider: string;
  deepseek_base_url: string;
  deepseek_model: string;
  deepseek_reasoning_model: string;
  deepgram_model: string;
}

// A key typed into the settings screen (sent trimmed when not blank), or "remove" to delete the stored one.
export type AdminKeyChange = string | { remove: true } | null | undefined;

export interface SpeakRequest {
  text: string;
  voice: string | null;
  sessionId?: string | null;
  speed?: number | null;
}

const enc = encodeURIComponent;

function put(target: Json, key: string, value: unknown, when: boolean): void {
  if (when) target[key] = value;
}

export function sessionRequestBody(draft: SessionDraft): Json {
  const isMock = draft.type === "mock";
  const body: Json = { title: draft.title, type: draft.type };
  const t = draft.tracker;
  if (t) {
    put(body, "application_id", t.application_id, t.application_id != null);
    const round = t.interview_round_id != null && t.interview_round_revision != null;
    put(body, "interview_round_id", t.interview_round_id, round);
    put(body, "interview_round_revision", t.interview_round_revision, round);
    for (const key of ["role", "company", "interview_stage", "key_requirements", "tech_stack"] as const) {
      put(body, key, t[key], t[key] != null);
    }
  }
  const role = draft.role?.trim() ?? "";
  put(body, "role", role, role !== "");
  body.language = isMock ? "en" : draft.language;
  put(body, "answer_language", draft.answerLanguage, !isMock && !!draft.answerLanguage);
  body.length = draft.length;
  body.style = draft.style;
  body.auto_answer = isMock ? false : draft.autoAnswer;
  body.document_ids = draft.documentIds;
  put(body, "workspace_id", draft.workspaceId, !!draft.workspaceId);
  const instructions = draft.instructions?.trim() ?? "";
  put(body, "instructions", instructions, instructions !== "");
  if (isMock && draft.mock) {
    const m = draft.mock;
    const isNegotiation = m.interviewType === "negotiation";
    const mock: Json = {
      interview_type: m.interviewType,
      difficulty: m.difficulty,
      duration_minutes: m.durationMinutes,
      persona: isNegotiation ? "recruiter" : m.persona,
    };
    if (isNegotiation && m.negotiation) {
      const n: Json = { offer: m.negotiation.offer.trim() };
      const company = m.negotiation.company?.trim() ?? "";
      const target = m.negotiation.target?.trim() ?? "";
      put(n, "company", company, company !== "");
      put(n, "target", target, target !== "");
      mock.negotiation = n;
    }
    body.mock = mock;
  }
  return body;
}

// The setup's own languages, as the caller chose them (the setup screen makes a mock setup English).
export function setupChoicesBody(c: SetupChoices): Json {
  const role = c.role?.trim() ?? "";
  const notes = c.notes?.trim() ?? "";
  return {
    role: role === "" ? null : role,
    session_type: c.sessionType,
    language: c.language,
    answer_language: c.answerLanguage || null,
    length: c.length,
    style: c.style,
    auto_answer: c.autoAnswer,
    notes: notes === "" ? null : notes,
    document_ids: c.documentIds,
  };
}

export function createApiClient(ctx: ClientContext) {
  const json = <T>(path: string, options: RequestOptions = {}) => sendRequest(ctx, path, options) as Promise<T>;
  const post = <T>(path: string, body?: unknown, options: RequestOptions = {}) =>
    json<T>(path, { ...options, method: "POST", body: body === undefined ? undefined : JSON.stringify(body) });
  const withBody = <T>(method: string, path: string, body: unknown) =>
    json<T>(path, { method, body: JSON.stringify(body) });
  const del = (path: string) => json<unknown>(path, { method: "DELETE" });
  const s = (id: string) => `/v1/sessions/${enc(id)}`;

  return {
    baseUrl: ctx.baseUrl,
    call: <T = unknown>(path: string, options: RequestOptions = {}) => json<T>(path, options),

    // Account and sign-in
    authConfig: () => json<AuthConfig>("/v1/auth/config"),
    login: (email: string, password: string) =>
      post<AuthResult>("/v1/auth/login", { email: email.trim(), password }),
    loginSecondStep: (code: string, challenge: string | null) =>
      post<AuthResult>("/v1/auth/login/2fa", { code, challenge: challenge ?? null }),
    desktopExchange: (code: string, verifier: string) =>
      post<AuthResult>("/v1/auth/desktop/exchange", { code, verifier }),
    requestVerification: () => post<unknown>("/v1/auth/verify-email/request"),
    me: () => json<User>("/v1/auth/me"),
    updatePrivacy: (storeTranscripts: boolean) =>
      withBody<User>("PATCH", "/v1/auth/me/privacy", { store_transcripts: storeTranscripts }),
    logoutAll: () => post<unknown>("/v1/auth/logout-all"),

    // Plans, usage and the job tracker
    listPlans: () => json<Json[]>("/v1/plans"),
    entitlements: () => json<Entitlements>("/v1/entitlements"),
    progress: (tzOffset: number = localTzOffset()) =>
      json<Progress>(`/v1/progress${queryString({ tz_offset: tzOffset })}`),
    jobTracker: () => json<TrackerEntry[]>("/v1/jobs/tracker"),
    interviewSessionContext: (entryId: string, tzOffset: number = localTzOffset()) =>
      post<Json>(`/v1/jobs/tracker/${enc(entryId)}/session-context${queryString({ tz_offset: tzOffset })}`),

    // Documents
    listDocuments: () => json<Document[]>("/v1/documents"),
    uploadDocument: (file: Blob, kind: DocumentKind, fileName?: string) => {
      const form = new FormData();
      if (fileName) form.append("file", file, fileName);
      else form.append("file", file);
      form.append("kind", kind);
      return json<Document>("/v1/documents", { method: "POST", body: form });
    },
    createTextDocument: (doc: { title: string; kind: DocumentKind; text: string }) =>
      post<Document>("/v1/documents/text", { title: doc.title, kind: doc.kind, text: doc.text }),
    getDocumentText: (id: string) =>
      json<{ title: string; kind: DocumentKind; text: string; editable: boolean }>(`/v1/documents/${enc(id)}/text`),
    updateDocument: (id: string, doc: { title: string; kind: DocumentKind; text?: string; editable: boolean }) => {
      const body: Json = { title: doc.title, kind: doc.kind };
      put(body, "text", doc.text, doc.editable && typeof doc.text === "string" && doc.text.trim() !== "");
      return withBody<Document>("PATCH", `/v1/documents/${enc(id)}`, body);
    },
    deleteDocument: (id: string) => del(`/v1/documents/${enc(id)}`),

    // Sessions and review
    createSession: (draft: SessionDraft) => post<Json>("/v1/sessions", sessionRequestBody(draft)),
    listSessions: () => json<SessionSummary[]>("/v1/sessions"),
    getSession: (id: string) => json<Json>(s(id)),
    reviewSession: (id: string) => post<unknown>(`${s(id)}/review`),
    retryReport: (id: string) => post<unknown>(`${s(id)}/report/retry`),
    deleteSession: (id: string) => del(s(id)),
    deleteTranscript: (id: string) => del(`${s(id)}/transcript`),
    followUp: (id: string, refresh = false) => post<Json>(`${s(id)}/follow-up${refresh ? "?refresh=true" : ""}`),
    drillSession: (id: string, question?: number | string) =>
      post<Json>(`${s(id)}/drill`, question === undefined ? undefined : { question }),
    exportSessionMarkdown: (id: string) =>
      sendRequest(ctx, `${s(id)}/export.md${tzOffsetQuery()}`, {}, "text") as Promise<string>,
    debrief: (id: string) => json<Json>(`${s(id)}/debrief`),
    retryDebrief: (id: string, questionId: string, answer: string) =>
      post<Json>(`${s(id)}/debrief/${enc(questionId)}/retry`, { answer }, { timeoutMs: 150_000 }),
    saveAnswer: (answer: { question: string; answer: string; sessionId: string }) =>
      post<unknown>("/v1/answers", { question: answer.question, answer: answer.answer, session_id: answer.sessionId }),

    // Live session
    liveTicket: (id: string) => post<{ ticket: string }>(`${s(id)}/live-ticket`),
    endSession: (id: string) => post<unknown>(`${s(id)}/end`),
    uploadScreenshot: (id: string, png: Blob) => {
      const form = new FormData();
      form.append("image", png, "screenshot.png");
      return json<unknown>(`${s(id)}/screenshots`, { method: "POST", body: form });
    },
    spokenWalkthrough: (id: string, answerId: string) =>
      post<Json>(`${s(id)}/answers/${enc(answerId)}/walkthrough`),
    rateAnswer: (id: string, answerId: string, rating: string | number | null, reason: string | null) =>
      withBody<unknown>("PUT", `${s(id)}/answers/${enc(answerId)}/feedback`, { rating, reason: reason ?? null }),
    defenseNotes: (id: string, notes: string) =>
      post<Json>(`${s(id)}/defense`, { notes }, { timeoutMs: 150_000 }),
    defenseFile: (id: string, file: Blob, fileName: string, notes: string) => {
      const form = new FormData();
      form.append("file", file, fileName);
      form.append("notes", notes ?? "");
      return json<Json>(`${s(id)}/defense-file`, { method: "POST", body: form, timeoutMs: 150_000 });
    },
    startCompanion: (id: string) => post<{ code: string }>(`${s(id)}/companion`),
    stopCompanion: (id: string) => del(`${s(id)}/companion`),
    voiceStatus: () =>
      json<{ available: boolean; can_choose: boolean; voices: unknown[]; default_voice: string | null }>("/v1/voice"),
    speak: (req: SpeakRequest, signal?: AbortSignal) => {
      const body: Json = { text: req.text, voice: req.voice, session_id: req.sessionId ?? null };
      put(body, "speed", req.speed, typeof req.speed === "number" && req.speed !== 1);
      return sendRequest(
        ctx,
        "/v1/voice/speak",
        { method: "POST", body: JSON.stringify(body), signal, timeoutMs: 15_000 },
        "response",
      ) as Promise<Response>;
    },

    // Session setup
    listWorkspaces: () => json<Json[]>("/v1/workspaces"),
    createWorkspace: (choices: SetupChoices, name: string) =>
      post<Json>("/v1/workspaces", { ...setupChoicesBody(choices), name: name.trim() }),
    updateWorkspace: (id: string, choices: SetupChoices, saved: { name: string; company: string | null }) =>
      withBody<Json>("PUT", `/v1/workspaces/${enc(id)}`, {
        ...setupChoicesBody(choices),
        name: saved.name,
        company: saved.company,
      }),
    deleteWorkspace: (id: string) => del(`/v1/workspaces/${enc(id)}`),
    listStories: () => json<unknown[]>("/v1/stories"),
    listResumes: () => json<Json[]>("/v1/resumes"),
    preflight: (opts: { appVersion?: string | null; refresh?: boolean } = {}) =>
      json<{ checks: Json[] }>(
        `/v1/preflight${queryString({ app_version: opts.appVersion, refresh: opts.refresh ? "true" : null })}`,
      ),

    // Administration
    adminStatus: () => json<{ is_admin: boolean }>("/v1/admin/status"),
    getAdminConfig: () => json<Json>("/v1/admin/config"),
    updateAdminConfig: (
      fields: AdminConfigFields,
      keys: { deepseek?: AdminKeyChange; deepgram?: AdminKeyChange } = {},
    ) => {
      const body: Json = {
        llm_provider: fields.llm_provider,
        stt_provider: fields.stt_provider,
        deepseek_base_url: fields.deepseek_base_url,
        deepseek_model: fields.deepseek_model,
        deepseek_reasoning_model: fields.deepseek_reasoning_model,
        deepgram_model: fields.deepgram_model,
      };
      for (const [name, change] of [
        ["deepseek_api_key", keys.deepseek],
        ["deepgram_api_key", keys.deepgram],
      ] as const) {
        if (typeof change === "string") put(body, name, change.trim(), change.trim() !== "");
        else if (change && change.remove) body[name] = "";
      }
      return withBody<Json>("PUT", "/v1/admin/config", body);
    },
    getLatency: (days = 7) => json<Json>(`/v1/admin/latency?days=${days}`),
    getFeedbackReport: (days = 30) => json<Json>(`/v1/admin/feedback?days=${days}`),
    getCosts: (days = 30) => json<Json>(`/v1/admin/costs?days=${days}`),
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;

export const apiClient: ApiClient = createApiClient(clientContext(apiBaseUrl));

// @vitest-environment node
// Every endpoint method against the recording stand-in backend: method, path, query, exact body, content
// type and time-out on the wire, and a successful reply from the stand-in (its own contract check).
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useStandInServer } from "../../test/stand-in-server";
import { setAuthToken } from "./client";
import type { ApiClient, SessionDraft, SetupChoices } from "./endpoints";

// Ids with a blank, a "/" and a non-ASCII letter prove that ids are URI-component-encoded.
const SID = "s 1/ü";
const DOC = "d 1/x";
const WS = "w 1/x";
const ENTRY = "t 1/x";
const S = "/v1/sessions/s%201%2F%C3%BC";

const t = useStandInServer();
beforeEach(() => {
  const data = t.backend.state.data;
  data.sessions.push({ ...data.sessions[0], id: SID, status: "live" });
  data.documents.push({ ...data.documents[1], id: DOC });
  data.workspaces.push({ ...data.workspaces[0], id: WS });
  data.tracker.push({ ...data.tracker[0], id: ENTRY });
  setAuthToken(t.backend.signIn());
});

const draft: SessionDraft = {
  title: "Interview · Engineer",
  type: "interview",
  role: "  Engineer  ",
  language: "de",
  answerLanguage: "en",
  length: "auto",
  style: "natural",
  autoAnswer: true,
  documentIds: ["d-resume"],
  workspaceId: null,
  instructions: "   ",
};

const choices: SetupChoices = {
  role: "  ",
  sessionType: "interview",
  language: "de",
  answerLanguage: "",
  length: "short",
  style: "concise",
  autoAnswer: false,
  notes: " Be brief ",
  documentIds: ["d-job"],
};

const adminFields = {
  llm_provider: "deepseek",
  stt_provider: "deepgram",
  deepseek_base_url: "https://api.deepseek.com",
  deepseek_model: "deepseek-chat",
  deepseek_reasoning_model: "deepseek-reasoner",
  deepgram_model: "nova-3",
};

type Body = Record<string, unknown> | undefined | { form: Record<string, string | { filename: string }> };

interface Row {
  call: (api: ApiClient) => Promise<unknown>;
  method: string;
  path: string;
  query?: string;
  body?: Body;
  timeout?: number;
  reply?: (value: unknown) => void | Promise<void>;
  before?: () => void;
}

const png = () => new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: "image/png" });
const tz = `?tz_offset=${-new Date().getTimezoneOffset() || 0}`;

const rows: Record<string, Row> = {
  // Account and sign-in
  authConfig: { call: (a) => a.authConfig(), method: "GET", path: "/v1/auth/config" },
  login: {
    call: (a) => a.login("  demo@velto.test ", "velto-demo"),
    method: "POST",
    path: "/v1/auth/login",
    body: { email: "demo@velto.test", password: "velto-demo" },
    reply: (v) => expect(v).toMatchObject({ access_token: expect.any(String), user: { email: "demo@velto.test" } }),
  },
  "loginSecondStep without a challenge sends null": {
    call: (a) => a.loginSecondStep("123456", null).catch((e) => e),
    method: "POST",
    path: "/v1/auth/login/2fa",
    body: { code: "123456", challenge: null },
    reply: (v) => expect(v).toMatchObject({ status: 400 }),
  },
  desktopExchange: {
    call: (a) => a.desktopExchange("gc-none", "v".repeat(43)).catch((e) => e),
    method: "POST",
    path: "/v1/auth/desktop/exchange",
    body: { code: "gc-none", verifier: "v".repeat(43) },
    reply: (v) => expect(v).toMatchObject({ status: 400 }),
  },
  requestVerification: { call: (a) => a.requestVerification(), method: "POST", path: "/v1/auth/verify-email/request" },
  me: { call: (a) => a.me(), method: "GET", path: "/v1/auth/me" },
  updatePrivacy: {
    call: (a) => a.updatePrivacy(false),
    method: "PATCH",
    path: "/v1/auth/me/privacy",
    body: { store_transcripts: false },
    reply: (v) => expect(v).toMatchObject({ store_transcripts: false }),
  },
  logoutAll: { call: (a) => a.logoutAll(), method: "POST", path: "/v1/auth/logout-all" },

  // Plans, usage and tracker
  listPlans: { call: (a) => a.listPlans(), method: "GET", path: "/v1/plans" },
  entitlements: { call: (a) => a.entitlements(), method: "GET", path: "/v1/entitlements" },
  progress: { call: (a) => a.progress(-90), method: "GET", path: "/v1/progress", query: "?tz_offset=-90" },
  "progress at the local offset": { call: (a) => a.progress(), method: "GET", path: "/v1/progress", query: tz },
  jobTracker: { call: (a) => a.jobTracker(), method: "GET", path: "/v1/jobs/tracker" },
  interviewSessionContext: {
    call: (a) => a.interviewSessionContext(ENTRY, 330),
    method: "POST",
    path: "/v1/jobs/tracker/t%201%2Fx/session-context",
    query: "?tz_offset=330",
  },

  // Documents
  listDocuments: { call: (a) => a.listDocuments(), method: "GET", path: "/v1/documents" },
  uploadDocument: {
    call: (a) => a.uploadDocument(new Blob(["hello"], { type: "text/plain" }), "notes", "notes.txt"),
    method: "POST",
    path: "/v1/documents",
    body: { form: { file: { filename: "notes.txt" }, kind: "notes" } },
    timeout: 150_000,
  },
  createTextDocument: {
    call: (a) => a.createTextDocument({ title: "JD", kind: "job_description", text: "We are hiring." }),
    method: "POST",
    path: "/v1/documents/text",
    body: { title: "JD", kind: "job_description", text: "We are hiring." },
    timeout: 150_000,
  },
  getDocumentText: {
    call: (a) => a.getDocumentText(DOC),
    method: "GET",
    path: "/v1/documents/d%201%2Fx/text",
    timeout: 150_000,
  },
  updateDocument: {
    call: (a) => a.updateDocument(DOC, { title: "JD", kind: "job_description", text: "New text", editable: true }),
    method: "PATCH",
    path: "/v1/documents/d%201%2Fx",
    body: { title: "JD", kind: "job_description", text: "New text" },
  },
  "updateDocument leaves out blank or read-only text": {
    call: (a) => a.updateDocument(DOC, { title: "JD", kind: "notes", text: "  ", editable: true }),
    method: "PATCH",
    path: "/v1/documents/d%201%2Fx",
    body: { title: "JD", kind: "notes" },
  },
  deleteDocument: {
    call: (a) => a.deleteDocument(DOC),
    method: "DELETE",
    path: "/v1/documents/d%201%2Fx",
    reply: (v) => expect(v).toBeUndefined(),
  },

  // Sessions and review
  createSession: {
    call: (a) => a.createSession(draft),
    method: "POST",
    path: "/v1/sessions",
    body: {
      title: "Interview · Engineer",
      type: "interview",
      role: "Engineer",
      language: "de",
      answer_language: "en",
      length: "auto",
      style: "natural",
      auto_answer: true,
      document_ids: ["d-resume"],
    },
  },
  "createSession with a tracked interview missing its round revision": {
    call: (a) =>
      a.createSession({
        ...draft,
        role: "",
        answerLanguage: null,
        workspaceId: "w-acme",
        instructions: " Be brief ",
        tracker: {
          application_id: "t-acme",
          interview_round_id: "round-2",
          interview_round_revision: null,
          role: "Security Engineer",
          company: "Acme",
          interview_stage: "technical",
          key_requirements: ["Threat modelling"],
          tech_stack: ["Go"],
        },
      }),
    method: "POST",
    path: "/v1/sessions",
    body: {
      title: "Interview · Engineer",
      type: "interview",
      application_id: "t-acme",
      role: "Security Engineer",
      company: "Acme",
      interview_stage: "technical",
      key_requirements: ["Threat modelling"],
      tech_stack: ["Go"],
      language: "de",
      length: "auto",
      style: "natural",
      auto_answer: true,
      document_ids: ["d-resume"],
      workspace_id: "w-acme",
      instructions: "Be brief",
    },
  },
  "createSession for a mock negotiation": {
    call: (a) =>
      a.createSession({
        ...draft,
        type: "mock",
        role: "PM",
        mock: {
          interviewType: "negotiation",
          difficulty: "hard",
          durationMinutes: 15,
          persona: "friendly",
          negotiation: { offer: " 120k base ", company: "  ", target: " 140k " },
        },
      }),
    method: "POST",
    path: "/v1/sessions",
    body: {
      title: "Interview · Engineer",
      type: "mock",
      role: "PM",
      language: "en",
      length: "auto",
      style: "natural",
      auto_answer: false,
      document_ids: ["d-resume"],
      mock: {
        interview_type: "negotiation",
        difficulty: "hard",
        duration_minutes: 15,
        persona: "recruiter",
        negotiation: { offer: "120k base", target: "140k" },
      },
    },
  },
  "createSession with no minutes left is a 402": {
    before: () => void (t.backend.state.data.minutesLeft = 0),
    call: (a) => a.createSession({ ...draft, role: "", answerLanguage: null }).catch((e) => e),
    method: "POST",
    path: "/v1/sessions",
    body: {
      title: "Interview · Engineer",
      type: "interview",
      language: "de",
      length: "auto",
      style: "natural",
      auto_answer: true,
      document_ids: ["d-resume"],
    },
    reply: (v) => expect(v).toMatchObject({ name: "ApiError", status: 402 }),
  },
  listSessions: { call: (a) => a.listSessions(), method: "GET", path: "/v1/sessions" },
  getSession: { call: (a) => a.getSession(SID), method: "GET", path: S },
  reviewSession: { call: (a) => a.reviewSession(SID), method: "POST", path: `${S}/review`, timeout: 150_000 },
  retryReport: { call: (a) => a.retryReport(SID), method: "POST", path: `${S}/report/retry`, timeout: 150_000 },
  deleteSession: { call: (a) => a.deleteSession(SID), method: "DELETE", path: S, reply: (v) => expect(v).toBeUndefined() },
  deleteTranscript: { call: (a) => a.deleteTranscript(SID), method: "DELETE", path: `${S}/transcript` },
  followUp: { call: (a) => a.followUp(SID), method: "POST", path: `${S}/follow-up`, timeout: 150_000 },
  "followUp redone": {
    call: (a) => a.followUp(SID, true),
    method: "POST",
    path: `${S}/follow-up`,
    query: "?refresh=true",
    timeout: 150_000,
  },
  "drillSession of the whole session": { call: (a) => a.drillSession(SID), method: "POST", path: `${S}/drill`, timeout: 150_000 },
  "drillSession of one question": {
    call: (a) => a.drillSession(SID, 2),
    method: "POST",
    path: `${S}/drill`,
    body: { question: 2 },
    timeout: 150_000,
  },
  exportSessionMarkdown: {
    call: (a) => a.exportSessionMarkdown(SID),
    method: "GET",
    path: `${S}/export.md`,
    query: tz,
    timeout: 150_000,
    reply: (v) => expect(v).toMatch(/^# Interview/),
  },
  debrief: { call: (a) => a.debrief(SID), method: "GET", path: `${S}/debrief` },
  retryDebrief: {
    call: (a) => a.retryDebrief(SID, "q 1", "Better answer"),
    method: "POST",
    path: `${S}/debrief/q%201/retry`,
    body: { answer: "Better answer" },
    timeout: 150_000,
  },
  saveAnswer: {
    call: (a) => a.saveAnswer({ question: "Q?", answer: "A.", sessionId: SID }),
    method: "POST",
    path: "/v1/answers",
    body: { question: "Q?", answer: "A.", session_id: SID },
  },

  // Live session
  liveTicket: {
    call: (a) => a.liveTicket(SID),
    method: "POST",
    path: `${S}/live-ticket`,
    reply: (v) => expect(v).toEqual({ ticket: expect.any(String) }),
  },
  endSession: { call: (a) => a.endSession(SID), method: "POST", path: `${S}/end` },
  uploadScreenshot: {
    call: (a) => a.uploadScreenshot(SID, png()),
    method: "POST",
    path: `${S}/screenshots`,
    body: { form: { image: { filename: "screenshot.png" } } },
    timeout: 150_000,
  },
  spokenWalkthrough: { call: (a) => a.spokenWalkthrough(SID, "a 1"), method: "POST", path: `${S}/answers/a%201/walkthrough` },
  rateAnswer: {
    call: (a) => a.rateAnswer(SID, "a 1", "down", null),
    method: "PUT",
    path: `${S}/answers/a%201/feedback`,
    body: { rating: "down", reason: null },
  },
  defenseNotes: {
    call: (a) => a.defenseNotes(SID, "Two regions"),
    method: "POST",
    path: `${S}/defense`,
    body: { notes: "Two regions" },
    timeout: 150_000,
  },
  defenseFile: {
    call: (a) => a.defenseFile(SID, png(), "diagram.png", ""),
    method: "POST",
    path: `${S}/defense-file`,
    body: { form: { file: { filename: "diagram.png" }, notes: "" } },
    timeout: 150_000,
  },
  startCompanion: { call: (a) => a.startCompanion(SID), method: "POST", path: `${S}/companion` },
  stopCompanion: { call: (a) => a.stopCompanion(SID), method: "DELETE", path: `${S}/companion` },
  voiceStatus: { call: (a) => a.voiceStatus(), method: "GET", path: "/v1/voice" },
  "speak at speed 1": {
    call: (a) => a.speak({ text: "Hi", voice: "aria", speed: 1 }),
    method: "POST",
    path: "/v1/voice/speak",
    body: { text: "Hi", voice: "aria", session_id: null },
    timeout: 15_000,
    reply: async (v) => {
      expect(v).toBeInstanceOf(Response);
      expect((await (v as Response).arrayBuffer()).byteLength).toBeGreaterThan(44);
    },
  },
  "speak at speed 1.25": {
    call: (a) => a.speak({ text: "Hi", voice: "aria", sessionId: SID, speed: 1.25 }),
    method: "POST",
    path: "/v1/voice/speak",
    body: { text: "Hi", voice: "aria", session_id: SID, speed: 1.25 },
    timeout: 15_000,
    reply: (v) => expect((v as Response).headers.get("X-Velto-Speed")).toBe("1.25"),
  },

  // Session setup
  listWorkspaces: { call: (a) => a.listWorkspaces(), method: "GET", path: "/v1/workspaces" },
  createWorkspace: {
    call: (a) => a.createWorkspace(choices, "  Acme  "),
    method: "POST",
    path: "/v1/workspaces",
    body: {
      role: null,
      session_type: "interview",
      language: "de",
      answer_language: null,
      length: "short",
      style: "concise",
      auto_answer: false,
      notes: "Be brief",
      document_ids: ["d-job"],
      name: "Acme",
    },
  },
  "createWorkspace for mock sends the languages it is given": {
    call: (a) => a.createWorkspace({ ...choices, sessionType: "mock", answerLanguage: "fr", role: " PM " }, "Mock"),
    method: "POST",
    path: "/v1/workspaces",
    body: {
      role: "PM",
      session_type: "mock",
      language: "de",
      answer_language: "fr",
      length: "short",
      style: "concise",
      auto_answer: false,
      notes: "Be brief",
      document_ids: ["d-job"],
      name: "Mock",
    },
  },
  updateWorkspace: {
    call: (a) => a.updateWorkspace(WS, { ...choices, answerLanguage: "en" }, { name: "Acme setup", company: "Acme" }),
    method: "PUT",
    path: "/v1/workspaces/w%201%2Fx",
    body: {
      role: null,
      session_type: "interview",
      language: "de",
      answer_language: "en",
      length: "short",
      style: "concise",
      auto_answer: false,
      notes: "Be brief",
      document_ids: ["d-job"],
      name: "Acme setup",
      company: "Acme",
    },
  },
  deleteWorkspace: { call: (a) => a.deleteWorkspace(WS), method: "DELETE", path: "/v1/workspaces/w%201%2Fx" },
  listStories: { call: (a) => a.listStories(), method: "GET", path: "/v1/stories" },
  listResumes: { call: (a) => a.listResumes(), method: "GET", path: "/v1/resumes" },
  "preflight with nothing set": { call: (a) => a.preflight(), method: "GET", path: "/v1/preflight" },
  preflight: {
    call: (a) => a.preflight({ appVersion: "0.1.66", refresh: true }),
    method: "GET",
    path: "/v1/preflight",
    query: "?app_version=0.1.66&refresh=true",
  },

  // Administration
  adminStatus: { call: (a) => a.adminStatus(), method: "GET", path: "/v1/admin/status" },
  getAdminConfig: { call: (a) => a.getAdminConfig(), method: "GET", path: "/v1/admin/config" },
  "updateAdminConfig with blank keys": {
    call: (a) => a.updateAdminConfig(adminFields, { deepseek: "  ", deepgram: "" }),
    method: "PUT",
    path: "/v1/admin/config",
    body: adminFields,
  },
  "updateAdminConfig with a typed key and a removal": {
    call: (a) => a.updateAdminConfig(adminFields, { deepseek: " sk-new ", deepgram: { remove: true } }),
    method: "PUT",
    path: "/v1/admin/config",
    body: { ...adminFields, deepseek_api_key: "sk-new", deepgram_api_key: "" },
    reply: (v) => expect(v).toMatchObject({ deepseek_api_key_set: true, deepgram_api_key_set: false }),
  },
  getLatency: { call: (a) => a.getLatency(), method: "GET", path: "/v1/admin/latency", query: "?days=7" },
  getFeedbackReport: { call: (a) => a.getFeedbackReport(), method: "GET", path: "/v1/admin/feedback", query: "?days=30" },
  getCosts: { call: (a) => a.getCosts(90), method: "GET", path: "/v1/admin/costs", query: "?days=90" },

  // Through the generic call
  "e-mail code": {
    call: (a) =>
      a.call("/v1/auth/verify-email/code", { method: "POST", body: JSON.stringify({ code: "1", challenge: "c" }) }).catch((e) => e),
    method: "POST",
    path: "/v1/auth/verify-email/code",
    body: { code: "1", challenge: "c" },
    reply: (v) => expect(v).toMatchObject({ status: 400 }),
  },
  "due actions": { call: (a) => a.call("/v1/jobs/actions"), method: "GET", path: "/v1/jobs/actions" },
};

describe("endpoint contract", () => {
  it.each(Object.entries(rows))("%s", async (_name, row) => {
    row.before?.();
    t.backend.clearRequests();
    const timers = vi.spyOn(globalThis, "setTimeout");
    let value: unknown;
    let delays: unknown[];
    try {
      value = await row.call(t.api);
    } finally {
      delays = timers.mock.calls.map((c) => c[1]);
      timers.mockRestore();
    }
    const sent = t.backend.requests();
    expect(sent).toHaveLength(1);
    const [r] = sent;
    expect(r.method).toBe(row.method);
    expect(r.path).toBe(row.path);
    expect(r.query).toBe(row.query ?? "");

    const body = row.body;
    if (body === undefined) {
      expect(r.body).toBe("");
      expect(r.contentType).toBeNull();
    } else if ("form" in body) {
      expect(r.contentType).toMatch(/^multipart\/form-data; boundary=/);
      const fields = Object.fromEntries(
        (r.form ?? []).map((f) => [f.name, f.filename !== undefined ? { filename: f.filename } : f.value]),
      );
      expect(fields).toEqual(body.form);
    } else {
      expect(r.contentType).toBe("application/json");
      expect(r.body).toBe(JSON.stringify(body));
    }

    const limits = delays.filter((ms) => ms === 15_000 || ms === 30_000 || ms === 150_000);
    expect(limits).toEqual([row.timeout ?? 30_000]);

    if (row.reply) await row.reply(value);
    else expect(value === undefined || typeof value === "object").toBe(true);
  });

  it("every endpoint method has a row", () => {
    const covered = new Set(
      Object.entries(rows).map(([name, row]) => /a\.(\w+)\(/.exec(row.call.toString())?.[1] ?? name),
    );
    const methods = Object.keys(t.api).filter((k) => typeof (t.api as Record<string, unknown>)[k] === "function");
    expect(methods.filter((m) => !covered.has(m))).toEqual([]);
  });
});

// The data a scenario starts with. Every start (and every reset) gets fresh copies.

const HOUR = 3600_000;
const DAY = 24 * HOUR;

export const DEMO_EMAIL = "demo@velto.test";
export const DEMO_PASSWORD = "velto-demo";
// The code every scripted second step and e-mail check accepts.
export const DEMO_CODE = "123456";

function iso(offsetMs) {
  return new Date(Date.now() + offsetMs).toISOString();
}

function user(email, name, extra = {}) {
  return {
    email,
    name,
    email_verified: true,
    approval_pending: false,
    store_transcripts: true,
    country: "us",
    live_languages: ["en", "auto", "hi", "es"],
    ...extra,
  };
}

function demo() {
  return {
    users: new Map([
      [DEMO_EMAIL, { password: DEMO_PASSWORD, user: user(DEMO_EMAIL, "Demo User"), admin: true }],
      // A plain member: no administrator rights.
      ["member@velto.test", { password: DEMO_PASSWORD, user: user("member@velto.test", "Member User") }],
      ["twofactor@velto.test", { password: DEMO_PASSWORD, user: user("twofactor@velto.test", "Two Factor"), twoFactor: true }],
      [
        "unverified@velto.test",
        { password: DEMO_PASSWORD, user: user("unverified@velto.test", null, { email_verified: false }), unverified: true },
      ],
      ["suspended@velto.test", { password: DEMO_PASSWORD, user: user("suspended@velto.test", "Suspended"), suspended: true }],
    ]),
    // The account browser sign-in signs in.
    googleEmail: DEMO_EMAIL,
    minutesLeft: 95.5,
    sessions: [
      {
        id: "s-demo-1",
        title: "Interview · Senior Security Engineer",
        type: "interview",
        status: "ended",
        role: "Senior Security Engineer",
        company: "Acme",
        language: "en",
        answer_language: null,
        started_at: iso(-2 * DAY),
        created_at: iso(-2 * DAY - 5 * 60_000),
        duration_seconds: 2460,
        question_count: 7,
        video: false,
        overall_score: 4.1,
      },
      {
        id: "s-demo-2",
        title: "Mock interview · Behavioral",
        type: "mock",
        status: "ended",
        role: "Product Manager",
        company: null,
        language: "en",
        answer_language: null,
        started_at: iso(-5 * DAY),
        created_at: iso(-5 * DAY - 60_000),
        duration_seconds: 900,
        question_count: 5,
        video: false,
        overall_score: 3.4,
      },
      {
        id: "s-demo-3",
        title: "Meeting · Weekly sync",
        type: "meeting",
        status: "ended",
        role: null,
        company: null,
        language: "en",
        answer_language: null,
        started_at: iso(-9 * DAY),
        created_at: iso(-9 * DAY),
        duration_seconds: 1800,
        question_count: 2,
        video: false,
        overall_score: null,
      },
    ],
    documents: [
      {
        id: "d-resume",
        title: "Resume",
        kind: "resume",
        filename: "resume.pdf",
        size_bytes: 48213,
        created_at: iso(-30 * DAY),
        status: "ready",
        text: "Demo User — Senior Security Engineer.\nTen years of application security, threat modelling and incident response.",
        editable: false,
      },
      {
        id: "d-job",
        title: "Job description",
        kind: "job_description",
        filename: null,
        size_bytes: 1890,
        created_at: iso(-3 * DAY),
        status: "ready",
        text: "Acme is hiring a Senior Security Engineer to lead product security reviews.",
        editable: true,
      },
    ],
    workspaces: [
      {
        id: "w-acme",
        name: "Acme — Senior Security Engineer",
        company: "Acme",
        session_count: 1,
        role: "Senior Security Engineer",
        session_type: "interview",
        language: "en",
        answer_language: null,
        length: "auto",
        style: "natural",
        auto_answer: true,
        notes: null,
        document_ids: ["d-resume", "d-job"],
      },
    ],
    tracker: [
      {
        id: "t-acme",
        company: "Acme",
        title: "Senior Security Engineer",
        status: "interviewing",
        next_at: iso(2 * DAY),
        status_at: iso(-3 * DAY),
        round_type: "technical",
        round_number: 2,
      },
      {
        id: "t-globex",
        company: "Globex",
        title: "Application Security Lead",
        status: "interviewing",
        next_at: null,
        status_at: iso(-1 * DAY),
        round_type: "hr",
        round_number: 1,
      },
    ],
    // The daily overview's items: due soon, waiting for approval, overdue, and one for later.
    actions: [
      { id: "a-1", title: "Send the thank-you note to Acme", path: "/jobs/t-acme", kind: "follow_up", due_at: iso(3 * HOUR), overdue: false },
      { id: "a-2", title: "Approve your application to Globex", path: "/jobs/applications", kind: "application", due_at: null, overdue: false },
      { id: "a-3", title: "Reply to the Initech recruiter", path: "/jobs/t-initech", kind: "follow_up", due_at: iso(-DAY), overdue: true },
      { id: "a-4", title: "Prepare the Acme system design round", path: "/jobs/t-acme", kind: "prep", due_at: iso(3 * DAY), overdue: false },
    ],
    stories: [{ id: "st-1", title: "Incident response at scale" }],
    resumes: [{ id: "r-1", title: "Resume", score: 82 }],
  };
}

function empty() {
  const d = demo();
  return { ...d, sessions: [], documents: [], workspaces: [], tracker: [], actions: [], stories: [], resumes: [] };
}

export const scenarios = { demo, empty };

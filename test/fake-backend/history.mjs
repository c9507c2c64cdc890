// Past sessions in the stand-in: the session detail, the report's progress, the review, the debrief and
// its retries, the follow-up, the Markdown export, deletes, drills and saved answers.
//
// Details live in state.data.details by session id; a session without one gets a small default detail
// the first time it is read (the demo account's sessions get theirs from history-demo.mjs), kept from then on so later changes stick (once the session has ended). A report that is retried stays
// "pending" for state.data.reportDelayMs (4 s unless set), then turns "done".

import { debriefItemOf, demoDetails } from "./history-demo.mjs";
import { keptRecord } from "./session-record.mjs";

const clone = (v) => JSON.parse(JSON.stringify(v));

function defaultDetail(s) {
  const ended = s.status === "ended";
  if (!ended) return { report_status: null, negotiation: false, turns: [], questions: [], answers: [], summary: null };
  return {
    report_status: "done",
    negotiation: false,
    turns: [
      { id: "tu-1", speaker: "interviewer", start_ms: 1200, text: "Tell me about a security incident you led." },
      { id: "tu-2", speaker: "candidate", start_ms: 6400, text: "At my last company we found a leaked key…" },
    ],
    questions: [
      { id: "q-1", text: "Tell me about a security incident you led.", type: "behavioral", is_follow_up: false, source: "auto", created_at: s.created_at },
    ],
    answers: [
      {
        id: "an-1",
        question_id: "q-1",
        content: {
          question: "Tell me about a security incident you led.",
          direct_answer: "I led the response to a leaked cloud key: contained it in an hour, then fixed the process.",
          talking_points: ["Contain first", "Rotate and audit", "Fix the root cause"],
          code: null,
        },
        feedback: null,
      },
    ],
    summary: { summary: "A solid technical interview.", questions_asked: 1, follow_up_count: 0, language: "en", topics: ["incident response"] },
  };
}

// An ended session keeps what its live socket said, if it said anything; else the small default.
function endedDetail(state, s) {
  const kept = keptRecord(state, s.id);
  if (!kept) return defaultDetail(s);
  const questions = kept.questions.map((q) => ({ ...q, created_at: s.created_at }));
  return { ...defaultDetail(s), ...kept, questions };
}

/** The stored details by session id (tests put their own fixtures here). */
export const sessionDetails = (state) => (state.data.details ??= demoDetails(state.data.sessions));

export function detailOf(state, s) {
  const details = sessionDetails(state);
  // A session still running is read afresh, so the detail kept is the one made once it has ended.
  if (!details[s.id] && s.status !== "ended") return defaultDetail(s);
  const d = (details[s.id] ??= endedDetail(state, s));
  if (d.report_status === "pending" && d.reportReadyAt && Date.now() >= d.reportReadyAt) {
    d.report_status = "done";
    delete d.reportReadyAt;
    d.summary ??= {
      summary: "The report is ready: the conversation covered the role and your recent work.",
      questions_asked: d.questions.map((q) => q.text),
      follow_up_count: 0,
      language: s.language ?? "en",
      topics: [],
      review: null,
      delivery: null,
      follow_up: null,
    };
  }
  return d;
}

// The candidate's words after each question, up to the next interviewer turn.
function heardAfter(d, question) {
  const from = d.turns.findIndex((t) => t.speaker === "interviewer" && t.text.includes(question.text.slice(0, 24)));
  if (from < 0) return "";
  const words = [];
  for (const t of d.turns.slice(from + 1)) {
    if (t.speaker === "interviewer") break;
    words.push(t.text);
  }
  return words.join(" ");
}

function generatedReview(d) {
  const items = d.questions.map((q) => {
    const said = heardAfter(d, q);
    const words = said ? said.split(/\s+/).length : 0;
    return {
      question: q.text,
      you_said: said,
      score: said ? 4 : null,
      answer_s: said ? Math.max(5, Math.round(words / 2.2)) : null,
      words,
      speaking: said ? { words_per_minute: 132, fillers: 0, top_fillers: [], long_pauses: 0 } : null,
      feedback: said ? "Direct and to the point." : "No answer was heard for this question.",
      rubric: said ? { clarity: { score: 4, reason: "Easy to follow.", quote: said.slice(0, 40) } } : {},
      improvement: said ? "Add one number that shows the result." : "Prepare a short answer to this one.",
      missing_points: said ? [] : ["An answer"],
      dimensions: {},
      better: said ? `${said} That saved [time or money].` : "[Your answer in one sentence.]",
    };
  });
  return {
    overall_score: items.some((i) => i.score !== null) ? 4 : null,
    items,
    strengths: items.some((i) => i.score !== null) ? ["Clear, short answers"] : [],
    improvements: ["Quantify the outcome"],
    practice: [],
    top_practice: [],
  };
}

function debriefOf(d) {
  if (d.debrief) return d.debrief;
  const review = d.summary?.review;
  const items = (review?.items ?? []).map((item, i) => {
    const q = d.questions.find((x) => x.text === item.question) ?? { id: `q-${i + 1}` };
    const at = d.turns.find((t) => t.text.includes(item.question.slice(0, 24)))?.start_ms ?? 0;
    return debriefItemOf(item, q.id, i + 1, at);
  });
  // Nothing stored until there is a review to build it from.
  const built = { score_basis: "Scored against the session's review.", items };
  if (review) d.debrief = built;
  return built;
}

const FOLLOW_UPS = [
  {
    debrief: {
      went_well: ["Clear incident story with a measurable result", "Secure webhook check"],
      to_improve: ["Lead design answers with the main idea"],
      promised: ["Send a sample threat model"],
      next_steps: ["Prepare for the system design round"],
    },
    thank_you: {
      subject: "Thank you — security engineer interview",
      body: "Hi,\n\nThank you for the conversation today. I enjoyed discussing secrets rotation & threat modelling for the payments API.\n\nAs promised, I'll send a sample threat model this week.\n\nBest regards",
    },
  },
  {
    debrief: {
      went_well: ["Concrete examples throughout"],
      to_improve: ["Add numbers to the metrics answer"],
      promised: ["Send a sample threat model"],
      next_steps: ["Ask about the system design round's format"],
    },
    thank_you: {
      subject: "Following up on today's interview",
      body: "Hello,\n\nThanks again for your time today. The payments API discussion was a highlight for me.\n\nI'll follow up with the threat model sample by Friday.\n\nKind regards",
    },
  },
];

function exportMarkdown(s, d, tz) {
  const clock = (ms) => {
    const t = Math.floor(ms / 1000);
    const two = (n) => String(n).padStart(2, "0");
    return t >= 3600 ? `${Math.floor(t / 3600)}:${two(Math.floor(t / 60) % 60)}:${two(t % 60)}` : `${two(Math.floor(t / 60))}:${two(t % 60)}`;
  };
  const lines = [`# ${s.title}`, "", `_Times shown at UTC offset ${tz} minutes._`, ""];
  if (d.summary?.summary) lines.push("## Summary", "", d.summary.summary, "");
  if (d.turns.length) {
    lines.push("## Transcript", "");
    for (const t of d.turns) lines.push(`**${t.speaker === "candidate" ? "Candidate" : "Interviewer"}** (${clock(t.start_ms)}): ${t.text}`, "");
  }
  if (d.answers.length) {
    lines.push("## Answers", "");
    for (const a of d.answers) lines.push(`### ${a.content.question ?? "Answer"}`, "", a.content.direct_answer ?? "", "");
  }
  return lines.join("\n");
}

/** The routes, given the server's helpers: { pickSession, requireFields, newId, summary, noContent }. */
export function historyRoutes({ pickSession, requireFields, newId, summary, noContent }) {
  const withDetail = (state, id) => {
    const s = pickSession(state, id);
    return [s, detailOf(state, s)];
  };
  return [
    [
      "GET",
      "/v1/sessions/:id",
      ({ state, params }) => {
        const [s, d] = withDetail(state, params.id);
        return {
          session: { ...summary(s), report_status: d.report_status, negotiation: d.negotiation },
          turns: d.turns,
          questions: d.questions,
          answers: d.answers,
          summary: d.summary,
        };
      },
    ],
    [
      "POST",
      "/v1/sessions/:id/review",
      ({ state, params }) => {
        const [, d] = withDetail(state, params.id);
        d.summary ??= { summary: "", questions_asked: [], follow_up_count: 0, language: null, topics: [], delivery: null, follow_up: null };
        d.summary.review = generatedReview(d);
        delete d.debrief;
        return { status: 202, json: { status: "queued" } };
      },
    ],
    [
      "POST",
      "/v1/sessions/:id/report/retry",
      ({ state, params }) => {
        const [, d] = withDetail(state, params.id);
        d.report_status = "pending";
        d.reportReadyAt = Date.now() + (state.data.reportDelayMs ?? 4000);
        return { status: 202, json: { status: "queued" } };
      },
    ],
    [
      "DELETE",
      "/v1/sessions/:id",
      ({ state, params }) => {
        pickSession(state, params.id);
        state.data.sessions = state.data.sessions.filter((s) => s.id !== params.id);
        if (state.data.details) delete state.data.details[params.id];
        return noContent;
      },
    ],
    [
      "DELETE",
      "/v1/sessions/:id/transcript",
      ({ state, params }) => {
        const [s, d] = withDetail(state, params.id);
        // What was said goes, also from the answers; the answers and the report stay.
        d.turns = [];
        d.questions = [];
        d.answers = d.answers.map((a) => ({ ...a, question_id: null, content: { ...a.content, question: null } }));
        s.question_count = 0;
        return noContent;
      },
    ],
    [
      "POST",
      "/v1/sessions/:id/follow-up",
      ({ state, params, query }) => {
        const [, d] = withDetail(state, params.id);
        d.summary ??= { summary: "", questions_asked: [], follow_up_count: 0, language: null, topics: [], review: null, delivery: null };
        if (!d.summary.follow_up || query.get("refresh") === "true") {
          d.followUps = (d.followUps ?? 0) + 1;
          d.summary.follow_up = clone(FOLLOW_UPS[(d.followUps - 1) % FOLLOW_UPS.length]);
        }
        return d.summary.follow_up;
      },
    ],
    [
      "POST",
      "/v1/sessions/:id/drill",
      ({ state, params, body }) => {
        const base = pickSession(state, params.id);
        const s = {
          ...summary(base),
          id: newId("s"),
          title: body && body.question !== undefined ? `Drill · question ${body.question}` : `Drill · ${base.title}`,
          type: "mock",
          status: "created",
          started_at: null,
          created_at: new Date().toISOString(),
          duration_seconds: null,
        };
        state.data.sessions.unshift(s);
        return { status: 201, json: s };
      },
    ],
    [
      "GET",
      "/v1/sessions/:id/export.md",
      ({ state, params, query }) => {
        const [s, d] = withDetail(state, params.id);
        return {
          status: 200,
          text: exportMarkdown(s, d, query.get("tz_offset") ?? "0"),
          headers: { "Content-Type": "text/markdown; charset=utf-8" },
        };
      },
    ],
    ["GET", "/v1/sessions/:id/debrief", ({ state, params }) => debriefOf(withDetail(state, params.id)[1])],
    [
      "POST",
      "/v1/sessions/:id/debrief/:question/retry",
      ({ state, params, body }) => {
        requireFields(body, "answer");
        const [, d] = withDetail(state, params.id);
        const item = debriefOf(d).items.find((i) => i.question_id === params.question);
        const base = item?.attempts.at(-1)?.score ?? item?.score ?? 3;
        const up = (v) => (typeof v === "number" ? Math.min(5, v + 1) : v);
        const attempt = {
          score: Math.min(5, base + 1),
          feedback: "Better: the main idea comes first and the impact is clear.",
          missing_points: item && item.missing_points.length > 1 ? item.missing_points.slice(1) : [],
          dimensions: Object.fromEntries(Object.entries(item?.dimensions ?? {}).map(([k, v]) => [k, up(v)])),
        };
        item?.attempts.push(attempt);
        return attempt;
      },
    ],
    [
      "POST",
      "/v1/answers",
      ({ state, body }) => {
        requireFields(body, "question", "answer", "session_id");
        const saved = { id: newId("sa"), question: body.question, answer: body.answer, session_id: body.session_id };
        (state.data.savedAnswers ??= []).push(saved);
        return { status: 201, json: { id: saved.id } };
      },
    ],
  ];
}

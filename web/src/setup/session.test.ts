import { describe, expect, it } from "vitest";
import { sessionRequestBody } from "../api/endpoints";
import { app } from "../../test/audio";
import {
  buildSessionDraft,
  buildStartLaunch,
  currentSetupChoices,
  DEFAULT_PRACTICE,
  minutesLeftLine,
  salaryExamples,
  shortDeviceName,
  signInWarning,
  startButtonState,
  stepSummaries,
  type CheckRow,
  type DraftInput,
  type SummaryInput,
  type TrackerContext,
} from "./session";

describe("salaryExamples and shortDeviceName", () => {
  it.each([
    [null, "The base pay and bonus, as offered", "What you'd like instead"],
    ["", "The base pay and bonus, as offered", "What you'd like instead"],
    ["es", "€50,000 a year", "€56,000 a year"],
    ["JP", "$60,000 a year base", "$68,000 a year base"],
    ["gb", "£55,000 base + 5% bonus", "£62,000 base"],
    ["IN", "₹12 LPA fixed + ₹2 L variable", "₹15 LPA fixed"],
  ])("country %j", (country, offer, target) => {
    expect(salaryExamples(country)).toEqual({ offer, target });
  });

  it.each([
    ["Laptop Mic (Built-in)", "Built-in"],
    ["Headset (ab)", "Headset (ab)"],
    ["USB Audio ( Yeti X )", "Yeti X"],
    ["Monitor of Speakers", "Monitor of Speakers"],
    ["Mic (USB) Stereo", "Mic (USB) Stereo"],
  ])("shortDeviceName(%j)", (name, short) => {
    expect(shortDeviceName(name)).toBe(short);
  });
});

describe("stepSummaries", () => {
  const base: SummaryInput = {
    type: "interview",
    role: "",
    practice: { ...DEFAULT_PRACTICE },
    micName: "Laptop Mic (Built-in)",
    capturesOther: true,
    sourceName: "Zoom Meetings",
    idleApp: false,
    pickedCount: 2,
    resumePicked: true,
    offered: ["en"],
    answers: { interviewLanguage: "en", answerLanguage: "", length: "auto", autoAnswer: true },
  };
  const step = (input: Partial<SummaryInput>, id: string) => {
    const s = stepSummaries({ ...base, ...input }).find((x) => x.id === id)!;
    return [s.summary, s.done, s.attention];
  };

  it.each<[string, Partial<SummaryInput>, string, unknown[]]>([
    ["session with a role", { role: "  Staff Engineer " }, "session", ["Interview · Staff Engineer", true, false]],
    ["assessment uses the tile's label", { type: "assessment" }, "session", ["Online assessment", true, false]],
    ["a negotiation without the offer", { type: "mock", practice: { ...DEFAULT_PRACTICE, focus: "negotiation", offer: " x " } }, "session", ["Mock interview", false, true]],
    ["listen: mic + source", {}, "listen", ["Built-in + Zoom Meetings", true, false]],
    ["listen: no microphone", { micName: null }, "listen", ["No microphone + Zoom Meetings", false, true]],
    ["listen: a call with the other side off", { capturesOther: false }, "listen", ["Built-in + Interviewer off", false, true]],
    ["listen: assessment with the other side off is not flagged", { type: "assessment", capturesOther: false }, "listen", ["Built-in + Interviewer off", true, false]],
    ["listen: an idle app", { idleApp: true }, "listen", ["Built-in + Zoom Meetings", false, true]],
    ["listen: phone leaves the interviewer out", { type: "phone", capturesOther: false }, "listen", ["Built-in", true, false]],
    ["documents: none", { pickedCount: 0, resumePicked: false }, "context", ["None picked", false, true]],
    ["documents: no resume", { pickedCount: 1, resumePicked: false }, "context", ["1 picked, no resume", false, true]],
    ["documents: mock is done with any document", { type: "mock", pickedCount: 1, resumePicked: false }, "context", ["1 picked, no resume", true, false]],
    ["answers: one language", {}, "answers", ["Auto length · Automatic", true, false]],
    [
      "answers: languages when several are offered",
      { offered: ["en", "es"], answers: { interviewLanguage: "es", answerLanguage: "en", length: "short", autoAnswer: false } },
      "answers",
      ["Español (Spanish), answers in English · Short length · On request", true, false],
    ],
    ["answers: mock leaves languages and answering out", { type: "mock", offered: ["en", "es"] }, "answers", ["Auto length", true, false]],
  ])("%s", (_name, input, id, expected) => {
    expect(step(input, id)).toEqual(expected);
  });
});

describe("the start button", () => {
  const row = (id: string): CheckRow => ({ id, label: id, status: "fail", severity: "blocker", detail: "x" });
  const idle = { starting: false, installing: false, offerMissing: false, blockers: [] as CheckRow[], overridden: false };

  it.each<[string, Partial<typeof idle>, Partial<ReturnType<typeof startButtonState>>]>([
    ["ready", {}, { label: "Start session", disabled: false, onlyMinutes: false, canOverride: false }],
    ["starting", { starting: true }, { label: "Starting…", disabled: true }],
    ["an update installs", { installing: true }, { label: "Restarting to update…", disabled: true }],
    ["minutes alone", { blockers: [row("minutes")] }, { label: "Out of interview minutes", disabled: true, onlyMinutes: true, canOverride: false }],
    ["network and minutes", { blockers: [row("network"), row("minutes")] }, { label: "Fix 2 problems to start", disabled: true, canOverride: true }],
    ["one problem", { blockers: [row("mic")] }, { label: "Fix 1 problem to start", canOverride: true }],
    ["overridden", { blockers: [row("mic")], overridden: true }, { label: "Start session", disabled: false, canOverride: false }],
    ["the offer missing", { offerMissing: true }, { label: "Start session", disabled: true, reason: "Add the offer you were given first" }],
  ])("%s", (_name, input, expected) => {
    expect(startButtonState({ ...idle, ...input })).toMatchObject(expected);
  });

  it.each([
    [null, null],
    [0.94, null],
    [0.95, { text: "1 interview minute left ·", low: true }],
    [9.94, { text: "9 interview minutes left ·", low: true }],
    [9.95, { text: "10 interview minutes left ·", low: false }],
  ])("minutes line for %j", (left, line) => {
    expect(minutesLeftLine(left)).toEqual(line);
  });

  const HOUR = 3_600_000;
  const words = (ms: number) => `${Math.round(ms / 60_000)} min`;
  it.each([
    ["no expiry known", null, null, null],
    ["expired", 0, 120, "Your sign-in has expired. Sign in again to start a session."],
    ["2 h left, no limit known: 240 + 30 min", 2 * HOUR, null, "Your sign-in expires in 120 min, maybe during this session. Sign in again now so nothing interrupts it."],
    ["4.5 h left, no limit known", 4.5 * HOUR, null, null],
    ["2 h left with a 60 min limit", 2 * HOUR, 60, null],
    ["89 min left with a 60 min limit", 89 * 60_000, 60, "Your sign-in expires in 89 min, maybe during this session. Sign in again now so nothing interrupts it."],
  ])("sign-in warning: %s", (_name, left, limit, text) => {
    const now = 1_000_000;
    expect(signInWarning(left === null ? null : now + left, now, limit, words)).toBe(text);
  });
});

describe("the session request", () => {
  const answers = {
    interviewLanguage: "es",
    answerLanguage: "en",
    length: "short" as const,
    style: "concise" as const,
    autoAnswer: true,
    instructions: "  Be brief ",
  };
  const base: DraftInput = {
    type: "interview",
    role: "",
    practice: { ...DEFAULT_PRACTICE },
    answers,
    documentIds: ["d1", "d2"],
    workspaceId: null,
    tracker: null,
  };
  const context: TrackerContext = {
    title: "Interview · Acme",
    role: "Security Engineer",
    company: "Acme",
    application_id: "app-1",
    interview_round_id: "r-2",
    interview_round_revision: 3,
    interview_stage: "technical",
    key_requirements: ["Threat modelling"],
    tech_stack: ["Go"],
  };
  const common = { length: "short", style: "concise", auto_answer: true, document_ids: ["d1", "d2"], instructions: "Be brief" };

  it.each<[string, Partial<DraftInput>, Record<string, unknown>]>([
    [
      "an interview from a tracked interview with both round fields",
      { tracker: context },
      {
        title: "Interview · Acme",
        type: "interview",
        application_id: "app-1",
        interview_round_id: "r-2",
        interview_round_revision: 3,
        role: "Security Engineer",
        company: "Acme",
        interview_stage: "technical",
        key_requirements: ["Threat modelling"],
        tech_stack: ["Go"],
        language: "es",
        answer_language: "en",
        ...common,
      },
    ],
    [
      "a round id without its revision sends neither; the typed role overrides the context's",
      { tracker: { ...context, interview_round_revision: null }, role: "  Lead  " },
      {
        title: "Interview · Acme",
        type: "interview",
        application_id: "app-1",
        role: "Lead",
        company: "Acme",
        interview_stage: "technical",
        key_requirements: ["Threat modelling"],
        tech_stack: ["Go"],
        language: "es",
        answer_language: "en",
        ...common,
      },
    ],
    [
      "a meeting with a saved setup and no role",
      { type: "meeting", workspaceId: "w-1", answers: { ...answers, answerLanguage: "", instructions: "  " } },
      { title: "Professional meeting", type: "meeting", language: "es", ...common, instructions: undefined, workspace_id: "w-1" },
    ],
    [
      "a mock negotiation: the recruiter, only the filled fields, English, no answering",
      {
        type: "mock",
        role: "PM",
        practice: { ...DEFAULT_PRACTICE, focus: "negotiation", persona: "executive", difficulty: "hard", minutes: 10, offer: "  $100k ", company: " ", target: " $120k " },
      },
      {
        title: "Mock interview — PM",
        type: "mock",
        role: "PM",
        language: "en",
        ...common,
        auto_answer: false,
        mock: { interview_type: "negotiation", difficulty: "hard", duration_minutes: 10, persona: "recruiter", negotiation: { offer: "$100k", target: "$120k" } },
      },
    ],
    [
      "a behavioral mock keeps its persona",
      { type: "mock", practice: { ...DEFAULT_PRACTICE, focus: "behavioral", persona: "engineer" } },
      {
        title: "Mock interview",
        type: "mock",
        language: "en",
        ...common,
        auto_answer: false,
        mock: { interview_type: "behavioral", difficulty: "medium", duration_minutes: 20, persona: "engineer" },
      },
    ],
  ])("%s", (_name, input, body) => {
    const expected = Object.fromEntries(Object.entries(body).filter(([, v]) => v !== undefined));
    expect(sessionRequestBody(buildSessionDraft({ ...base, ...input }))).toEqual(expected);
  });

  it("sends at most 20 documents", () => {
    const ids = Array.from({ length: 25 }, (_, i) => `d${i}`);
    expect(sessionRequestBody(buildSessionDraft({ ...base, documentIds: ids })).document_ids).toEqual(ids.slice(0, 20));
  });

  it("a saved setup made from a mock is English with no answer language; another keeps its languages", () => {
    const c = { role: " PM ", answers, documentIds: ["d1"] };
    expect(currentSetupChoices({ ...c, type: "mock" })).toMatchObject({ role: "PM", language: "en", answerLanguage: null, notes: "Be brief" });
    expect(currentSetupChoices({ ...c, type: "interview" })).toMatchObject({ language: "es", answerLanguage: "en" });
  });
});

describe("the launch options of a start", () => {
  it.each([
    ["an application found again (new pid)", { capturesOther: true, micId: "usb", source: "app:100", found: app(300, "/opt/zoom/zoom") }, { systemAudio: true, micDeviceId: "usb", systemProcessId: 300, systemProcessExe: "/opt/zoom/zoom" }],
    ["an application not listed: the chosen pid, no exe", { capturesOther: true, micId: "", source: "app:100", found: null }, { systemAudio: true, systemProcessId: 100 }],
    ["the communications output", { capturesOther: true, micId: "", source: "out:communications", found: null }, { systemAudio: true, systemDevice: "communications" }],
    ["the default output and microphone", { capturesOther: true, micId: "", source: "out:default", found: null }, { systemAudio: true, systemDevice: "default" }],
    ["phone: the microphone only", { capturesOther: false, micId: "usb", source: "app:100", found: app(100, "zoom") }, { systemAudio: false, micDeviceId: "usb" }],
  ])("%s", (_name, input, launch) => {
    expect(buildStartLaunch(input)).toEqual(launch);
  });
});

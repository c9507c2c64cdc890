import { describe, expect, it } from "vitest";
import { emptyAnswerPayload } from "../../session/protocol";
import { initialLiveState, liveReducer, type LiveAction, type LiveState } from "../../session/state";
import { currentRun, deliveryTipText } from "./deliveryTip";
import { answerNav, answerPlainText, answerSpeechText, nextChunks, resizeRequest, splitFillIns, stepTarget } from "./text";

describe("splitFillIns", () => {
  it.each([
    ["arr[i]", "an index after a name"],
    ["[1, 2, 3]", "numbers"],
    ['["a","b"]', "quoted strings"],
    ["[x+y]", "an expression without blanks"],
    ["[a=b]", "an assignment"],
    ["[foo.bar, baz]", "a list of names"],
    ["[true, null, 'x', -1.5]", "literals"],
    ["[{key}]", "braces"],
    ["f(x)[your value]", "after a closing parenthesis"],
    [`[${"a".repeat(161)}]`, "an inside of 161 characters"],
    ["[your\nteam]", "a line break inside"],
    ["[x]", "one character"],
  ])("keeps %s as text (%s)", (text) => {
    expect(splitFillIns(text)).toEqual([{ kind: "text", text }]);
  });

  it.each([
    ["Led [your team size] people", ["Led ", "[your team size]", " people"]],
    ["At [company name].", ["At ", "[company name]", "."]],
    ["[a rate you chose] and [how much]", ["[a rate you chose]", " and ", "[how much]"]],
    ["[users > 1000 daily]", ["[users > 1000 daily]"]],
  ])("makes slots in %s", (text, parts) => {
    const pieces = splitFillIns(text);
    expect(pieces.map((p) => (p.kind === "slot" ? `[${p.text}]` : p.text))).toEqual(parts);
    expect(pieces.some((p) => p.kind === "slot")).toBe(true);
  });
});

// The direct answer as the card sees it after each message, fed through the session state.
function streamed(messages: Array<{ type: string; text?: string }>): Array<string[] | "plain"> {
  let s: LiveState = initialLiveState();
  const env = (type: string, data: unknown): LiveAction => ({ v: 1, type, data }) as LiveAction;
  s = liveReducer(s, env("answer.started", { answer_id: "a1", question_id: "q1" }));
  let chunks: string[] | null = null;
  const out: Array<string[] | "plain"> = [];
  for (const m of messages) {
    const payload = { ...emptyAnswerPayload(), direct_answer: m.text ?? "" };
    s = liveReducer(s, m.type === "chunk" ? env("answer.chunk", { answer_id: "a1", partial: payload }) : env("answer.completed", { answer_id: "a1", answer: payload }));
    const answer = s.answers.a1!;
    if (answer.status !== "streaming") {
      chunks = null;
      out.push("plain");
    } else {
      chunks = nextChunks(chunks, answer.answer.direct_answer);
      out.push(chunks);
    }
  }
  return out;
}

describe("streamed chunks", () => {
  it("appends growth, ignores duplicates, restarts on a rewrite or an older chunk, and ends plain", () => {
    expect(
      streamed([
        { type: "chunk", text: "I'd use" },
        { type: "chunk", text: "I'd use a token" },
        { type: "chunk", text: "I'd use a token" },
        { type: "chunk", text: "I'd use" },
        { type: "chunk", text: "I'd use a bucket" },
        { type: "completed", text: "I'd use a bucket." },
        { type: "chunk", text: "late" },
      ]),
    ).toEqual([
      ["", "I'd use"],
      ["", "I'd use", " a token"],
      ["", "I'd use", " a token"],
      ["I'd use"],
      ["I'd use", " a bucket"],
      "plain",
      "plain",
    ]);
  });

  it("folds the two oldest into the settled chunk when a seventh arrives", () => {
    let chunks: string[] | null = null;
    let text = "";
    for (const word of ["a", "b", "c", "d", "e", "f", "g"]) {
      text += word;
      chunks = nextChunks(chunks, text);
    }
    expect(chunks).toEqual(["ab", "c", "d", "e", "f", "g"]);
    expect(chunks!.join("")).toBe(text);
  });
});

describe("resizeRequest", () => {
  it.each([
    ["auto", "brief", -1, null],
    ["auto", "brief", 1, { size: "short" }],
    ["auto", "detailed", 1, null],
    ["auto", undefined, -1, null],
    ["auto", undefined, 1, null],
    ["detailed", "long", 1, null],
    ["detailed", "long", -1, { length: "standard" }],
    ["standard", undefined, -1, { length: "short" }],
    ["standard", undefined, 1, { length: "detailed" }],
    ["short", "medium", -1, null],
    ["unknown", "medium", 1, null],
  ] as const)("length %s, size %s, step %d", (length, size, step, expected) => {
    expect(resizeRequest(length, size, step)).toEqual(expected);
  });
});

describe("answerNav", () => {
  const env = (type: string, data: unknown): LiveAction => ({ v: 1, type, data }) as LiveAction;
  const answered = (ids: string[]) =>
    ids.reduce(
      (s, id, i) =>
        [
          env("question.detected", { question_id: `q${i}`, text: `Question ${i}` }),
          env("answer.started", { answer_id: id, question_id: `q${i}` }),
          env("answer.completed", { answer_id: id, answer: { direct_answer: `Answer ${i}` } }),
        ].reduce(liveReducer, s),
      initialLiveState(),
    );

  it("reads 3 of 3 on the live answer and 1 of 3 two steps back", () => {
    let s = answered(["a1", "a2", "a3"]);
    let nav = answerNav(s);
    expect([nav.label, nav.canPrev, nav.canNext, nav.browsing]).toEqual(["3 of 3", true, false, false]);
    for (let i = 0; i < 2; i++) s = liveReducer(s, { type: "local/view", answer_id: stepTarget(answerNav(s), -1)! });
    nav = answerNav(s);
    expect([nav.label, nav.canPrev, nav.canNext, nav.browsing, nav.newAnswer]).toEqual(["1 of 3", false, true, true, false]);
    expect(stepTarget(nav, -1)).toBeUndefined();
    // Back up to the live index means back to live.
    s = liveReducer(s, { type: "local/view", answer_id: stepTarget(nav, 1)! });
    expect(stepTarget(answerNav(s), 1)).toBeNull();
  });

  it("counts a current answer that is not in the history yet, and marks a newer one while browsing", () => {
    let s = answered(["a1", "a2"]);
    s = liveReducer(s, { type: "local/view", answer_id: "a1" });
    s = liveReducer(s, env("answer.started", { answer_id: "a3", question_id: "q9" }));
    const nav = answerNav(s);
    expect([nav.label, nav.liveIndex, nav.newAnswer]).toEqual(["1 of 3", 2, true]);
  });

  it("says how many earlier answers there are when none is shown", () => {
    let s = liveReducer(answered(["a1", "a2"]), { type: "local/clear" });
    expect(answerNav(s).label).toBe("2 earlier answers");
    s = liveReducer(answered(["a1"]), { type: "local/clear" });
    expect(answerNav(s).label).toBe("1 earlier answer");
  });

  it("does not step while an answer is pinned", () => {
    const s = liveReducer(answered(["a1", "a2"]), { type: "local/pin", answer_id: "a2", pinned: true });
    const nav = answerNav(s);
    expect([nav.canPrev, nav.canNext]).toEqual([false, false]);
  });
});

describe("copy and speech texts", () => {
  const full = {
    direct_answer: "I'd lead with [your team size] engineers.",
    talking_points: ["Own the rollout", "", "Measure `p99` latency ,then report"],
    design: [{ title: "Gateway", text: "checks the bucket" }],
    debug: { root_cause: "A race", fix: "Lock it", why: "Two writers", diff: "-a\n+b" },
    code: { content: "print(1)", language: "python" },
    example: "At [company name] we did it",
  };

  it("joins the parts, a blank line before each later part", () => {
    expect(answerPlainText(full)).toBe(
      [
        "I'd lead with [your team size] engineers.",
        "- Own the rollout",
        "- Measure `p99` latency ,then report",
        "",
        "Gateway: checks the bucket",
        "",
        "Root cause: A race",
        "Minimal fix: Lock it",
        "Why it failed: Two writers",
        "",
        "-a\n+b",
        "",
        "print(1)",
        "",
        "Example: At [company name] we did it",
      ].join("\n"),
    );
  });

  it("drops a missing part together with its blank line", () => {
    expect(answerPlainText({ direct_answer: "Yes.", code: { content: "x = 1" }, debug: { diff: "" } })).toBe("Yes.\n\nx = 1");
    expect(answerPlainText({ talking_points: ["Only a point"] })).toBe("- Only a point");
  });

  it("reads slots as a pause, drops back quotes and mends spacing", () => {
    expect(answerSpeechText(full)).toBe("I'd lead with … engineers. Own the rollout. Measure p99 latency,then report.");
    expect(answerSpeechText({ direct_answer: "  ", talking_points: ["Ready?"] })).toBe("Ready?");
  });
});

describe("delivery tips", () => {
  const turn = (id: string, speaker: string, text: string, start: number | null, end: number | null, extra = {}) => ({
    turn_id: id,
    speaker,
    text,
    final: end !== null,
    start_ms: start,
    end_ms: end,
    ...extra,
  });
  const tip = (turns: ReturnType<typeof turn>[]) =>
    deliveryTipText(currentRun(turns.map((t) => t.turn_id), Object.fromEntries(turns.map((t) => [t.turn_id, t]))));

  it.each([
    ["a long run", [turn("1", "interviewer", "Go on", 0, 1000), turn("2", "candidate", "word ".repeat(200), 2000, 127_000)], "Talking for 2:05: land your point and stop"],
    ["fast speech over 20 s", [turn("1", "candidate", "word ".repeat(80), 0, 25_000)], "Speaking fast, about 192 words a minute: slow down a little"],
    ["fast but short", [turn("1", "candidate", "word ".repeat(80), 0, 15_000)], null],
    ["fillers", [turn("1", "candidate", "Um so uhh basically, you know, I hmmm think " + "word ".repeat(20), 0, 30_000)], '5 filler words in this answer: pause instead of "um"'],
    ["the interviewer ends the run", [turn("1", "candidate", "word ".repeat(300), 0, 130_000), turn("2", "interviewer", "ok", 131_000, 132_000)], null],
    ["echoes are skipped", [turn("1", "candidate", "word ".repeat(300), 0, 130_000), turn("2", "interviewer", "ok", 1, 2, { echo: true })], "Talking for 2:10: land your point and stop"],
    ["a partial turn at the end keeps the known end", [turn("1", "candidate", "word ".repeat(300), 0, 125_000), turn("2", "candidate", "and", null, null)], "Talking for 2:05: land your point and stop"],
    ["no times known", [turn("1", "candidate", "word ".repeat(300), null, null)], null],
  ])("%s", (_name, turns, expected) => {
    expect(tip(turns)).toBe(expected);
  });
});

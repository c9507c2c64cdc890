// What the stand-in's live socket says by itself: streamed answers to requests and chat, and the demo
// session (`--scenario demo`), which plays an interview with a long answer whose key points the
// candidate then says, and a coding answer.
//
// `send(type, data)` sends one server message; `later(ms, fn)` runs fn after ms (scaled in tests).

export const DESIGN_ANSWER = {
  question: "How would you design a rate limiter for a public API?",
  type: "system_design",
  direct_answer:
    "I'd put a token bucket per API key in front of every endpoint, kept in Redis so that every gateway node sees the same count.\n\n" +
    "Each request takes one token. Tokens refill at the plan's rate, and the bucket size caps how big a burst can be, so a client that has been quiet can still do a short batch of work without being throttled.\n\n" +
    "The check and the decrement run as one Lua script, which keeps it atomic without a lock and costs a single round trip, usually well under a millisecond.\n\n" +
    "When the bucket is empty the gateway answers 429 with a Retry-After header, so well-behaved clients back off instead of hammering us, and we log the key so support can see who is being limited.",
  talking_points: [
    "Token bucket per API key, sized by plan",
    "Shared state in Redis with one atomic script",
    "429 with Retry-After when the bucket is empty",
    "Fail open if Redis is down, with a local fallback limit",
  ],
  key_points: ["Token bucket per API key", "Shared counter in Redis", "Atomic check with a Lua script", "Answer 429 with Retry-After"],
  example: "At [your company] we limited partner traffic to [a rate you chose] and cut incident pages by [how much].",
  code: null,
  time_complexity: null,
  space_complexity: null,
  follow_up: "How would you handle a Redis outage?",
  context_used: [],
  design: [
    { title: "Gateway", text: "checks the bucket before routing the request" },
    { title: "Redis", text: "holds one bucket per key with a TTL" },
  ],
};

export const CODE_ANSWER = {
  question: "Write a function that merges overlapping intervals.",
  type: "coding",
  problem: "Given a list of [start, end] intervals, merge every overlapping pair and return the result sorted.",
  direct_answer:
    "I'd sort the intervals by their start, then walk them once: if the next one starts before the current one ends, I extend the current end, otherwise I start a new interval.",
  talking_points: ["Sort by start first", "One pass that extends or appends", "O(n log n) for the sort"],
  example: null,
  code: {
    language: "python",
    content:
      "def merge(intervals: list[list[int]]) -> list[list[int]]:\n" +
      '    """Merge overlapping [start, end] intervals."""\n' +
      "    if not intervals:\n" +
      "        return []\n" +
      "    intervals.sort(key=lambda x: x[0])  # by start\n" +
      "    merged = [intervals[0]]\n" +
      "    for start, end in intervals[1:]:\n" +
      "        last = merged[-1]\n" +
      "        if start <= last[1]:\n" +
      "            last[1] = max(last[1], end)\n" +
      "        else:\n" +
      "            merged.append([start, end])\n" +
      "    return merged\n",
  },
  walkthrough: {
    intuition: "Once the intervals are sorted by start, overlaps can only happen between neighbours.",
    commentary: ["Sort by start so overlaps sit next to each other.", "Keep the last merged interval and stretch its end.", "Append when there is a gap."],
    complexity_defense: "The sort dominates at O(n log n); the walk is linear and the output is at most n intervals.",
  },
  edge_cases: ["An empty list", "Intervals that only touch, like [1, 2] and [2, 3]", "One interval inside another"],
  trace: { input: "[[1,3],[2,6],[8,10]]", steps: ["Sort: unchanged", "[2,6] overlaps [1,3] → [1,6]", "[8,10] starts after 6 → append"] },
  tests: ["merge([]) == []", "merge([[1,4],[4,5]]) == [[1,5]]"],
  time_complexity: "O(n log n)",
  space_complexity: "O(n)",
  follow_up: "What if the intervals arrive as a stream?",
  context_used: [],
};

const CHAT_REPLY = {
  question: "",
  type: "technical",
  direct_answer: "Lead with the token bucket, then say where the state lives and what the client sees when it is limited.",
  talking_points: [],
  example: null,
  code: null,
  time_complexity: null,
  space_complexity: null,
  follow_up: null,
  context_used: [],
};

/**
 * Streams one answer: `answer.started`, the direct answer growing a few words at a time (talking
 * points and key points with it), then `answer.completed`. Returns the time of the completion.
 * `chunks` sets how many chunks carry the answer (else five words each).
 */
export function streamAnswer(send, later, { answerId, questionId = "", payload, source = "auto", size, startAt = 0, stepMs = 110, chunks }) {
  const started = { answer_id: answerId, question_id: questionId, length: "auto", reasoning: "light", source };
  if (size) started.size = size;
  later(startAt, () => send("answer.started", started));
  const words = payload.direct_answer.split(" ");
  const step = chunks > 0 ? Math.ceil(words.length / chunks) : 5;
  let at = startAt + 250;
  for (let upto = step; upto < words.length + step; upto += step) {
    const shown = Math.min(upto, words.length);
    const share = shown / words.length;
    const partial = {
      ...payload,
      direct_answer: words.slice(0, shown).join(" "),
      talking_points: payload.talking_points.slice(0, Math.floor(payload.talking_points.length * share)),
      code: share < 1 ? null : payload.code,
      walkthrough: undefined,
      follow_up: null,
    };
    later(at, () => send("answer.chunk", { answer_id: answerId, partial }));
    at += stepMs;
  }
  later(at, () => send("answer.completed", { answer_id: answerId, answer: payload, latency: { first_token_ms: 420, total_ms: at - startAt } }));
  return at;
}

let counter = 0;
const nextId = (prefix) => `${prefix}-${Date.now().toString(36)}-${++counter}`;

/** The payload for a question asked with the answer action (sized down for "brief"). */
function answerFor(question, size, simpler) {
  const base = /interval|function|code|array/i.test(question) ? CODE_ANSWER : DESIGN_ANSWER;
  const payload = { ...base, question };
  if (size === "brief" || size === "short" || simpler) {
    const first = base.direct_answer.split("\n\n")[0];
    payload.direct_answer = simpler ? `Put simply: ${first}` : first;
    payload.talking_points = base.talking_points.slice(0, 2);
  }
  return payload;
}

/** Answers an `answer.request` or `chat.message` the way the backend would, with a streamed answer. */
export function answerRequest(send, later, msg) {
  const data = msg && typeof msg.data === "object" && msg.data ? msg.data : {};
  if (msg.type === "chat.message") {
    streamAnswer(send, later, { answerId: nextId("c"), payload: { ...CHAT_REPLY, question: String(data.text ?? "") }, source: "chat" });
    return;
  }
  const question = typeof data.question_text === "string" && data.question_text ? data.question_text : DESIGN_ANSWER.question;
  const questionId = nextId("q");
  send("question.detected", { question_id: questionId, turn_id: null, text: question, type: "technical", confidence: 1, is_follow_up: false, source: "manual" });
  streamAnswer(send, later, {
    answerId: nextId("a"),
    questionId,
    payload: answerFor(question, data.size, data.simpler === true),
    source: "manual",
    size: data.size ?? "medium",
  });
}

function say(send, later, at, id, speaker, text, gap = 350) {
  const words = text.split(" ");
  later(at, () => send("transcript.partial", { turn_id: id, speaker, text: words.slice(0, Math.ceil(words.length / 2)).join(" ") }));
  later(at + gap, () => send("transcript.final", { turn_id: id, speaker, text, start_ms: at, end_ms: at + gap + 1200 }));
  return at + gap + 250;
}

/** The demo session, played after `session.started`. */
export function playDemo(send, later) {
  send("audio.mic_status", { state: "ok" });
  send("audio.system_status", { state: "ok" });
  send("provider.status", { provider: "stt", state: "connected" });
  send("usage.status", { minutes_remaining: 95.5, limit_reached: false });
  let at = 600;
  at = say(send, later, at, "t1", "interviewer", "Thanks for joining. Let's start with a design question.");
  at = say(send, later, at + 300, "t2", "candidate", "Sure, happy to.");
  at = say(send, later, at + 300, "t3", "interviewer", DESIGN_ANSWER.question, 700);
  later(at, () => {
    send("state.changed", { state: "question_detected" });
    send("question.detected", { question_id: "q1", turn_id: "t3", text: DESIGN_ANSWER.question, type: "system_design", confidence: 0.94, is_follow_up: false, source: "transcript" });
    send("state.changed", { state: "generating" });
  });
  later(at + 200, () => send("state.changed", { state: "streaming" }));
  at = streamAnswer(send, later, { answerId: "a1", questionId: "q1", payload: DESIGN_ANSWER, size: "long", startAt: at + 200 });
  later(at + 50, () => send("state.changed", { state: "answer_complete" }));
  at = say(send, later, at + 1500, "t4", "candidate", "So I would keep a token bucket per API key, and the shared counter lives in Redis so every node agrees.", 900);
  at = say(send, later, at + 1200, "t5", "candidate", "When a key runs dry we answer 429 with a Retry-After header.", 700);
  at = say(send, later, at + 2500, "t6", "interviewer", "Good. Now, can you write a function that merges overlapping intervals?", 700);
  later(at, () => {
    send("question.detected", { question_id: "q2", turn_id: "t6", text: "Can you write a function that merges overlapping intervals?", type: "coding", confidence: 0.97, is_follow_up: false, source: "transcript" });
    send("state.changed", { state: "streaming" });
  });
  at = streamAnswer(send, later, { answerId: "a2", questionId: "q2", payload: CODE_ANSWER, size: "medium", startAt: at + 200 });
  later(at + 50, () => send("state.changed", { state: "answer_complete" }));
}

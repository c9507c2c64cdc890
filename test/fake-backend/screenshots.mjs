// Screenshot questions on the stand-in backend: POST /v1/sessions/{id}/screenshots keeps the uploaded
// picture byte for byte, and the live socket answers it like the real service (a question "📷 Screenshot"
// and an answer of source "screenshot"). A mode makes the endpoint behave like a server without it:
// "404" (no such route), "405" (the path exists for other methods) or "501" (not implemented).

export const SCREENSHOT_MODES = ["on", "404", "405", "501"];

const REFUSALS = {
  404: { detail: "Not Found" },
  405: { detail: "Method Not Allowed" },
  501: { detail: "Screenshot analysis is not implemented on this server." },
};

function checkMode(mode) {
  const m = String(mode ?? "on");
  if (!SCREENSHOT_MODES.includes(m)) throw new Error(`unknown screenshot mode: ${m} (one of ${SCREENSHOT_MODES.join(", ")})`);
  return m;
}

/**
 * The screenshot part of the backend's state. `startMode` is the mode the backend was started with; a
 * reset of the backend returns to it and forgets the pictures.
 */
export function screenshotState(state, startMode) {
  if (!state.shots) {
    const shots = { startMode: checkMode(startMode), mode: checkMode(startMode), received: [] };
    state.events.on("reset", () => {
      shots.mode = shots.startMode;
      shots.received.length = 0;
    });
    state.shots = shots;
  }
  return state.shots;
}

export function setScreenshotMode(state, mode) {
  screenshotState(state).mode = checkMode(mode);
}

// What the route answers instead of taking the picture, when the mode says the endpoint is missing.
export function screenshotRefusal(state) {
  const { mode } = screenshotState(state);
  return mode === "on" ? null : { status: Number(mode), json: REFUSALS[mode] };
}

/**
 * Takes the picture of a multipart body whose part "image" is a file, keeps it as
 * {sessionId, filename, type, bytes} and tells the live socket. Answers {status, json}.
 */
export async function receiveScreenshot(state, sessionId, form) {
  const shots = screenshotState(state);
  const image = form?.get("image");
  if (!image || typeof image === "string") {
    return { status: 422, json: { detail: [{ loc: ["body", "image"], msg: "Field required", type: "missing" }] } };
  }
  const bytes = Buffer.from(await image.arrayBuffer());
  shots.received.push({ sessionId, filename: image.name, type: image.type, bytes });
  state.events.emit("screenshot", { sessionId, size: bytes.length });
  return { status: 202, json: { status: "accepted" } };
}

// The pictures as the control API returns them (bytes in Base64).
export function receivedScreenshots(state) {
  return screenshotState(state).received.map((s) => ({ ...s, bytes: s.bytes.toString("base64") }));
}

const SCREENSHOT_QUESTION = "📷 Screenshot";

const SCREENSHOT_ANSWER = {
  question: SCREENSHOT_QUESTION,
  type: "coding",
  direct_answer:
    "This is Two Sum: keep a map from each value to its index while you scan once.\n\n" +
    "For every number, look up target − number in the map; if it is there, you have the pair.\n\n" +
    "One pass, so O(n) time and O(n) extra space.",
  talking_points: ["One pass with a hash map", "Check the complement before inserting", "O(n) time, O(n) space"],
  example: null,
  code: {
    language: "python",
    content:
      "def two_sum(nums, target):\n    seen = {}\n    for i, n in enumerate(nums):\n        if target - n in seen:\n            return [seen[target - n], i]\n        seen[n] = i\n    return []\n",
  },
  time_complexity: "O(n)",
  space_complexity: "O(n)",
  follow_up: "What if the input is sorted?",
  context_used: [],
};

/** The live socket's part: the question of an uploaded screenshot, then its answer in a few chunks. */
export function answerScreenshot(send, later) {
  const id = `${Date.now()}`;
  const [questionId, answerId] = [`q-shot-${id}`, `a-shot-${id}`];
  send("question.detected", {
    question_id: questionId,
    turn_id: null,
    text: SCREENSHOT_QUESTION,
    type: "coding",
    confidence: 1,
    is_follow_up: false,
    source: "screenshot",
  });
  later(100, () => send("answer.started", { answer_id: answerId, question_id: questionId, length: "standard", reasoning: "light", source: "screenshot" }));
  const words = SCREENSHOT_ANSWER.direct_answer.split(" ");
  const steps = 4;
  for (let i = 1; i <= steps; i += 1) {
    const partial = { ...SCREENSHOT_ANSWER, direct_answer: words.slice(0, Math.ceil((words.length * i) / steps)).join(" ") };
    later(100 + 150 * i, () => send("answer.chunk", { answer_id: answerId, partial }));
  }
  later(100 + 150 * (steps + 1), () => send("answer.completed", { answer_id: answerId, answer: SCREENSHOT_ANSWER }));
}

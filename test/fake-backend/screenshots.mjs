// Screenshot questions on the stand-in backend: POST /v1/sessions/{id}/screenshots keeps the uploaded
// picture byte for byte, and the live socket answers it like the real service (a question "📷 Screenshot"
// and an answer of source "screenshot"). A mode makes the endpoint behave like a server without it:
// "404" (no such route), "405" (the path exists for other methods) or "501" (not implemented).

import { CODE_ANSWER, streamAnswer } from "./live-demo.mjs";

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

/** The live socket's part: the question of an uploaded screenshot, then its answer, streamed. */
export function answerScreenshot(send, later) {
  const id = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 6)}`;
  const questionId = `q-shot-${id}`;
  send("question.detected", {
    question_id: questionId,
    turn_id: null,
    text: SCREENSHOT_QUESTION,
    type: "coding",
    confidence: 1,
    is_follow_up: false,
    source: "screenshot",
  });
  // A picture of a coding problem, as the demo's screenshots are.
  const payload = { ...CODE_ANSWER, question: SCREENSHOT_QUESTION };
  streamAnswer(send, later, { answerId: `a-shot-${id}`, questionId, payload, source: "screenshot", startAt: 100 });
}

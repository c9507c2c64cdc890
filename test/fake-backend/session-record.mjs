// What the live socket said in a session, kept as the backend keeps it: the final transcript turns, the
// detected questions and the completed answers, across the session's connections. An ended session's
// detail (History) shows them.
import { liveState } from "./live.mjs";

/** The session's turns, questions and answers, or null when no socket of it said any. */
export function keptRecord(state, sessionId) {
  const sent = liveState(state)
    .connections.filter((c) => c.sessionId === String(sessionId))
    .flatMap((c) => c.sent);
  const turns = [];
  const questions = [];
  const answers = [];
  const questionOf = new Map();
  for (const { type, data } of sent) {
    if (!data || typeof data !== "object") continue;
    if (type === "transcript.final") turns.push({ id: data.turn_id, speaker: data.speaker, start_ms: data.start_ms ?? 0, text: data.text });
    else if (type === "question.detected")
      questions.push({ id: data.question_id, text: data.text, type: data.type, is_follow_up: Boolean(data.is_follow_up), source: data.source });
    else if (type === "answer.started") questionOf.set(data.answer_id, data.question_id || null);
    else if (type === "answer.completed")
      answers.push({ id: data.answer_id, question_id: questionOf.get(data.answer_id) ?? null, content: data.answer, feedback: null });
  }
  return turns.length || questions.length || answers.length ? { turns, questions, answers } : null;
}

/** What the session list shows of an ended session, from its sockets: {started_at, duration_seconds,
 * question_count}, or null when no socket of it opened. */
export function recordedListing(state, sessionId, endedAt = Date.now()) {
  const connections = liveState(state).connections.filter((c) => c.sessionId === String(sessionId));
  if (connections.length === 0) return null;
  const startedAt = Math.min(...connections.map((c) => c.openedAt ?? endedAt));
  return {
    started_at: new Date(startedAt).toISOString(),
    duration_seconds: Math.max(0, Math.round((endedAt - startedAt) / 1000)),
    question_count: keptRecord(state, sessionId)?.questions.length ?? 0,
  };
}

// What the live socket said in a session, kept as the backend keeps it: the final transcript turns, the
// detected questions and the completed answers. An ended session's detail (History) shows them.
// Kept in state.data, so a reset forgets them with the sessions.

const recordOf = (state, sessionId) =>
  ((state.data.liveRecords ??= {})[sessionId] ??= { turns: [], questions: [], answers: [], questionOf: {} });

/** Keeps what one server message adds to the session's record. */
export function keepSent(state, sessionId, type, data) {
  if (!data || typeof data !== "object") return;
  switch (type) {
    case "transcript.final":
      recordOf(state, sessionId).turns.push({ id: data.turn_id, speaker: data.speaker, start_ms: data.start_ms ?? 0, text: data.text });
      break;
    case "question.detected":
      recordOf(state, sessionId).questions.push({
        id: data.question_id,
        text: data.text,
        type: data.type,
        is_follow_up: Boolean(data.is_follow_up),
        source: data.source,
        created_at: new Date().toISOString(),
      });
      break;
    case "answer.started":
      recordOf(state, sessionId).questionOf[data.answer_id] = data.question_id || null;
      break;
    case "answer.completed": {
      const rec = recordOf(state, sessionId);
      rec.answers.push({ id: data.answer_id, question_id: rec.questionOf[data.answer_id] ?? null, content: data.answer, feedback: null });
      break;
    }
  }
}

/** The session's kept turns, questions and answers, or null when its socket said none. */
export function keptRecord(state, sessionId) {
  const rec = state.data.liveRecords?.[sessionId];
  return rec ? { turns: rec.turns, questions: rec.questions, answers: rec.answers } : null;
}

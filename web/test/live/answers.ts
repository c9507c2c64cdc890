// A complete answer record for tests and test pages; `patch` changes the record, `payload` the answer.
import { emptyAnswerPayload } from "../../src/session/protocol";
import type { AnswerRecord } from "../../src/session/state";

export function answerRecord(patch: Partial<AnswerRecord> = {}, payload: Record<string, unknown> = {}): AnswerRecord {
  return {
    answer_id: "a1",
    question_id: "q1",
    status: "complete",
    answer: { ...emptyAnswerPayload(), direct_answer: "Use a token bucket.", ...payload },
    length: "standard",
    reasoning: "light",
    source: "auto",
    latency: null,
    error: null,
    has_content: true,
    spoken_from: 0,
    ...patch,
  };
}

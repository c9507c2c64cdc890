// A mock interview question for practice tests, with what a test changes laid over it.
import type { MockQuestion } from "../src/session/state";

export const question = (patch: Partial<MockQuestion> = {}): MockQuestion => ({
  questionId: "q1",
  text: "Tell me about a hard bug.",
  isFollowUp: false,
  drillKind: null,
  negotiation: false,
  index: 2,
  total: 5,
  ...patch,
});

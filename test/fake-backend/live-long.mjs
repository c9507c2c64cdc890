// A long talk for the live socket, for soak runs and memory benchmarks: a final transcript line every
// `lineMs` (speakers taking turns) and, every `questionMs`, a question whose answer of `answerWords`
// words streams in `answerChunks` chunks. After `forMs` nothing more is sent (the socket stays open).
// `lineMs: 0` sends nothing at all beyond the session's statuses: a session with sound alone.
//
// A test turns it on for the sessions started after it with `state.livePlay = {…}` (null turns it off).

import { streamAnswer } from "./live-demo.mjs";

export const LONG_TALK_DEFAULTS = { lineMs: 500, questionMs: 30_000, answerWords: 300, answerChunks: 25, forMs: Infinity };

const WORDS = (
  "we kept the service small and measured every change before we shipped it so the team could see what " +
  "each step cost and where the time went when traffic grew during the launch week"
).split(" ");

/** `count` words of plain prose, starting `offset` words into the cycle. */
export function prose(count, offset = 0) {
  const out = [];
  for (let i = 0; i < count; i++) out.push(WORDS[(offset + i) % WORDS.length]);
  return out.join(" ");
}

/** Plays the long talk on one connection. `later` is the connection's timer (cleared when it closes). */
export function playLongTalk(send, later, options = {}) {
  const o = { ...LONG_TALK_DEFAULTS, ...options };
  send("audio.mic_status", { state: "ok" });
  send("audio.system_status", { state: "ok" });
  send("provider.status", { provider: "stt", state: "connected" });
  send("usage.status", { minutes_remaining: 600, limit_reached: false });
  if (!(o.lineMs > 0)) return;
  const started = Date.now();
  let line = 0;
  let question = 0;
  // One timer at a time, each scheduling the next: a run of an hour holds no queue of thousands.
  const nextLine = () => {
    if (Date.now() - started >= o.forMs) return;
    line += 1;
    const speaker = line % 2 ? "interviewer" : "candidate";
    const at = Date.now() - started;
    send("transcript.final", { turn_id: `long-t${line}`, speaker, text: `${line}. ${prose(12, line)}`, start_ms: at, end_ms: at + o.lineMs });
    later(o.lineMs, nextLine);
  };
  const nextQuestion = () => {
    if (Date.now() - started >= o.forMs) return;
    question += 1;
    const questionId = `long-q${question}`;
    const text = `Question ${question}: how would you ${prose(8, question * 3)}?`;
    send("question.detected", { question_id: questionId, turn_id: null, text, type: "technical", confidence: 0.95, is_follow_up: false, source: "transcript" });
    send("state.changed", { state: "streaming" });
    const payload = {
      question: text,
      type: "technical",
      direct_answer: prose(o.answerWords, question),
      talking_points: [prose(6, question), prose(6, question + 7), prose(6, question + 14)],
      key_points: [prose(4, question), prose(4, question + 9)],
      example: null,
      code: null,
      time_complexity: null,
      space_complexity: null,
      follow_up: null,
      context_used: [],
    };
    const done = streamAnswer(send, later, { answerId: `long-a${question}`, questionId, payload, size: "long", chunks: o.answerChunks });
    later(done + 50, () => send("state.changed", { state: "answer_complete" }));
    later(o.questionMs, nextQuestion);
  };
  later(o.lineMs, nextLine);
  later(o.questionMs, nextQuestion);
}

// The stand-in's mock interviewer for the demo: a greeting, three questions (the second a follow-up,
// the third recorded style), moving on at each `mock.next`, then the round's summary. While a question
// waits for its answer the candidate's words are "heard" as transcript turns, so the heard strip and
// the timers have something to show. A typed `mock.answer` counts as the answer too.
//
// `send(type, data)` sends one server message; `later(ms, fn)` runs fn after ms (scaled in tests).

export const MOCK_GREETING = "Hi, thanks for making the time today. Let's get started.";

export const MOCK_QUESTIONS = [
  {
    text: "Tell me about a time you disagreed with a teammate and how you resolved it.",
    question_type: "behavioral",
    heard: "We disagreed about the release date, so I laid out the risks and we agreed to ship behind a flag.",
  },
  {
    text: "What did the flag let you learn before the full launch?",
    question_type: "follow_up",
    is_follow_up: true,
    heard: "That the import path was slow for large accounts, so we fixed it before everyone saw it.",
  },
  {
    text: "Why do you want to join us?",
    question_type: "culture",
    // Recorded style: the practice panel offers the candidate's own camera here.
    one_way: { think_seconds: 10, answer_seconds: 60 },
    heard: "I like how close your teams work with customers, and that is where I do my best work.",
  },
];

/** Plays the mock interviewer on one connection; returns the handler for the client's messages. */
export function startMock(send, later) {
  let index = 0; // questions asked so far
  let answered = 0;
  let answeredCurrent = false; // answered or moved on: nothing more is heard for it
  let done = false;
  const questionId = (i) => `mq${i}`;

  send("audio.mic_status", { state: "ok" });
  send("provider.status", { provider: "stt", state: "connected" });
  later(500, () => send("mock.say", { say_id: "hello", text: MOCK_GREETING, kind: "smalltalk" }));

  const ask = () => {
    const q = MOCK_QUESTIONS[index];
    index += 1;
    answeredCurrent = false;
    send("mock.question", {
      question_id: questionId(index),
      text: q.text,
      index,
      total: MOCK_QUESTIONS.length,
      is_follow_up: q.is_follow_up === true,
      question_type: q.question_type,
      drill_kind: null,
      negotiation: false,
      ...(q.one_way ? { one_way: q.one_way } : {}),
    });
  };
  const hear = (id, text) => {
    const words = text.split(" ");
    send("transcript.partial", { turn_id: id, speaker: "candidate", text: words.slice(0, Math.ceil(words.length / 2)).join(" ") });
    later(900, () => send("transcript.final", { turn_id: id, speaker: "candidate", text }));
  };

  return (msg) => {
    const data = msg && typeof msg.data === "object" && msg.data ? msg.data : {};
    if (done) return;
    switch (msg.type) {
      case "mock.voice":
        if (!["finished", "interrupted", "unavailable"].includes(data.event)) break;
        if (data.line_id === "hello" && index === 0) later(400, ask);
        else if (data.line_id === questionId(index)) {
          const asked = index;
          later(1500, () => {
            if (index === asked && !answeredCurrent) hear(`heard-${asked}`, MOCK_QUESTIONS[asked - 1].heard);
          });
        }
        break;
      case "mock.answer":
        if (index > 0 && typeof data.text === "string" && data.text.trim()) {
          answeredCurrent = true;
          send("transcript.final", { turn_id: `typed-${index}`, speaker: "candidate", text: data.text.trim() });
        }
        break;
      case "mock.next": {
        if (index === 0) break;
        answered += 1;
        answeredCurrent = true;
        send("mock.thinking", {});
        if (index < MOCK_QUESTIONS.length) later(1200, ask);
        else {
          done = true;
          later(1200, () => send("mock.completed", { answered, questions: MOCK_QUESTIONS.length, follow_ups: 1 }));
        }
        break;
      }
      default:
        break;
    }
  };
}

/** A 16-bit mono WAV of `count` samples at `rate`; `sampleAt(i)` gives each in −1…1. */
export function wav(rate, count, sampleAt) {
  const buf = Buffer.alloc(44 + count * 2);
  buf.write("RIFF", 0);
  buf.writeUInt32LE(36 + count * 2, 4);
  buf.write("WAVEfmt ", 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write("data", 36);
  buf.writeUInt32LE(count * 2, 40);
  for (let i = 0; i < count; i++) buf.writeInt16LE(Math.round(Math.max(-1, Math.min(1, sampleAt(i))) * 32767), 44 + i * 2);
  return buf;
}

/**
 * What the voice endpoint answers: a 16 kHz WAV with one soft hum per word (300 ms each), so that
 * the voice is audible, its captions advance and its length follows the text.
 */
export function spokenClip(text) {
  const rate = 16000;
  const words = Math.max(1, String(text).split(/\s+/).filter(Boolean).length);
  const wordSamples = Math.round(rate * 0.3);
  const voiced = Math.round(rate * 0.22);
  return wav(rate, words * wordSamples, (i) => {
    const inWord = i % wordSamples;
    if (inWord >= voiced) return 0;
    const t = i / rate;
    const envelope = Math.sin((Math.PI * inWord) / voiced);
    const pitch = 170 + 25 * Math.sin((2 * Math.PI * Math.floor(i / wordSamples)) / 5);
    const v = 0.6 * Math.sin(2 * Math.PI * pitch * t) + 0.3 * Math.sin(4 * Math.PI * pitch * t) + 0.1 * Math.sin(6 * Math.PI * pitch * t);
    return v * envelope * 0.3;
  });
}

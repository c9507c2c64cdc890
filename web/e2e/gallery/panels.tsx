// Test-only page: the transcript view in a box of a fixed height, fed by the test through
// window.__transcript (add final lines, grow a line still being heard), and the reading view.
import { render } from "preact";
import { useState } from "preact/hooks";
import "../../src/styles/app.css";
import "../../src/session/transcript/panel.css";
import { ReadingPanel } from "../../src/live/panel/ReadingPanel";
import type { TranscriptLine } from "../../src/session/transcript/transcript";
import { TranscriptView } from "../../src/session/transcript/TranscriptView";
import { answerRecord } from "../../test/live/answers";

const motion = new URLSearchParams(location.search).get("motion");
if (motion) document.documentElement.dataset.motion = motion;

const text = (i: number) => `Line ${i}: the interviewer keeps asking about the rate limiter and its failure modes.`;
const reading = (id: string) =>
  answerRecord(
    { answer_id: id, question_id: "" },
    { direct_answer: Array.from({ length: 12 }, (_, i) => `Paragraph ${i + 1} of answer ${id}: say this part slowly and clearly.`).join("\n\n") },
  );

function Page() {
  const [lines, setLines] = useState<TranscriptLine[]>(() => Array.from({ length: 30 }, (_, i) => ({ id: `l${i}`, speaker: i % 3 ? "candidate" : "interviewer", text: text(i), final: true, at: i * 4 })));
  const [answer, setAnswer] = useState(() => reading("a1"));
  Object.assign(window, {
    __transcript: {
      add: (n: number) =>
        setLines((ls) => [...ls, ...Array.from({ length: n }, (_, k) => ({ id: `l${ls.length + k}`, speaker: "interviewer", text: text(ls.length + k), final: true, at: (ls.length + k) * 4 }))]),
      grow: (words: string) =>
        setLines((ls) => {
          const last = ls[ls.length - 1]!;
          const partial = !last.final ? last : { id: `p${ls.length}`, speaker: "candidate", text: "", final: false, at: null };
          const next = { ...partial, text: `${partial.text} ${words}`.trim() };
          return last.final ? [...ls, next] : [...ls.slice(0, -1), next];
        }),
    },
    __reading: { next: () => setAnswer(reading(`a${Date.now()}`)) },
  });
  return (
    <div style={{ display: "flex", gap: "16px", padding: "8px" }}>
      <div id="transcript-box" style={{ width: "320px", height: "300px" }}>
        <TranscriptView lines={lines} />
      </div>
      <div id="reading-box" style={{ width: "420px", height: "360px" }}>
        <ReadingPanel answer={answer} />
      </div>
    </div>
  );
}

render(<Page />, document.getElementById("root")!);

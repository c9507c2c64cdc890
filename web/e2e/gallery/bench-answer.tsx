// Benchmark page: a 2,000-word answer streamed into the live frame in chunks of 50 tokens. Each chunk's
// cost is the message check, the state update, the render and the style and layout it causes.
import { render } from "preact";
import "../../src/styles/app.css";
import "../../src/live/screen/live.css";
import { createAnswerRatings } from "../../src/live/answer/ratings";
import { emptyAnswerPayload } from "../../src/session/protocol";
import { LiveView } from "../../src/live/screen/LiveView";
import { initialLiveState, liveReducer, type LiveAction, type LiveState } from "../../src/session/state";
import type { LiveActions } from "../../src/session/useLiveSession";
import { startAppearance } from "../../src/prefs/appearance";

startAppearance();
document.documentElement.dataset.motion = "full";

const WORDS = ["the", "gateway", "checks", "a", "token", "bucket", "per", "key", "before", "routing", "each", "request", "and", "Redis", "keeps", "counts", "shared", "across", "nodes", "[team-size]"];
function answerText(words: number): string {
  const out: string[] = [];
  for (let i = 0; i < words; i++) {
    out.push(WORDS[(i * 7 + (i >> 3)) % WORDS.length]!);
    if (i % 100 === 99) out.push(".\n\n");
    else if (i % 17 === 16) out.push(".");
  }
  return out.join(" ").replace(/ \./g, ".").replace(/\n\n /g, "\n\n");
}

// Tokens as a model streams them: words and the blanks between them.
const full = answerText(2000);
const tokens = full.split(/(?<=\s)/);
const actions = new Proxy({} as LiveActions, { get: () => () => {} });
const ratings = createAnswerRatings(() => Promise.resolve());
const panel = { open: true, tab: "transcript" as const, wide: true, setOpen: () => {}, setTab: () => {}, show: () => {} };
const root = document.getElementById("root")!;
const env = (type: string, data: unknown) => ({ v: 1, type, data }) as LiveAction;

function draw(live: LiveState) {
  render(
    <div style={{ height: "100vh", display: "flex", flexDirection: "column" }}>
      <div style={{ flex: "1", minHeight: "0", display: "flex", flexDirection: "column" }}>
        <LiveView
          live={live}
          actions={actions}
          mode="expanded"
          onModeChange={() => {}}
          mockInterview={false}
          videoInterview={false}
          title="Benchmark"
          ratings={ratings}
          onEnd={() => {}}
          onReconnect={() => {}}
          onEndOtherSession={async () => {}}
          onBuyMinutes={() => {}}
          sidePanel={panel}
        />
      </div>
    </div>,
    root,
  );
}

function run(chunkTokens: number): number[] {
  let live = [
    env("session.started", { state: "streaming" }),
    env("question.detected", { question_id: "q1", text: "How would you design a rate limiter?" }),
    env("answer.started", { answer_id: "a1", question_id: "q1", source: "auto", size: "detailed" }),
  ].reduce(liveReducer, { ...initialLiveState(), connection: "open" });
  draw(live);
  const times: number[] = [];
  const points = ["Token bucket per key", "Counts shared in Redis", "Check before routing", "Each request takes a token"];
  for (let upto = chunkTokens; upto < tokens.length + chunkTokens; upto += chunkTokens) {
    const partial = { ...emptyAnswerPayload(), direct_answer: tokens.slice(0, upto).join(""), key_points: points, talking_points: points };
    const t0 = performance.now();
    live = liveReducer(live, env("answer.chunk", { answer_id: "a1", partial }));
    draw(live);
    void root.getBoundingClientRect().height;
    void document.body.offsetHeight;
    times.push(performance.now() - t0);
  }
  live = liveReducer(live, env("answer.completed", { answer_id: "a1", answer: { ...emptyAnswerPayload(), direct_answer: full, key_points: points } }));
  draw(live);
  render(null, root);
  return times;
}

// One warm-up pass, then the measured one.
run(50);
const times = run(50);
Object.assign(window, { __bench: { times, words: full.split(/\s+/).filter(Boolean).length, tokens: tokens.length } });

// What a long live session keeps: after many transcript lines and streamed answers, and a forced
// collection, no earlier render of the live layout and no transcript line that left the drawn window
// may still be reachable. Counts of what is kept, never timings.
import { DESIGN_ANSWER } from "../../test/fake-backend/live-demo.mjs";
import { COMPACT, EXPANDED, answerSteps, question, started, withLive } from "./live.e2e.mjs";
import { assert } from "./harness.mjs";

const LINES = 420;
const ANSWER_EVERY = 70;

// Alternating speakers, a line every few ms, and every ANSWER_EVERY lines a question whose answer
// streams in 25 chunks.
function longSession() {
  const steps = [...started];
  for (let i = 0; i < LINES; i++) {
    const speaker = i % 2 === 0 ? "interviewer" : "candidate";
    const text = `Line ${i} from the ${speaker}: we kept the queue short and measured the tail latency every week.`;
    steps.push({ send: "transcript.final", data: { turn_id: `t${i}`, speaker, text, start_ms: i * 500, end_ms: i * 500 + 400 } }, { wait: 4 });
    if (i % ANSWER_EVERY === ANSWER_EVERY - 1) {
      const n = (i + 1) / ANSWER_EVERY;
      steps.push(question(`q${n}`, `${DESIGN_ANSWER.question} (${n})`), ...answerSteps(`a${n}`, `q${n}`, DESIGN_ANSWER, { steps: 25, stepMs: 8 }));
    }
  }
  steps.push({ wait: 60_000 });
  return steps;
}

// Weak references to every transcript line the page draws, so the page can say which of them are
// still alive after a collection without keeping any.
function watchLines() {
  const refs = [];
  const add = (node) => {
    if (!(node instanceof Element)) return;
    if (node.matches(".transcript-line")) refs.push(new WeakRef(node));
    for (const el of node.querySelectorAll(".transcript-line")) refs.push(new WeakRef(el));
  };
  new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach(add))).observe(document, { childList: true, subtree: true });
  window.__lines = () => {
    let drawn = 0;
    let detached = 0;
    for (const r of refs) {
      const el = r.deref();
      if (el) el.isConnected ? drawn++ : detached++;
    }
    return { seen: refs.length, drawn, detached };
  };
}

async function collect(page) {
  const cdp = await page.context().newCDPSession(page);
  // Two rounds: the first may only drop what finalisers then release.
  await cdp.send("HeapProfiler.collectGarbage");
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  await cdp.detach();
  return usedSize;
}

// Expanded, the side panel draws the transcript; compact, only the question and the answer show.
async function keepsNothingOld(view, mode) {
  const expanded = mode === "expanded";
  await withLive(
    [longSession()],
    async ({ page }) => {
      await page.waitForFunction((n) => document.querySelector(".answer-history-label")?.textContent === `${n} of ${n}`, LINES / ANSWER_EVERY, { timeout: 60_000 });
      await page.waitForFunction(() => !document.querySelector(".answer-card.is-streaming"));
      if (expanded) await page.waitForFunction((last) => document.querySelector(".transcript-list")?.textContent?.includes(`Line ${last} `), LINES - 1, { timeout: 10_000 });
      const used = await collect(page);
      const renders = await page.evaluate(() => window.__liveRenders());
      const lines = await page.evaluate(() => window.__lines());
      console.log(`       ${mode}, kept after collection: ${renders} layout renders, ${lines.detached} detached lines (${lines.drawn} drawn of ${lines.seen}); heap ${(used / 1048576).toFixed(1)} MiB`);
      if (expanded) assert(lines.drawn <= 240 && lines.seen >= LINES, `the drawn window: ${JSON.stringify(lines)}`);
      assert(lines.detached === 0, `${lines.detached} transcript lines that left the drawn window are still alive`);
      // The render on screen, and at most the one before it while the renderer still holds it.
      assert(renders <= 2, `${renders} renders of the live layout are still reachable`);
    },
    { view, mode, query: "&track=1", init: watchLines },
  );
}

export const tests = {
  async "a long session keeps no earlier render and no transcript line that left the drawn window"() {
    await keepsNothingOld(EXPANDED, "expanded");
  },
  async "a long session in the compact window keeps no earlier render"() {
    await keepsNothingOld(COMPACT, "compact");
  },
};

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../api/client";
import { forgetVoiceClips } from "./cache";
import { resetSharedAudio } from "./clipPlayer";
import { ACKNOWLEDGEMENTS, VoiceEngine, type VoiceLine, type VoiceOptions } from "./engine";
import { fakeEnv, FakeSynth, FakeUtterance } from "./fakeAudio";
import type { SpeakClient } from "./natural";

type Reply = ApiError | "hang" | { speed?: string };

/** Answers each speak request with the next reply of its text (else a clip at the speed asked). */
function speakClient(replies: Record<string, Reply[]> = {}) {
  const requests: Array<{ text: string; voice: string | null; speed?: number | null }> = [];
  const client: SpeakClient = {
    speak: (req, signal) => {
      requests.push(req);
      const r = replies[req.text]?.shift();
      if (r instanceof ApiError) return Promise.reject(r);
      if (r === "hang")
        return new Promise((_, reject) => signal?.addEventListener("abort", () => reject(new DOMException("x", "AbortError"))));
      const speed = r?.speed ?? String(req.speed ?? 1);
      return Promise.resolve(new Response(new Blob([new Uint8Array(8)], { type: "audio/mpeg" }), { headers: { "X-Velto-Speed": speed } }));
    },
  };
  // The lines' requests, without the acknowledgements fetched ahead when the voice is idle.
  const lines = () => requests.filter((r) => !(ACKNOWLEDGEMENTS as readonly string[]).includes(r.text));
  return { client, requests, lines };
}

let synth: FakeSynth;
let events: string[];
const env = fakeEnv();

function engine(over: Partial<VoiceOptions> = {}, client: SpeakClient = speakClient().client) {
  const e = new VoiceEngine(
    {
      lang: "en",
      enabled: true,
      natural: null,
      pace: "normal",
      nextLineComing: false,
      onEvent: (event, id, detail) => events.push(detail ? `${event} ${id} ${detail}` : `${event} ${id}`),
      ...over,
    },
    { client, env, synth: () => synth as unknown as SpeechSynthesis, random: () => 0 },
  );
  return e;
}

const line = (id: string, text: string, more: Partial<VoiceLine> = {}): VoiceLine => ({ id, text, ...more });
const flush = () => vi.advanceTimersByTimeAsync(0);
/** Plays the newest audio element to its end. */
async function playToEnd() {
  const el = env.made.at(-1)!;
  el.advance(el.duration);
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal("SpeechSynthesisUtterance", FakeUtterance);
  synth = new FakeSynth();
  synth.voices = [
    { name: "A", lang: "en-US" },
    { name: "B", lang: "en-US" },
    { name: "C", lang: "en-GB" },
    { name: "D", lang: "fr-FR" },
  ];
  events = [];
  env.made.length = 0;
  resetSharedAudio();
  forgetVoiceClips();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the system voice", () => {
  it("gives each persona the next voice, and a new pitch for each further round", async () => {
    const e = engine();
    const said: Array<[string | null, number]> = [];
    for (const [i, persona] of ["alex", "sam", "kim", "jo", "alex"].entries()) {
      e.say(line(`q${i}`, "Question?", { speaker: persona }));
      await flush();
      said.push([synth.spoken.at(-1)!.voice, synth.spoken.at(-1)!.pitch]);
      synth.finish();
      await flush();
    }
    e.say(line("plain", "Hello."));
    await flush();
    said.push([synth.spoken.at(-1)!.voice, synth.spoken.at(-1)!.pitch]);
    expect(said).toEqual([
      ["A", 1],
      ["B", 1],
      ["C", 1],
      ["A", 0.85],
      ["A", 1],
      ["A", 1],
    ]);
  });

  it("reports started and finished once per line; repeat says it again", async () => {
    const e = engine({ pace: "brisk" });
    e.say(line("l1", "Tell me about **yourself**."));
    await flush();
    expect(e.state.phase).toBe("speaking");
    expect(synth.spoken[0]).toMatchObject({ text: "Tell me about yourself.", rate: 1.1 });
    synth.finish();
    await flush();
    e.say(line("l1", "Tell me about **yourself**."));
    await flush();
    expect(synth.spoken).toHaveLength(1);
    expect(events).toEqual(["started l1", "finished l1"]);
    e.repeat();
    await flush();
    expect(synth.spoken).toHaveLength(2);
    expect(e.tracker.reveal()).toMatchObject({ id: "l1", upTo: 0 });
  });

  it("waits for a gesture when speech is not allowed, and speaks on unlock", async () => {
    synth.mode = "not-allowed";
    const e = engine();
    e.say(line("l1", "Hello there."));
    await flush();
    expect(e.state.phase).toBe("blocked");
    expect(events).toEqual(["blocked l1 speech not-allowed"]);
    synth.mode = "start";
    e.unlock();
    await flush();
    expect(e.state.phase).toBe("speaking");
    expect(events).toEqual(["blocked l1 speech not-allowed", "started l1"]);
  });

  it("gives up on speech that never starts, and without a synthesiser", async () => {
    synth.mode = "silent";
    const e = engine();
    e.say(line("l1", "Hello there."));
    await vi.advanceTimersByTimeAsync(3999);
    expect(e.state.phase).toBe("preparing");
    await vi.advanceTimersByTimeAsync(1);
    expect(e.state.phase).toBe("unavailable");
    expect(events).toEqual(["unavailable l1 speech never started"]);

    events = [];
    const none = new VoiceEngine(
      { lang: "en", enabled: true, natural: null, pace: "normal", nextLineComing: false, onEvent: (ev, id, d) => events.push(`${ev} ${id} ${d}`) },
      { client: speakClient().client, env, synth: () => null },
    );
    none.say(line("l2", "Hi."));
    expect(events).toEqual(["unavailable l2 no speech engine"]);
    expect(none.tracker.reveal()).toMatchObject({ done: true });
  });

  it("muted: each line reports started and finished at once, without a sound", () => {
    const e = engine({ enabled: false });
    e.say(line("l1", "Hello."));
    e.say(line("l2", "Next."));
    expect(events).toEqual(["started l1", "finished l1", "started l2", "finished l2"]);
    expect(synth.spoken).toHaveLength(0);
  });

  it("a line waits while the natural voice's status is pending", async () => {
    const e = engine({ natural: "pending" });
    e.say(line("l1", "Hello."));
    await flush();
    expect(synth.spoken).toHaveLength(0);
    e.update({ ...e["opts"], natural: null });
    e.say(line("l1", "Hello."));
    await flush();
    expect(synth.spoken).toHaveLength(1);
  });

  it("interrupt reports it while speaking; stop ends the line whole", async () => {
    const e = engine();
    e.say(line("l1", "A rather long question for you."));
    await flush();
    e.interrupt();
    expect(events).toEqual(["started l1", "interrupted l1"]);
    expect(e.state.phase).toBe("done");
    expect(e.tracker.reveal()).toMatchObject({ done: true });
    e.interrupt();
    expect(events).toHaveLength(2);
  });
});

describe("the natural voice", () => {
  const natural = { voices: ["aria", "bram"], pace: "normal" as const };
  // Three pieces: a short first sentence, a middle, the rest.
  const LONG =
    "Thanks for coming in today. I want to start with your background and then move on to a design problem together. " +
    "We have about forty minutes in total, so please keep every answer focused. After that you can ask me anything you like.";

  it("fetches pieces one and two at once, three when two starts, and plays them in turn", async () => {
    const { client, requests } = speakClient();
    const e = engine({ natural }, client);
    e.say(line("l1", LONG));
    await flush();
    expect(requests.map((r) => r.text)).toEqual(["Thanks for coming in today.", "I want to start with your background and then move on to a design problem together."]);
    expect(e.state).toMatchObject({ phase: "speaking", engine: "natural" });
    expect(events).toEqual(["started l1"]);
    await playToEnd();
    expect(requests).toHaveLength(3);
    await playToEnd();
    await playToEnd();
    expect(events).toEqual(["started l1", "finished l1"]);
    expect(e.tracker.reveal()).toMatchObject({ done: true, upTo: LONG.length });
    expect(synth.spoken).toHaveLength(0);
  });

  it("after a 401, falls back once for the rest of the line and keeps the system voice from then on", async () => {
    const { client, lines } = speakClient({ "I want to start with your background and then move on to a design problem together.": [new ApiError(401, "x")] });
    const e = engine({ natural }, client);
    e.say(line("l1", LONG));
    await flush();
    await playToEnd();
    expect(events).toEqual(["started l1", "fallback l1 x"]);
    expect(synth.spoken[0]!.text.startsWith("I want to start")).toBe(true);
    expect(e.state.engine).toBe("device");
    synth.finish();
    await flush();
    const asked = lines().length;
    e.say(line("l2", "Next question?"));
    await flush();
    expect(lines()).toHaveLength(asked);
    expect(synth.spoken.at(-1)!.text).toBe("Next question?");
    expect(events.filter((x) => x.startsWith("fallback"))).toHaveLength(1);
  });

  it("a line that has not started after 10 s is said by the system voice from the start", async () => {
    const { client } = speakClient({ "Hello there.": ["hang"] });
    const e = engine({ natural }, client);
    e.say(line("l1", "Hello there."));
    await vi.advanceTimersByTimeAsync(9999);
    expect(synth.spoken).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(events).toEqual(["fallback l1 natural voice too slow", "started l1"]);
    expect(synth.spoken[0]!.text).toBe("Hello there.");
  });

  it.each([
    ["502 then 200: one retry", [new ApiError(502, "x")], 2, ["started l1", "finished l1"]],
    ["503: no retry", [new ApiError(503, "x")], 1, ["fallback l1 x", "started l1", "finished l1"]],
    ["two 500s: one retry, then the fallback", [new ApiError(500, "x"), new ApiError(500, "y")], 2, ["fallback l1 y", "started l1", "finished l1"]],
  ])("%s", async (_n, replies, asked, expected) => {
    const { client, lines } = speakClient({ "Hello there.": replies as Reply[] });
    const e = engine({ natural }, client);
    e.say(line("l1", "Hello there."));
    await flush();
    if (env.made.length) await playToEnd();
    else synth.finish();
    await flush();
    expect(lines()).toHaveLength(asked);
    expect(events).toEqual(expected);
  });

  it("asks for the brisk speed and plays faster when the server did not apply it", async () => {
    const { client, requests } = speakClient({ "Hello there.": [{ speed: "1" }] });
    const e = engine({ natural: { voices: ["aria"], pace: "brisk" } }, client);
    e.say(line("l1", "Hello there."));
    await flush();
    expect(requests[0]).toMatchObject({ voice: "aria", speed: 1.12 });
    expect(env.made[0]!.playbackRate).toBeCloseTo(1.12);
  });

  it("persona k speaks with voice k modulo the list", async () => {
    const { client, lines } = speakClient();
    const e = engine({ natural }, client);
    for (const [i, p] of ["x", "y", "z"].entries()) {
      e.say(line(`q${i}`, "Hi there.", { speaker: p }));
      await flush();
      await playToEnd();
    }
    expect(lines().map((r) => r.voice)).toEqual(["aria", "bram", "aria"]);
  });

  it("small talk is kept: said again, it needs no request", async () => {
    const { client, lines } = speakClient();
    const e = engine({ natural }, client);
    e.say(line("s1", "Nice to meet you.", { keep: true }));
    await flush();
    await playToEnd();
    e.say(line("s2", "Nice to meet you.", { keep: true }));
    await flush();
    await playToEnd();
    expect(lines()).toHaveLength(1);
    expect(events).toEqual(["started s1", "finished s1", "started s2", "finished s2"]);
  });
});

describe("when no further line comes (the round is over)", () => {
  const natural = { voices: ["aria"], pace: "normal" as const };
  const TEXT = "Thanks for your time today. That was the last question.";
  // How each engine plays its current line to the end.
  const cases = [
    { engine: "system", opts: {}, end: async () => { synth.finish(); await flush(); } },
    { engine: "natural", opts: { natural }, end: async () => { await playToEnd(); await playToEnd(); } },
  ];

  it.each(cases)("the $engine voice plays the line to its end, reports finished, then stays silent", async ({ opts, end }) => {
    const e = engine(opts);
    e.say(line("last", TEXT));
    await flush();
    expect(e.state.phase).toBe("speaking");
    e.say(null);
    await flush();
    await end();
    expect(events).toEqual(["started last", "finished last"]);
    expect(e.state.phase).toBe("done");
    expect(e.state.acking).toBe(false);
    e.repeat();
    await flush();
    expect(e.state.phase).toBe("done");
  });

  it("a line still waiting for the natural voice's status is never said", async () => {
    const e = engine({ natural: "pending" });
    e.say(line("l1", "Hello."));
    e.say(null);
    e.update({ ...e["opts"], natural: null });
    e.say(null);
    await flush();
    expect(synth.spoken).toHaveLength(0);
    expect(events).toEqual([]);
  });
});

describe("acknowledgements", () => {
  const natural = { voices: ["aria"], pace: "normal" as const };

  it("fetch at most one per idle turn, stop after three failures, and never repeat in a row", async () => {
    const failing = speakClient({ [ACKNOWLEDGEMENTS[0]]: [new ApiError(500, "a"), new ApiError(500, "b"), new ApiError(500, "c"), new ApiError(500, "d"), new ApiError(500, "e"), new ApiError(500, "f")] });
    const e = engine({ natural }, failing.client);
    for (let i = 0; i < 5; i++) {
      e.say(line(`q${i}`, "Go on."));
      await flush();
      await playToEnd();
    }
    const acks = failing.requests.filter((r) => r.text === ACKNOWLEDGEMENTS[0]);
    // Each failure is retried once (a 500): three failures take six requests, then no more.
    expect(acks).toHaveLength(6);

    const ok = speakClient();
    const f = engine({ natural }, ok.client);
    for (let i = 0; i < 2; i++) {
      f.say(line(`q${i}`, "Go on."));
      await flush();
      await playToEnd();
      expect(ok.requests.filter((r) => (ACKNOWLEDGEMENTS as readonly string[]).includes(r.text))).toHaveLength(i + 1);
    }
    const played: string[] = [];
    for (let i = 0; i < 4; i++) {
      f.ack();
      await flush();
      played.push(f["lastAck"] as string);
      await playToEnd();
    }
    for (let i = 1; i < played.length; i++) expect(played[i]).not.toBe(played[i - 1]);
    expect(new Set(played)).toEqual(new Set(ACKNOWLEDGEMENTS.slice(0, 2)));
  });

  it("leaving aborts the one being fetched ahead", async () => {
    const { client, requests } = speakClient({ [ACKNOWLEDGEMENTS[0]]: ["hang"] });
    const signals: AbortSignal[] = [];
    const watching: SpeakClient = { speak: (req, signal) => (signals.push(signal!), client.speak(req, signal)) };
    const e = engine({ natural }, watching);
    e.say(line("q1", "Go on."));
    await flush();
    await playToEnd();
    const ack = requests.findIndex((r) => r.text === ACKNOWLEDGEMENTS[0]);
    expect(ack).toBeGreaterThanOrEqual(0);
    expect(signals[ack]!.aborted).toBe(false);
    e.dispose();
    expect(signals[ack]!.aborted).toBe(true);
  });

  it("without the natural voice, say one with the system voice, but not while the voice prepares", async () => {
    const e = engine();
    e.ack();
    await flush();
    expect(synth.spoken.map((s) => s.text)).toEqual([ACKNOWLEDGEMENTS[0]]);
    expect(e.state.acking).toBe(true);
    synth.finish();
    await flush();
    expect(e.state.acking).toBe(false);
    e.ack();
    await flush();
    expect(synth.spoken[1]!.text).not.toBe(ACKNOWLEDGEMENTS[0]);
  });
});

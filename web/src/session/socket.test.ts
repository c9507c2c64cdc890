import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { socketFactory } from "../../test/live/fakeSocket";
import { LiveSocket, liveSocketUrl, type LiveConnectionStatus, type LiveStatusInfo } from "./socket";

/** Shaped like the REST client's error: status, message, code, details. */
class FakeApiError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly code = "http_error",
    readonly details: Record<string, unknown> = {},
  ) {
    super(message);
    this.name = "ApiError";
  }
}

type StatusCall = [LiveConnectionStatus, string | undefined, LiveStatusInfo | undefined];

function setup(opts: { getTicket?: () => Promise<string>; onOpen?: (s: LiveSocket) => void } = {}) {
  const factory = socketFactory();
  let n = 0;
  const getTicket = vi.fn(opts.getTicket ?? (async () => `ticket-${++n}`));
  const live = new LiveSocket({
    apiBaseUrl: "https://api.example.com",
    sessionId: "s1",
    getTicket,
    createSocket: factory.create,
    onOpen: opts.onOpen ?? ((s) => s.send("session.start", { settings: {} })),
  });
  const statuses: StatusCall[] = [];
  live.onStatus((status, detail, info) => statuses.push([status, detail, info]));
  const messages: unknown[] = [];
  live.on((env) => messages.push(env));
  return { live, factory, getTicket, statuses, messages, lastStatus: () => statuses[statuses.length - 1] };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, "random").mockReturnValue(0.5); // jitter factor exactly 1
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("liveSocketUrl", () => {
  it.each([
    ["https://api.example.com/", "a b", "t+k/=", "wss://api.example.com/v1/sessions/a%20b/live?ticket=t%2Bk%2F%3D"],
    ["HTTP://127.0.0.1:8000//", "s1", "x", "ws://127.0.0.1:8000/v1/sessions/s1/live?ticket=x"],
    ["https://h.example/api", "s/1", "&", "wss://h.example/api/v1/sessions/s%2F1/live?ticket=%26"],
  ])("%s + %j + %j", (base, session, ticket, want) => {
    expect(liveSocketUrl(base, session, ticket)).toBe(want);
  });
});

describe("ticket refusals", () => {
  it.each<[string, unknown, StatusCall]>([
    ["401", new FakeApiError(401, "Please sign in again."), ["closed", "Please sign in again.", { code: "http_401" }]],
    ["402 http_error", new FakeApiError(402, "Out of minutes"), ["closed", "Out of minutes", { code: "http_402" }]],
    ["402 own code", new FakeApiError(402, "Out", "minutes_exhausted"), ["closed", "Out", { code: "minutes_exhausted" }]],
    ["403 no message", new FakeApiError(403, ""), ["closed", "Not authorized for this session", { code: "http_403" }]],
    ["404", new FakeApiError(404, "Not found."), ["closed", "Not found.", { code: "http_404" }]],
    ["409 no code", new FakeApiError(409, "Ended"), ["closed", "Ended", { code: "session_ended" }]],
    [
      "409 another live session",
      new FakeApiError(409, "Another session is live", "live_session_active", { session_id: "s7" }),
      ["closed", "Another session is live", { code: "live_session_active", sessionId: "s7" }],
    ],
    ["500 retries", new FakeApiError(500, "Velto had a problem."), ["reconnecting", "Velto had a problem.", undefined]],
    ["status 0 retries", new FakeApiError(0, "Velto didn't answer."), ["reconnecting", "Velto didn't answer.", undefined]],
    ["plain error retries", new Error("Failed to fetch"), ["reconnecting", "Failed to fetch", undefined]],
    ["a thrown text retries", "boom", ["reconnecting", "boom", undefined]],
  ])("%s", async (_name, err, want) => {
    const t = setup({ getTicket: () => Promise.reject(err) });
    t.live.connect();
    await flush();
    expect(t.lastStatus()).toStrictEqual(want);
    expect(t.factory.sockets).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(10_000);
    // A final refusal asks for no further ticket; a retryable one does.
    expect(t.getTicket.mock.calls.length > 1).toBe(want[0] === "reconnecting");
  });
});

describe("ticket replies", () => {
  it.each<[string, unknown, string | null]>([
    ["a ticket text", "abc", "abc"],
    ["the endpoint's reply", { ticket: "a+b" }, "a%2Bb"],
    ["a reply without ticket", {}, null],
    ["an empty ticket", "", null],
  ])("%s", async (_name, reply, inUrl) => {
    const t = setup({ getTicket: async () => reply as string });
    t.live.connect();
    await flush();
    if (inUrl === null) {
      expect(t.factory.sockets).toHaveLength(0);
      expect(t.lastStatus()).toStrictEqual(["reconnecting", "no ticket in the reply", undefined]);
    } else {
      expect(t.factory.last().url).toBe(`wss://api.example.com/v1/sessions/s1/live?ticket=${inUrl}`);
    }
  });
});

describe("close codes", () => {
  it.each<[number, string, StatusCall]>([
    [1000, "bye", ["closed", "bye", undefined]],
    [4001, "unauthorized", ["closed", "unauthorized", undefined]],
    [4003, "forbidden", ["closed", "forbidden", undefined]],
    [4004, "", ["closed", undefined, undefined]],
    [4009, "Session ended", ["closed", "Session ended", { code: "session_ended" }]],
    [4010, "replaced", ["closed", "replaced", undefined]],
    [4029, "limit", ["closed", "limit", undefined]],
    [1006, "", ["reconnecting", "connection lost (1006)", undefined]],
    [1001, "going away", ["reconnecting", "going away", undefined]],
    [1011, "", ["reconnecting", "connection lost (1011)", undefined]],
  ])("%i %j", async (code, reason, want) => {
    const t = setup();
    t.live.connect();
    await flush();
    t.factory.last().fireOpen();
    t.factory.last().fireClose(code, reason);
    expect(t.lastStatus()).toStrictEqual(want);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.factory.sockets.length > 1).toBe(want[0] === "reconnecting");
  });
});

describe("backoff", () => {
  /** Fails every ticket request; returns the delays between successive requests. */
  async function delays(count: number, random: number) {
    vi.mocked(Math.random).mockReturnValue(random);
    const t = setup({ getTicket: () => Promise.reject(new Error("down")) });
    t.live.connect();
    await flush();
    const out: number[] = [];
    for (let i = 0; i < count; i += 1) {
      const before = t.getTicket.mock.calls.length;
      let waited = 0;
      while (t.getTicket.mock.calls.length === before) {
        await vi.advanceTimersByTimeAsync(1);
        waited += 1;
        if (waited > 20_000) throw new Error("no retry");
      }
      out.push(waited);
    }
    return { out, t };
  }

  it.each([
    [0.5, [500, 1000, 2000, 4000, 8000, 8000]],
    [0, [375, 750, 1500, 3000, 6000, 6000]],
    [0.999, [625, 1250, 2499, 4998, 9996, 9996]],
  ])("random %f gives delays %j", async (random, want) => {
    expect((await delays(want.length, random)).out).toEqual(want);
  });

  it("gives up on the 13th consecutive failure with the last reason", async () => {
    const { t } = await delays(12, 0.5);
    expect(t.getTicket).toHaveBeenCalledTimes(13);
    expect(t.lastStatus()).toStrictEqual(["closed", "Gave up reconnecting: down", undefined]);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.getTicket).toHaveBeenCalledTimes(13);
  });

  it("an open between failures restarts the count", async () => {
    let fail = 3;
    const t = setup({ getTicket: async () => (fail-- > 0 ? Promise.reject(new Error("down")) : "tk") });
    t.live.connect();
    await vi.advanceTimersByTimeAsync(500 + 1000 + 2000);
    expect(t.factory.sockets).toHaveLength(1);
    t.factory.last().fireOpen();
    t.factory.last().fireClose(1006);
    await vi.advanceTimersByTimeAsync(499);
    expect(t.factory.sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.factory.sockets).toHaveLength(2);
  });

  it("connect during a pending retry resets the count without a second attempt", async () => {
    const t = setup({ getTicket: () => Promise.reject(new Error("down")) });
    t.live.connect();
    await vi.advanceTimersByTimeAsync(500 + 1000); // third failure now waits 2000
    expect(t.getTicket).toHaveBeenCalledTimes(3);
    t.live.connect();
    await flush();
    expect(t.getTicket).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(2000);
    expect(t.getTicket).toHaveBeenCalledTimes(4);
    // The count restarted: the next wait is the first one again.
    await vi.advanceTimersByTimeAsync(499);
    expect(t.getTicket).toHaveBeenCalledTimes(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.getTicket).toHaveBeenCalledTimes(5);
  });

  it("clears the waiting reason when the next attempt begins", async () => {
    let fail = true;
    const t = setup({ getTicket: async () => (fail ? ((fail = false), Promise.reject(new Error("down"))) : "tk") });
    t.live.connect();
    await flush();
    expect(t.lastStatus()).toStrictEqual(["reconnecting", "down", undefined]);
    await vi.advanceTimersByTimeAsync(500);
    expect(t.statuses.slice(-1)).toStrictEqual([["reconnecting", undefined, undefined]]);
  });
});

describe("fences", () => {
  it("a close during the ticket wait opens no socket", async () => {
    let release!: (t: string) => void;
    const t = setup({ getTicket: () => new Promise((r) => (release = r)) });
    t.live.connect();
    await flush();
    t.live.close();
    release("late-ticket");
    await flush();
    expect(t.factory.sockets).toHaveLength(0);
    expect(t.lastStatus()).toStrictEqual(["closed", undefined, undefined]);
  });

  it("a ticket failure after close is silent", async () => {
    let reject!: (e: unknown) => void;
    const t = setup({ getTicket: () => new Promise((_r, j) => (reject = j)) });
    t.live.connect();
    await flush();
    t.live.close();
    const seen = t.statuses.length;
    reject(new FakeApiError(500, "late"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.statuses).toHaveLength(seen);
    expect(t.getTicket).toHaveBeenCalledTimes(1);
  });

  it("a connect after close is not joined by the abandoned attempt", async () => {
    const releases: Array<(t: string) => void> = [];
    const t = setup({ getTicket: () => new Promise((r) => releases.push(r)) });
    t.live.connect();
    await flush();
    t.live.close();
    t.live.connect();
    await flush();
    releases[0]("old");
    releases[1]("new");
    await flush();
    expect(t.factory.sockets.map((s) => s.url)).toEqual([liveSocketUrl("https://api.example.com", "s1", "new")]);
  });

  it("ignores the events of a replaced socket", async () => {
    const t = setup();
    t.live.connect();
    await flush();
    const old = t.factory.last();
    old.fireOpen();
    old.fireClose(1006);
    await vi.advanceTimersByTimeAsync(500);
    const current = t.factory.last();
    expect(current).not.toBe(old);
    const seen = t.statuses.length;
    old.fireMessage({ v: 1, type: "mock.thinking", data: {} });
    old.fireOpen();
    old.fireClose(4009, "old");
    expect(t.messages).toHaveLength(0);
    expect(t.statuses).toHaveLength(seen);
    current.fireOpen();
    expect(t.lastStatus()[0]).toBe("open");
  });

  it("close stops the socket with 1000 client closed and hears nothing after", async () => {
    const t = setup();
    t.live.connect();
    await flush();
    const s = t.factory.last();
    s.fireOpen();
    t.live.close();
    expect(s.closeCalls).toEqual([{ code: 1000, reason: "client closed" }]);
    s.fireClose(1000, "client closed");
    expect(t.lastStatus()).toStrictEqual(["closed", undefined, undefined]);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(t.factory.sockets).toHaveLength(1);
  });

  it("a socket that cannot be made is retried without quoting the ticket", async () => {
    const t = setup();
    const live = new LiveSocket({
      apiBaseUrl: "https://api.example.com",
      sessionId: "s1",
      getTicket: async () => "SECRET-TICKET",
      createSocket: (url) => {
        throw new Error(`The URL '${url}' is invalid.`);
      },
    });
    const seen: StatusCall[] = [];
    live.onStatus((status, detail, info) => seen.push([status, detail, info]));
    live.connect();
    await flush();
    expect(seen[seen.length - 1][0]).toBe("reconnecting");
    expect(JSON.stringify(seen)).not.toContain("SECRET");
    live.close();
    t.live.close();
  });
});

describe("the ticket", () => {
  it("is kept nowhere but in the URL of its own attempt", async () => {
    const t = setup({ getTicket: async () => "SECRET-TICKET-1" });
    t.live.connect();
    await flush();
    t.factory.last().fireOpen();
    t.factory.last().fireClose(1006);
    const fields = Object.entries(t.live).filter(([key]) => key !== "socket");
    const seen = JSON.stringify(fields, (_k, v) => (v instanceof Set ? [...v].map(String) : typeof v === "function" ? "[function]" : v));
    expect(seen).not.toContain("SECRET");
    expect(JSON.stringify(t.statuses)).not.toContain("SECRET");
    expect(t.factory.last().url).toContain("ticket=SECRET-TICKET-1");
  });
});

describe("queue and sending", () => {
  it("keeps the last 64 messages sent while connecting and sends them after session.start", async () => {
    const t = setup();
    t.live.connect();
    for (let i = 1; i <= 65; i += 1) {
      vi.setSystemTime(1_000_000 + i);
      t.live.send("chat.message", { text: `m${i}` });
    }
    await flush();
    vi.setSystemTime(2_000_000);
    t.factory.last().fireOpen();
    const texts = t.factory.last().texts;
    expect(texts).toHaveLength(65);
    expect(texts[0]).toMatchObject({ type: "session.start", ts: 2_000_000 });
    expect(texts.slice(1).map((m) => (m.data as { text: string }).text)).toEqual(
      Array.from({ length: 64 }, (_, i) => `m${i + 2}`),
    );
    expect(texts.slice(1).map((m) => m.ts)).toEqual(Array.from({ length: 64 }, (_, i) => 1_000_000 + i + 2));
  });

  it("sends at once while open and queues again across a reconnect", async () => {
    const t = setup();
    t.live.connect();
    await flush();
    const first = t.factory.last();
    first.fireOpen();
    t.live.send("answer.stop", {});
    expect(first.texts.map((m) => m.type)).toEqual(["session.start", "answer.stop"]);
    first.fireClose(1006);
    t.live.send("answer.clear", {});
    await vi.advanceTimersByTimeAsync(500);
    t.factory.last().fireOpen();
    expect(t.factory.last().texts.map((m) => m.type)).toEqual(["session.start", "answer.clear"]);
  });

  it("stops flushing when the open hook closes the instance", async () => {
    const t = setup({ onOpen: (s) => s.close() });
    t.live.send("answer.stop", {});
    t.live.connect();
    await flush();
    t.factory.last().fireOpen();
    expect(t.factory.last().sent).toHaveLength(0);
  });

  it("sends audio only while open and never queues it", async () => {
    const t = setup();
    const pcm = new Uint8Array(1600).fill(7);
    expect(t.live.sendAudioBytes(0, pcm)).toBe(false);
    t.live.connect();
    await flush();
    expect(t.live.sendAudioBytes(1, pcm)).toBe(false);
    const s = t.factory.last();
    s.fireOpen();
    expect(t.live.sendAudioBytes(1, pcm)).toBe(true);
    s.fireClose(1006);
    expect(t.lastStatus()[0]).toBe("reconnecting");
    expect(t.live.sendAudioBytes(0, pcm)).toBe(false);
    await vi.advanceTimersByTimeAsync(500);
    t.factory.last().fireOpen();
    const binaries = [...s.sent, ...t.factory.last().sent].filter((d) => typeof d !== "string") as Uint8Array[];
    expect(binaries).toHaveLength(1);
    expect(binaries[0].byteLength).toBe(1601);
    expect(binaries[0][0]).toBe(1);
    expect(s.binaryType).toBe("arraybuffer");
  });
});

describe("incoming", () => {
  it("passes accepted envelopes to listeners in order and drops the rest", async () => {
    const t = setup();
    const order: string[] = [];
    t.live.on(() => order.push("second"));
    const off = t.live.on(() => order.push("removed"));
    off();
    t.live.connect();
    await flush();
    const s = t.factory.last();
    s.fireOpen();
    s.fireMessage(new ArrayBuffer(4));
    s.fireMessage("not json");
    s.fireMessage({ v: "1", type: "mock.thinking", data: {} });
    s.fireMessage({ v: 1, type: "session.start", data: {} });
    s.fireMessage({ v: 1, type: "mock.thinking", data: [] });
    expect(t.messages).toEqual([{ v: 1, type: "mock.thinking", data: [] }]);
    expect(order).toEqual(["second"]);
    expect(t.lastStatus()[0]).toBe("open");
  });

  it("announces reconnecting, not connecting, once it has been open", async () => {
    const t = setup();
    t.live.connect();
    await flush();
    expect(t.statuses[0]).toStrictEqual(["connecting", undefined, undefined]);
    t.factory.last().fireOpen();
    t.factory.last().fireClose(4029, "limit");
    t.live.connect();
    expect(t.lastStatus()).toStrictEqual(["reconnecting", undefined, undefined]);
  });
});

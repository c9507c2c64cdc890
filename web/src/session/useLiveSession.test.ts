import { act, renderHook } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { socketFactory } from "../../test/live/fakeSocket";
import { useLiveSession, type UseLiveSessionOptions } from "./useLiveSession";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(Math, "random").mockReturnValue(0.5);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function mount(options: UseLiveSessionOptions = {}) {
  const factory = socketFactory();
  const getTicket = vi.fn(async () => "tk");
  const hook = renderHook(
    ({ sessionId }: { sessionId: string }) =>
      useLiveSession("http://127.0.0.1:8000", sessionId, { length: "short" }, getTicket, true, {
        createSocket: factory.create,
        ...options,
      }),
    { initialProps: { sessionId: "s1" } },
  );
  return { factory, getTicket, hook, result: hook.result };
}

async function openLast(factory: ReturnType<typeof socketFactory>) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  act(() => factory.last().fireOpen());
}

describe("useLiveSession", () => {
  it("sends the start messages of the latest state on every open", async () => {
    const { factory, result } = mount();
    await openLast(factory);
    expect(factory.last().texts.map((m) => [m.type, m.data])).toEqual([["session.start", { settings: { length: "short" } }]]);
    expect(result.current.live.connection).toBe("open");

    act(() => {
      result.current.actions.setStyle("story");
      result.current.actions.pause();
    });
    act(() => factory.last().fireClose(1006));
    expect(result.current.live.connection).toBe("reconnecting");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    act(() => factory.last().fireOpen());
    expect(factory.last().texts.map((m) => [m.type, m.data])).toEqual([
      ["session.start", { settings: { length: "short", style: "story" } }],
      ["session.pause", {}],
    ]);
  });

  it("acts on the latest state, not the last render", async () => {
    const { factory, result } = mount();
    await openLast(factory);
    act(() => {
      result.current.actions.togglePause();
      result.current.actions.togglePause();
      result.current.actions.chat("  hello ");
      result.current.actions.chat("   ");
    });
    const sent = factory.last().texts.slice(1);
    expect(sent.map((m) => m.type)).toEqual(["session.pause", "session.resume", "chat.message"]);
    expect(sent[2].data).toEqual({ text: "hello" });
    expect(result.current.live.userPaused).toBe(false);
    expect(result.current.live.pendingChat).toMatchObject([{ text: "hello", sentOpen: true }]);
    expect(result.current.live.chat[0]).toMatchObject({ kind: "user", text: "hello" });
  });

  it("dispatches incoming messages and drops malformed ones", async () => {
    const { factory, result } = mount();
    await openLast(factory);
    act(() => {
      factory.last().fireMessage({ v: 1, type: "answer.chunk", data: { answer_id: "a1", partial: null } });
      factory.last().fireMessage({ v: 1, type: "answer.chunk", data: { answer_id: "a1", partial: { direct_answer: "Hi" } } });
    });
    expect(result.current.live.answerOrder).toEqual(["a1"]);
    expect(result.current.live.answers.a1.answer.direct_answer).toBe("Hi");
  });

  it("keeps the chosen defaults and asks again about a question with a new coding language", async () => {
    const stored: Array<[string, string]> = [];
    const { factory, result } = mount({ storeDefault: (k, v) => stored.push([k, v]) });
    await openLast(factory);
    act(() => {
      result.current.actions.setThinking("high");
      result.current.actions.setLength("detailed");
      result.current.actions.setCodingLanguage("rust", "Reverse a list");
    });
    expect(stored).toEqual([
      ["thinking", "high"],
      ["coding_language", "rust"],
    ]);
    expect(factory.last().texts.slice(1).map((m) => [m.type, m.data])).toEqual([
      ["settings.update", { thinking: "high" }],
      ["settings.update", { length: "detailed" }],
      ["settings.update", { coding_language: "rust" }],
      ["answer.request", { question_text: "Reverse a list" }],
    ]);
    expect(result.current.live.settings).toMatchObject({ thinking: "high", length: "detailed", coding_language: "rust" });
  });

  it("unmount closes with client closed and dispatches nothing after", async () => {
    const { factory, result, hook } = mount();
    await openLast(factory);
    const before = result.current.live;
    const socket = factory.last();
    hook.unmount();
    expect(socket.closeCalls).toEqual([{ code: 1000, reason: "client closed" }]);
    socket.fireMessage({ v: 1, type: "state.changed", data: { state: "listening" } });
    socket.fireClose(1000, "client closed");
    expect(result.current.live).toBe(before);
  });

  it("a new session id makes a new socket and closes the old one", async () => {
    const { factory, hook } = mount();
    await openLast(factory);
    const old = factory.last();
    hook.rerender({ sessionId: "s2" });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(old.closeCalls).toEqual([{ code: 1000, reason: "client closed" }]);
    expect(factory.sockets).toHaveLength(2);
    expect(factory.last().url).toBe("ws://127.0.0.1:8000/v1/sessions/s2/live?ticket=tk");
  });

  it("sends mock.next at most once per question, whatever asks for it", async () => {
    const { factory, result } = mount();
    await openLast(factory);
    const socket = factory.last();
    const question = (id: string) =>
      act(() => socket.fireMessage(JSON.stringify({ v: 1, type: "mock.question", data: { question_id: id, text: "Why?", index: 1, total: 3 } })));
    const nexts = () => socket.texts.filter((m) => m.type === "mock.next").length;
    // No question yet: nothing to move on from.
    act(() => result.current.actions.mockNext());
    expect(nexts()).toBe(0);
    question("q1");
    act(() => {
      result.current.actions.mockNext();
      result.current.actions.mockNext();
    });
    act(() => result.current.actions.mockNext());
    expect(nexts()).toBe(1);
    expect(result.current.live.mockNextSentFor).toBe("q1");
    question("q2");
    act(() => result.current.actions.mockNext());
    expect(nexts()).toBe(2);
  });
});

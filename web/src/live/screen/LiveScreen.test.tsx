import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../../test/fake-shell";
import { apiClient } from "../../api";
import { ConfirmHost } from "../../kit/dialogs";
import { useLiveTools } from "../tools/LiveTools";
import { emptyAnswerPayload } from "../../session/protocol";
import { initialLiveState, liveReducer, type LiveAction, type LiveState } from "../../session/state";
import type { LiveActions } from "../../session/useLiveSession";
import LiveRoute, { LiveScreen, type LiveScreenParts } from "./LiveScreen";
import { frame } from "../../../test/audio";

// The live hook is replaced by a state the test sets and actions it records.
const hook = vi.hoisted(() => ({ current: null as unknown as { live: LiveState; actions: LiveActions; client: { connect: () => void } } }));
vi.mock("../../session/useLiveSession", () => ({ useLiveSession: () => hook.current }));
// Counts the transcript view's renders (each groups its lines once) and the screen's (each asks for its
// end view once).
const grouped = vi.hoisted(() => ({ count: 0, screens: 0 }));
vi.mock("../../session/status", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../session/status")>();
  return { ...real, endViewKind: (...args: Parameters<typeof real.endViewKind>) => (grouped.screens++, real.endViewKind(...args)) };
});
vi.mock("../../session/transcript/transcript", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../session/transcript/transcript")>();
  return { ...real, groupLines: (...args: Parameters<typeof real.groupLines>) => (grouped.count++, real.groupLines(...args)) };
});

let shell: FakeShell;
let calls: string[];

function setLive(patch: Partial<LiveState>, messages: LiveAction[] = []) {
  const live = messages.reduce(liveReducer, { ...initialLiveState(), connection: "open", state: "listening", ...patch } as LiveState);
  const record =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(", ")})`);
  // One function per action, as the live hook keeps them.
  const made: Record<string, (...args: unknown[]) => void> = {};
  const actions = new Proxy({} as LiveActions, { get: (_t, name: string) => (made[name] ??= record(name)) });
  hook.current = { live, actions, client: { connect: record("connect") } };
}

const env = (type: string, data: unknown): LiveAction => ({ v: 1, type, data }) as LiveAction;

function mount(props: { signInExpired?: boolean; type?: string; parts?: LiveScreenParts } = {}) {
  const onExit = vi.fn();
  const screenOf = () => (
    <>
      <LiveScreen
        session={{ id: "s1", type: props.type ?? "interview", title: "Interview · Staff" }}
        launch={{ systemAudio: false }}
        onExit={onExit}
        onViewReview={() => {}}
        signInExpired={props.signInExpired ?? false}
        email="ann@velto.test"
        onSignedInAgain={() => {}}
        parts={props.parts}
      />
      <ConfirmHost />
    </>
  );
  const view = render(screenOf());
  return { view, onExit, rerender: () => view.rerender(screenOf()) };
}

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell();
  calls = [];
  setLive({});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  uninstallFakeShell();
});

describe("LiveScreen", () => {
  it("opens compact without a stored mode; expanding stores it and resizes the window", async () => {
    mount();
    await act(async () => {});
    expect(document.querySelector(".live-screen")!.getAttribute("data-mode")).toBe("compact");
    await vi.waitFor(() => expect(shell.lastArgs("plugin:window|set_size")).toMatchObject({ width: 380, height: 520 }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Switch to expanded mode" }));
    });
    expect(localStorage.getItem("velto.desktop.panelMode")).toBe("expanded");
    await vi.waitFor(() => expect(shell.lastArgs("plugin:window|set_size")).toMatchObject({ width: 920, height: 680 }));
  });

  it("a refused connection for want of minutes offers Buy minutes and Reconnect on one row", () => {
    setLive({ connection: "closed", connectionDetail: "No minutes left.", connectionInfo: { code: "http_402" } });
    mount();
    const row = document.querySelector('[data-banner="connection"]')!;
    expect([...row.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Buy minutes", "Reconnect"]);
    fireEvent.click(screen.getByRole("button", { name: "Reconnect" }));
    expect(calls).toEqual(["connect()"]);
  });

  it("End it and use this one ends the other session, then reconnects", async () => {
    const end = vi.spyOn(apiClient, "endSession").mockResolvedValue(null);
    setLive({ connection: "closed", connectionDetail: "Another session is live.", connectionInfo: { code: "live_session_active", sessionId: "s-other" } });
    mount();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End it and use this one" }));
    });
    expect(end).toHaveBeenCalledWith("s-other");
    expect(calls).toEqual(["connect()"]);
  });

  it("a refusal naming this very session only offers Reconnect", () => {
    setLive({ connection: "closed", connectionDetail: "This session is already live.", connectionInfo: { code: "live_session_active", sessionId: "s1" } });
    mount();
    const row = document.querySelector('[data-banner="connection"]')!;
    expect([...row.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Reconnect"]);
  });

  it("leaving the screen while the other session is being ended reconnects nothing", async () => {
    let ended!: () => void;
    vi.spyOn(apiClient, "endSession").mockImplementation(() => new Promise((r) => void (ended = () => r(null))));
    setLive({ connection: "closed", connectionDetail: "Another session is live.", connectionInfo: { code: "live_session_active", sessionId: "s-other" } });
    const { view } = mount();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End it and use this one" }));
    });
    view.unmount();
    await act(async () => ended());
    expect(calls).toEqual([]);
  });

  it.each([
    ["closed", "Your sign-in has expired, so Velto can't reconnect. Sign in again to carry on with this session."],
    ["open", "Your sign-in has expired. The session carries on, but sign in again so Velto can reconnect if the connection drops."],
  ] as const)("sign-in expired while the connection is %s", (connection, message) => {
    setLive({ connection });
    mount({ signInExpired: true });
    expect(document.querySelector(".live-recovery")!.textContent).toContain(message);
  });

  it("shows the dev strip only with mock transcription before the end, and offers the page function meanwhile", () => {
    const mock = { stt: { provider: "stt", state: "mock" } };
    setLive({ providers: mock });
    const { view, rerender } = mount();
    expect(screen.getByText("Dev · simulate:")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "coding interview" }));
    window.__veltoDevSimulate!("meeting");
    expect(calls).toEqual(['simulate("coding_interview", 1)', 'simulate("meeting", 4)']);
    setLive({ providers: mock, state: "ended", connection: "closed" });
    rerender();
    expect(screen.queryByText("Dev · simulate:")).toBeNull();
    view.unmount();
    expect(window.__veltoDevSimulate).toBeUndefined();
  });

  it("Shorter at the detailed length releases the pinned answer, changes the length, then asks again", () => {
    setLive({ settings: { length: "detailed" } }, [
      env("question.detected", { question_id: "q1", text: "Design a cache." }),
      env("answer.started", { answer_id: "a1", question_id: "q1", source: "auto", size: "detailed" }),
      env("answer.completed", { answer_id: "a1", answer: { ...emptyAnswerPayload(), direct_answer: "Use LRU." } }),
      { type: "local/pin", answer_id: "a1", pinned: true },
    ]);
    mount();
    expect(screen.getByRole("button", { name: "Longer" }).getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Shorter" }));
    expect(calls).toEqual(['pin("a1", false)', 'setLength("standard")', 'answer("Design a cache.")']);
  });

  describe("answer handlers", () => {
    const code = { content: "print(1)", language: "python" };
    const answered = (answer: Record<string, unknown>, payload: Record<string, unknown> = {}, question = "Reverse a list.") => [
      env("question.detected", { question_id: "q1", text: question }),
      env("answer.started", { question_id: "q1", answer_id: "a1", source: "auto", ...answer }),
      env("answer.completed", { answer_id: "a1", answer: { ...emptyAnswerPayload(), direct_answer: "Slice it.", ...payload } }),
    ];
    const chatAnswer: LiveAction[] = [
      { type: "local/chat_sent", id: "c1", text: "Write it in code", ts: 1 },
      env("answer.started", { answer_id: "a1", question_id: "", source: "chat" }),
      env("answer.completed", { answer_id: "a1", answer: { ...emptyAnswerPayload(), direct_answer: "Here.", code } }),
    ];

    it.each([
      ["a chat reply says the new language in the chat", chatAnswer, ['setCodingLanguage("go")', 'chat("Now in Go")']],
      ["another answer asks its question again in the new language", answered({}, { code }), ['setCodingLanguage("go", "Reverse a list.")']],
    ])("code language: %s", (_name, messages, expected) => {
      setLive({}, messages as LiveAction[]);
      mount();
      fireEvent.change(screen.getByRole("combobox", { name: "Code language" }), { target: { value: "go" } });
      expect(calls).toEqual(expected);
    });

    it("Simpler asks the same question again plainly at the answer's own size", () => {
      setLive({ settings: { length: "auto" } }, answered({ size: "long" }));
      mount();
      fireEvent.click(screen.getByRole("button", { name: "Simpler" }));
      expect(calls).toEqual(['answer("Reverse a list.", {"simpler":true,"size":"long"})']);
    });

    it.each([
      ["a screenshot answer", answered({ source: "screenshot" })],
      ["the screenshot question", answered({ source: "manual" }, {}, "📷 Screenshot")],
      ["a chat reply", chatAnswer],
    ])("no Shorter, Longer or Simpler for %s", (_name, messages) => {
      setLive({}, messages as LiveAction[]);
      mount();
      expect(screen.getByText(/Slice it\.|Here\./)).toBeTruthy();
      expect(screen.queryByRole("button", { name: "Simpler" })).toBeNull();
      expect(screen.queryByRole("button", { name: "Shorter" })).toBeNull();
    });

    it("once the session has ended the answer stays on screen with no way to ask again", async () => {
      setLive({}, answered({ size: "medium" }, { code }));
      const { rerender } = mount();
      expect(screen.getByRole("button", { name: "Simpler" })).toBeTruthy();
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "End" })));
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "End session" })));
      // The server confirms; the screen shows the answer until it leaves.
      setLive({ state: "ended" }, answered({ size: "medium" }, { code }));
      rerender();
      expect(screen.getByText("Slice it.")).toBeTruthy();
      expect(screen.queryByRole("button", { name: "Simpler" })).toBeNull();
      expect(screen.queryByRole("combobox", { name: "Code language" })).toBeNull();
    });
  });

  describe("window options", () => {
    const openMenu = () => fireEvent.click(screen.getByRole("button", { name: "Window options" }));
    const item = (name: string) => screen.getByRole("menuitem", { name: new RegExp(`^${name}`) });

    it("always on top is stored and applied; see-through steps by a tenth with the shortcut keys the user chose", async () => {
      localStorage.setItem("velto.desktop.alwaysOnTop", "false");
      localStorage.setItem("velto.glass", JSON.stringify({ opacity: 0.8, blur: false }));
      localStorage.setItem("velto.globalShortcuts", JSON.stringify({ moreTransparent: "CommandOrControl+Shift+Down" }));
      mount();
      openMenu();
      const hints = [...document.querySelectorAll(".velto-menu-item")].map((b) => b.querySelector(".velto-menu-hint")?.textContent ?? "");
      expect(hints.slice(0, 3)).toEqual(["", "Ctrl+Shift+↓", "Ctrl+Alt+↑"]);
      await act(async () => void fireEvent.click(item("Always on top: off")));
      expect(localStorage.getItem("velto.desktop.alwaysOnTop")).toBe("true");
      await vi.waitFor(() => expect(shell.lastArgs("plugin:window|set_always_on_top")).toMatchObject({ value: true }));
      openMenu();
      fireEvent.click(item("More see-through"));
      expect(JSON.parse(localStorage.getItem("velto.glass")!).opacity).toBeCloseTo(0.7);
      openMenu();
      fireEvent.click(item("Less see-through"));
      openMenu();
      fireEvent.click(item("Less see-through"));
      expect(JSON.parse(localStorage.getItem("velto.glass")!).opacity).toBeCloseTo(0.9);
      openMenu();
      expect(item("Always on top: on")).toBeTruthy();
    });

    it.each([
      ["Follow on your phone", "companion"],
      ["Critique a diagram", "critique"],
    ])("%s grows the window, then hands the tool over 400 ms later", async (label, tool) => {
      vi.useFakeTimers();
      const asked: Array<string | null> = [];
      mount({ parts: { tools: (ctx) => (asked.push(ctx.tool), {}) } });
      openMenu();
      await act(async () => void fireEvent.click(item(label)));
      expect(document.querySelector(".live-screen")!.getAttribute("data-mode")).toBe("expanded");
      await act(async () => void vi.advanceTimersByTime(399));
      expect(asked).not.toContain(tool);
      await act(async () => void vi.advanceTimersByTime(1));
      expect(asked.at(-1)).toBe(tool);
    });

    it("a mock session offers no diagram critique; leaving before the tool opens leaves no timer behind", async () => {
      vi.useFakeTimers();
      const { view } = mount({ type: "mock" });
      openMenu();
      expect(screen.queryByRole("menuitem", { name: "Critique a diagram" })).toBeNull();
      await act(async () => void fireEvent.click(item("Follow on your phone")));
      view.unmount();
      expect(vi.getTimerCount()).toBe(0);
    });
  });

  it("the defense card keeps its notes, a running review and its result across a switch to compact and back", async () => {
    localStorage.setItem("velto.desktop.panelMode", "expanded");
    let reply!: (v: unknown) => void;
    const review = vi.spyOn(apiClient, "defenseNotes").mockImplementation(() => new Promise((r) => void (reply = r as (v: unknown) => void)));
    mount({ parts: { tools: useLiveTools } });
    const toggle = async (name: string) => act(async () => void fireEvent.click(screen.getByRole("button", { name })));
    fireEvent.click(screen.getByText("Critique architecture / diagram"));
    fireEvent.input(screen.getByLabelText("Architecture notes"), { target: { value: "Two regions behind one load balancer." } });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Build Defense Card" })));
    await toggle("Switch to compact mode");
    expect(screen.queryByText("Critique architecture / diagram")).toBeNull();
    await toggle("Switch to expanded mode");
    expect(screen.getByRole("button", { name: "Reviewing…" })).toBeTruthy();
    expect((screen.getByLabelText("Architecture notes") as HTMLTextAreaElement).value).toBe("Two regions behind one load balancer.");
    await toggle("Switch to compact mode");
    await act(async () => reply({ spofs: ["The load balancer"], bottlenecks: [], trade_offs: [], follow_ups: [] }));
    await toggle("Switch to expanded mode");
    const card = screen.getByRole("region", { name: "Architecture Defense Card" });
    expect(card.textContent).toContain("The load balancer");
    expect(card.closest("details.defense")!.hasAttribute("open")).toBe(true);
    expect(review).toHaveBeenCalledOnce();
  });

  it("both keys ask a screenshot question: the in-window key and the global shortcut, and neither while none can be taken", async () => {
    const request = vi.fn();
    let ready = true;
    const { rerender } = mount({ parts: { screenshot: () => (ready ? { request } : { unavailableReason: "Reconnecting…" }) } });
    const press = () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "S", ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
      window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: "screenshot" }));
    };
    await act(async () => press());
    expect(request).toHaveBeenCalledTimes(2);
    ready = false;
    rerender();
    await act(async () => press());
    expect(request).toHaveBeenCalledTimes(2);
  });

  it("the user's end: confirm, tell the server, stop capture, and leave 800 ms after the server confirms", async () => {
    vi.useFakeTimers();
    const stop = vi.fn();
    const parts: LiveScreenParts = {
      capture: () => ({ health: "active", messages: [], restarting: false, restart: () => {}, stop, micAmplitude: () => 0 }),
    };
    const { onExit, rerender } = mount({ parts });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End" }));
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End session" }));
    });
    expect(calls).toEqual(["end()"]);
    expect(stop).toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1000));
    setLive({ state: "ended" });
    rerender();
    await act(async () => void vi.advanceTimersByTime(799));
    expect(onExit).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(onExit).toHaveBeenCalledOnce();
    // Ended by the user: no end view.
    expect(document.querySelector(".live-end")).toBeNull();
  });

  it.each([
    ["answers", () => Promise.resolve(null)],
    ["fails", () => Promise.reject(new Error("offline"))],
    ["hangs", () => new Promise(() => {})],
  ])("without word from the server the end goes over REST after 3 s, and home when it %s", async (_name, reply) => {
    vi.useFakeTimers();
    const end = vi.spyOn(apiClient, "endSession").mockImplementation(reply as () => Promise<unknown>);
    const { onExit } = mount();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End" }));
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End session" }));
    });
    await act(async () => void vi.advanceTimersByTime(2999));
    expect(end).not.toHaveBeenCalled();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(end).toHaveBeenCalledWith("s1");
    // A REST end that never answers is not waited for long.
    await act(async () => void (await vi.advanceTimersByTimeAsync(2000)));
    expect(onExit).toHaveBeenCalledOnce();
  });

  it("a report during the REST end still leaves only once", async () => {
    vi.useFakeTimers();
    vi.spyOn(apiClient, "endSession").mockImplementation(() => new Promise((r) => setTimeout(r, 1500)));
    const { onExit, rerender } = mount();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End" }));
    });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "End session" }));
    });
    await act(async () => void (await vi.advanceTimersByTimeAsync(3200)));
    setLive({ state: "ended" });
    rerender();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5000)));
    expect(onExit).toHaveBeenCalledOnce();
  });

  it.each([
    ["ends normally", null, null, ["Back to home"]],
    ["runs out of minutes", { minutesRemaining: 0, limitReached: true, reason: "monthly" }, "You're out of interview minutes", ["Buy minutes", "View review", "Back to home"]],
  ] as const)("a practice round the server %s", (_name, usage, endTitle, buttons) => {
    setLive({ state: "ended", connection: "closed", usage, mockCompleted: true });
    const { onExit } = mount({ type: "mock", parts: { practice: () => ({ audible: false, speaking: false, interrupt: () => {}, outputLevel: () => 0, practice: <p>Round summary</p> }) } });
    const end = document.querySelector(".live-end");
    if (endTitle === null) {
      // No dialog: the practice panel shows its own end, and a row leads home.
      expect(end).toBeNull();
      expect(screen.getByText("Round summary")).toBeTruthy();
      const row = screen.getByText("This round is over.").parentElement!;
      expect([...row.querySelectorAll("button")].map((b) => b.textContent)).toEqual(buttons);
    } else {
      expect(end!.getAttribute("data-end")).toBe("minutes");
      expect(screen.getByRole("alert").textContent).toContain(endTitle);
      expect(screen.queryByText("This round is over.")).toBeNull();
      expect([...end!.querySelectorAll("button")].map((b) => b.textContent)).toEqual(buttons);
    }
    fireEvent.click(screen.getByRole("button", { name: "Back to home" }));
    expect(onExit).toHaveBeenCalledOnce();
  });

  it("capture problems and the screenshot error show as recovery rows", () => {
    const restart = vi.fn();
    const dismissError = vi.fn();
    mount({
      parts: {
        capture: () => ({ health: "muted", messages: ["Microphone not found."], restarting: false, restart, stop: () => {}, micAmplitude: () => 0 }),
        screenshot: () => ({ error: "Screenshot upload was not confirmed.", dismissError }),
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Retry audio" }));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect([restart.mock.calls.length, dismissError.mock.calls.length]).toEqual([1, 1]);
    expect(screen.getByRole("region", { name: "Session notices and recovery controls" }).textContent).toContain("Microphone not found.");
  });

  it("practice: the panel takes the main column, captured audio is held while the interviewer is heard, and talking over it stops it", async () => {
    vi.useFakeTimers();
    let appSpeaking: { current: boolean } | null = null;
    const interrupt = vi.fn();
    let mic = 0.005;
    const voice = { audible: false, speaking: false };
    const parts: LiveScreenParts = {
      capture: (ctx) => {
        appSpeaking = ctx.appSpeaking;
        return { health: "active", messages: [], restarting: false, restart: () => {}, stop: () => {}, micAmplitude: () => mic };
      },
      practice: () => ({ ...voice, interrupt, outputLevel: () => 0, practice: <p>The practice panel</p> }),
    };
    const { rerender } = mount({ type: "mock", parts });
    expect(screen.getByText("The practice panel")).toBeTruthy();
    expect(appSpeaking!.current).toBe(false);
    Object.assign(voice, { audible: true, speaking: true });
    rerender();
    expect(appSpeaking!.current).toBe(true);
    // The floor settles on the quiet microphone; then the candidate talks for half a second.
    await act(async () => void vi.advanceTimersByTime(600));
    expect(interrupt).not.toHaveBeenCalled();
    mic = 0.2;
    await act(async () => void vi.advanceTimersByTime(500));
    expect(interrupt).toHaveBeenCalledOnce();
  });

  it("in a mock session the answer key moves on while the global answer shortcut answers", async () => {
    mount({ type: "mock" });
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true }));
      window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: "answer" }));
    });
    expect(calls).toEqual(["mockNext()", "answer()"]);
  });

  it("the chat key opens the expanded window on the chat and focuses its field; Chat again goes back to the transcript", async () => {
    mount();
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true, cancelable: true }));
    });
    await act(async () => void (await new Promise((r) => requestAnimationFrame(r))));
    expect(document.querySelector(".live-screen")!.getAttribute("data-mode")).toBe("expanded");
    expect(document.activeElement?.id).toBe("velto-chat-input");
    fireEvent.input(document.activeElement!, { target: { value: "Make it punchier" } });
    fireEvent.keyDown(document.activeElement!, { key: "Enter" });
    expect(calls).toEqual(['chat("Make it punchier")']);
    fireEvent.click(screen.getByRole("button", { name: "Chat", pressed: true }));
    expect(screen.getByRole("tab", { name: "Transcript" }).getAttribute("aria-selected")).toBe("true");
  });

  describe("read-aloud", () => {
    const complete = (id: string, text: string, source = "auto") => [
      env("answer.started", { answer_id: id, question_id: "", source }),
      env("answer.completed", { answer_id: id, answer: { ...emptyAnswerPayload(), direct_answer: text } }),
    ];
    const two = [...complete("a1", "First answer."), ...complete("a2", "Second answer, read aloud.")];
    let synth: { cancel: ReturnType<typeof vi.fn>; speak: ReturnType<typeof vi.fn> };
    beforeEach(() => {
      const voice = { name: "Kal", lang: "en-US", localService: true, voiceURI: "kal" };
      synth = { cancel: vi.fn(), speak: vi.fn() };
      vi.stubGlobal("speechSynthesis", { ...synth, getVoices: () => [voice], pause: () => {}, resume: () => {}, addEventListener: () => {}, removeEventListener: () => {} });
      vi.stubGlobal("SpeechSynthesisUtterance", class {
        constructor(readonly text: string) {}
      });
    });
    afterEach(() => vi.unstubAllGlobals());

    // Clear stops the reading at once; the other changes stop it as the shown answer changes.
    it.each([
      ["an earlier answer is shown", [...two, { type: "local/view", answer_id: "a1" } as LiveAction], null],
      ["a chat reply becomes current", [...two, { type: "local/chat_sent", id: "c1", text: "Shorter?", ts: 1 } as LiveAction, ...complete("a3", "Short.", "chat")], null],
      ["Clear is pressed", two, "Clear"],
      ["the clear key is pressed", two, "key"],
    ] as const)("never plays on without its bar: it stops when %s", async (_name, after, press) => {
      let appSpeaking: { current: boolean } | null = null;
      setLive({}, two);
      const { rerender } = mount({
        parts: { capture: (ctx) => ((appSpeaking = ctx.appSpeaking), { health: "active", messages: [], restarting: false, restart: () => {}, stop: () => {}, micAmplitude: () => 0 }) },
      });
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Read aloud" })));
      expect(synth.speak).toHaveBeenCalled();
      expect(screen.getByRole("group", { name: "Read aloud" })).toBeTruthy();
      expect(appSpeaking!.current).toBe(true);
      synth.cancel.mockClear();
      if (press === "Clear") await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Clear" })));
      else if (press === "key") {
        await act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "C", ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })));
      } else {
        setLive({}, [...after]);
        await act(async () => rerender());
      }
      expect(synth.cancel).toHaveBeenCalled();
      expect(appSpeaking!.current).toBe(false);
      // Back on the answer: nothing is being read.
      setLive({}, two);
      await act(async () => rerender());
      expect(screen.queryByRole("group", { name: "Read aloud" })).toBeNull();
      expect(screen.getByRole("button", { name: "Read aloud" })).toBeTruthy();
    });
  });

  describe("side panel below 768 px", () => {
    const setWidth = (width: number) => (window as unknown as { happyDOM: { setWindowSize: (s: { width: number; height: number }) => void } }).happyDOM.setWindowSize({ width, height: 700 });
    afterEach(() => setWidth(1024));
    const chatKey = () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true, cancelable: true }));
    const panel = () => screen.queryByRole("complementary", { name: "Transcript, chat and reading" });

    // The stored state is "closed"; the window is expanded or compact at `from` px and may then grow.
    // Below 768 px nothing is stored.
    it.each([
      ["the chat key in an expanded window", "expanded", 700, null, false, null],
      ["Chat in an expanded window", "expanded", 700, null, true, null],
      ["the chat key in a compact window that grows narrow", "compact", 380, 700, false, null],
      ["the chat key in a compact window that grows wide, stored as open there", "compact", 380, 920, false, "open"],
    ] as const)("%s opens the panel", async (_name, mode, from, grown, button, stored) => {
      localStorage.setItem("velto.sidePanel", "closed");
      localStorage.setItem("velto.desktop.panelMode", mode);
      setWidth(from);
      mount();
      await act(async () => void (button ? fireEvent.click(screen.getByRole("button", { name: "Chat" })) : chatKey()));
      if (grown) await act(async () => setWidth(grown));
      expect(panel()).toBeTruthy();
      expect(screen.getByRole("tab", { name: "Chat" }).getAttribute("aria-selected")).toBe("true");
      expect(localStorage.getItem("velto.sidePanel")).toBe(stored ?? "closed");
      // Closed by hand below 768 px, nothing is stored either.
      if (!stored) {
        await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Hide panel" })));
        expect(panel()).toBeNull();
        expect(localStorage.getItem("velto.sidePanel")).toBe("closed");
      }
    });

    it("a wide window later keeps the panel the user had closed", async () => {
      localStorage.setItem("velto.sidePanel", "closed");
      localStorage.setItem("velto.desktop.panelMode", "expanded");
      setWidth(700);
      const { view } = mount();
      await act(async () => void chatKey());
      view.unmount();
      setWidth(1024);
      mount();
      expect(panel()).toBeNull();
    });
  });

  it("global shortcuts: copy the shown answer through the shell, step back, pause", async () => {
    setLive({}, [
      env("answer.started", { answer_id: "a1", question_id: "" }),
      env("answer.completed", { answer_id: "a1", answer: { ...emptyAnswerPayload(), direct_answer: "First." } }),
      env("answer.started", { answer_id: "a2", question_id: "" }),
      env("answer.completed", { answer_id: "a2", answer: { ...emptyAnswerPayload(), direct_answer: "Second.", talking_points: ["A point"] } }),
    ]);
    mount();
    const press = (action: string) => window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: action }));
    await act(async () => {
      press("copyAnswer");
      press("prevAnswer");
      press("togglePause");
      press("toggleWindow");
    });
    expect(shell.lastArgs("plugin:clipboard-manager|write_text")).toMatchObject({ text: "Second.\n- A point" });
    expect(calls).toEqual(['viewAnswer("a1")', "togglePause()"]);
  });

  it("sound levels, frames and the privacy poll redraw the pills, not the transcript; a new line redraws it", async () => {
    vi.useFakeTimers();
    localStorage.setItem("velto.desktop.panelMode", "expanded");
    shell.answer("start_capture", { mic: true, system: true, micError: null, systemError: null });
    shell.answer("window_privacy_status", { platform: "linux", protected: false });
    const said = (n: number) =>
      Array.from({ length: n }, (_, i) =>
        env("transcript.final", { turn_id: `t${i}`, speaker: i % 2 ? "candidate" : "interviewer", text: `Line ${i}`, start_ms: i * 500, end_ms: i * 500 + 400 }),
      );
    // One socket for the whole test: a new one would restart capture.
    const client = { connect: () => {}, sendAudioBytes: () => true };
    const live = (n: number) => {
      setLive({}, said(n));
      hook.current.client = client;
    };
    live(30);
    const screenOf = () => (
      <LiveRoute session={{ id: "s1", type: "interview", title: "Interview" }} launch={{ systemAudio: true }} onExit={() => {}} onViewReview={() => {}} signInExpired={false} email={null} onSignedInAgain={() => {}} />
    );
    const view = render(screenOf());
    await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
    expect(screen.getByRole("log", { name: "Live transcript" }).textContent).toContain("Line 29");

    // Ten seconds: 40 health refreshes, two privacy polls, 400 frames with changing levels. The first
    // refresh turns both pills from waiting to hearing (and drops their advice): the screen draws that.
    const tick = async (i: number) => {
      act(() => {
        for (let f = 0; f < 5; f++) shell.push("start_capture", frame(0, i % 2 ? 300 : 20000), frame(1, i % 3 ? 9000 : 1500));
      });
      await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    };
    await tick(0);
    const before = grouped.count;
    const screens = grouped.screens;
    const lit = new Set<number>();
    for (let i = 1; i < 40; i++) {
      await tick(i);
      lit.add(document.querySelectorAll('.audio-pill[data-source="mic"] .lit').length);
    }
    expect(lit.size).toBeGreaterThan(1);
    expect(grouped.count - before).toBe(0);
    expect(grouped.screens - screens).toBe(0);

    live(31);
    view.rerender(screenOf());
    expect(grouped.count - before).toBe(1);
    expect(screen.getByRole("log", { name: "Live transcript" }).textContent).toContain("Line 30");
  });

  it("while open no update installs, and with the shield on the privacy line leads the notices", async () => {
    localStorage.setItem("velto.windowPrivacy", JSON.stringify({ shield: true, hideFromTaskbar: false, chosen: true }));
    const status = { platform: "linux", temporaryCapture: false, windows: [{ label: "main", requested: true, mode: "excluded", error: null }] };
    shell.answer("set_window_privacy", status).answer("window_privacy_status", status);
    shell.answer("check_update", { version: "0.2.0", currentVersion: "0.1.66", notes: null, date: null }).answer("download_update", null);
    const U = await import("../../prefs/update");
    const P = await import("../../prefs/privacy");
    await P.chooseWindowPrivacy({ shield: true });
    await U.checkForUpdate();
    const { view } = mount();
    await act(async () => {});
    expect(screen.getByText("Capture exclusion cannot be verified on this platform. The sharing tool may still show Velto.")).toBeTruthy();
    await act(() => U.startUpdateDownload());
    expect(U.getUpdateState()).toMatchObject({ phase: "ready", installWhenReady: false });
    expect(shell.callsOf("install_update")).toHaveLength(0);
    view.unmount();
    await act(() => U.installUpdateNow());
    expect(shell.callsOf("install_update")).toHaveLength(1);
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { question } from "../../../test/mockQuestion";
import { initialLiveState, type LiveState, type Turn } from "../../session/state";
import type { VoicePhase } from "../voice/engine";
import { SpeechTracker } from "../voice/tracker";
import type { InterviewerVoice } from "../voice/useInterviewerVoice";
import VideoInterviewRoom from "./VideoInterviewRoom";

function voiceOf(phase: VoicePhase, activity = new SpeechTracker()) {
  return {
    supported: true,
    speaking: phase === "preparing" || phase === "speaking",
    audible: phase === "speaking",
    phase,
    lineId: "l1",
    engine: "device",
    activity,
    repeat: vi.fn<() => void>(),
    stop: vi.fn<() => void>(),
    interrupt: () => {},
    unlock: () => {},
    ack: () => {},
  } satisfies InterviewerVoice;
}

function room(live: Partial<LiveState>, voice: InterviewerVoice) {
  const state: LiveState = { ...initialLiveState(), connection: "open", state: "listening", startedAt: Date.now(), ...live };
  return render(
    <VideoInterviewRoom
      name="Nora"
      live={state}
      voice={voice}
      ended={false}
      paused={false}
      muted={false}
      onMutedChange={() => {}}
      candidateText={null}
      onNext={() => {}}
      onTogglePause={() => {}}
      keys={{ answer: "Ctrl+Enter", listen: "Ctrl+M" }}
      banners={null}
      notice={null}
      onEnd={() => {}}
      onViewReport={() => {}}
      micLevel={() => 0}
    />,
  );
}

beforeEach(() => {
  localStorage.clear();
  // The side transcript stays closed so the drawer's summary line shows.
  localStorage.setItem("velto.videoTranscript", "closed");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("video room header and controls", () => {
  it.each([
    [5, "dots"],
    [12, "dots"],
    [13, "bar"],
    [40, "bar"],
  ] as const)("a total of %i questions is drawn as %s", (total, drawn) => {
    room({ mock: question({ index: 3, total }), mockLine: { id: "l1", text: "Tell me about a hard bug.", kind: "question" } }, voiceOf("idle"));
    const name = `Question 3 of ${total}`;
    const progress = drawn === "dots" ? screen.getByRole("img", { name }) : screen.getByRole("progressbar", { name });
    expect(progress.children.length).toBe(drawn === "dots" ? total : 1);
    // Never the words on screen in place of the drawing.
    expect(screen.queryByText(name)).toBeNull();
  });

  it.each([
    { when: "the greeting, before any question", q: null, phase: "speaking", button: "Skip" },
    { when: "a question being asked", q: question(), phase: "speaking", button: "Skip" },
    { when: "a question asked", q: question(), phase: "done", button: "Repeat the question" },
    { when: "the greeting, said", q: null, phase: "done", button: null },
  ] as const)("during $when the voice button is $button", ({ q, phase, button }) => {
    const voice = voiceOf(phase);
    room({ mock: q, mockLine: { id: "l1", text: "Hi, I'm Nora. Thanks for joining.", kind: "smalltalk" } }, voice);
    const found = ["Skip", "Repeat the question"].filter((label) => screen.queryByRole("button", { name: label }));
    expect(found).toEqual(button ? [button] : []);
    if (button === "Skip") {
      fireEvent.click(screen.getByRole("button", { name: "Skip" }));
      expect(voice.stop).toHaveBeenCalledOnce();
    }
  });
});

describe("video room transcript and captions", () => {
  const turn = (turn_id: string, speaker: string, text: string): Turn => ({ turn_id, speaker, text, final: true }) as Turn;

  it("leaves turns without text out of the transcript and its count", () => {
    const turns = [turn("a", "interviewer", "Tell me about a hard bug."), turn("b", "candidate", "   "), turn("c", "candidate", "It was a race."), turn("d", "candidate", "")];
    // The question has been said in full.
    const said = new SpeechTracker();
    said.beginLine("l1", "Tell me about a hard bug.");
    said.endLine();
    room(
      {
        mock: question(),
        mockLine: { id: "l1", text: "Tell me about a hard bug.", kind: "question" },
        turnOrder: turns.map((t) => t.turn_id),
        turns: Object.fromEntries(turns.map((t) => [t.turn_id, t])),
      },
      voiceOf("done", said),
    );
    const drawer = document.querySelector(".room-drawer-toggle")!;
    expect(drawer.textContent).toContain("· 2 lines");
    expect(drawer.textContent).toContain("You: It was a race.");
    fireEvent.click(drawer);
    const panel = screen.getByRole("region", { name: "Interview transcript" });
    expect(panel.textContent).toContain("2 lines");
  });

  // The interviewer's turn holds the whole question at once; the voice has said part of it, or none.
  it.each([
    ["nothing of the question is said yet", 0],
    ["the question is said in part", 12],
  ])("while %s, the count and the copy hold only what has been said", async (_name, said) => {
    const text = "Tell me about a hard bug you fixed.";
    const turns = [turn("a", "candidate", "Happy to be here."), turn("b", "interviewer", text)];
    const tracker = new SpeechTracker();
    tracker.beginLine("l1", text);
    room(
      { mock: question(), mockLine: { id: "l1", text, kind: "question" }, turnOrder: ["a", "b"], turns: { a: turns[0]!, b: turns[1]! } },
      voiceOf("speaking", tracker),
    );
    if (said) {
      tracker.deviceStart(text, 0, 1);
      act(() => tracker.boundary(said));
    }
    const writeText = vi.fn(async (_t: string) => {});
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    try {
      expect(document.querySelector(".room-drawer-toggle")!.textContent).toContain("· 1 line");
      fireEvent.click(document.querySelector(".room-drawer-toggle")!);
      expect(screen.getByRole("region", { name: "Interview transcript" }).textContent).toContain("1 line");
      await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Copy the transcript" })));
      expect(writeText).toHaveBeenCalledOnce();
      expect(writeText.mock.calls[0]![0]).toMatch(/^You \(\d+:\d\d\): Happy to be here\.$/);
    } finally {
      tracker.stop();
      delete (navigator as { clipboard?: unknown }).clipboard;
    }
  });

  it("keeps the revealed end of a long line in view as the words are said", () => {
    const heights = new WeakMap<Element, number>();
    const tops = new WeakMap<Element, number>();
    const height = vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
      return heights.get(this) ?? 0;
    });
    const top = Object.getOwnPropertyDescriptor(Element.prototype, "scrollTop")!;
    Object.defineProperty(Element.prototype, "scrollTop", {
      configurable: true,
      get(this: Element) {
        return tops.get(this) ?? 0;
      },
      set(this: Element, v: number) {
        tops.set(this, v);
      },
    });
    try {
      const text = "Walk me through " + "a system you designed, ".repeat(12) + "and what you would change.";
      const tracker = new SpeechTracker();
      tracker.beginLine("l1", text);
      room({ mock: question(), mockLine: { id: "l1", text, kind: "question" } }, voiceOf("speaking", tracker));
      const box = document.querySelector(".room-captions")!;
      tracker.deviceStart(text, 0, 1);
      for (const [at, h] of [
        [40, 80],
        [text.length - 5, 240],
      ] as const) {
        heights.set(box, h);
        act(() => tracker.boundary(at));
        expect(tops.get(box)).toBe(h);
      }
      tracker.stop();
    } finally {
      height.mockRestore();
      Object.defineProperty(Element.prototype, "scrollTop", top);
    }
  });
});

describe("video room and a blocked voice", () => {
  it.each([
    ["a key press with the focus on the page", () => fireEvent.keyDown(document.body, { key: "a" })],
    ["a tap outside the room", () => fireEvent.pointerDown(document.body)],
    ["a tap in the room", () => fireEvent.pointerDown(screen.getByText("Camera off"))],
  ])("%s lets the voice play", (_name, gesture) => {
    const voice = { ...voiceOf("blocked"), unlock: vi.fn() };
    room({ mock: question(), mockLine: { id: "l1", text: "Tell me about a hard bug.", kind: "question" } }, voice);
    gesture();
    expect(voice.unlock).toHaveBeenCalledOnce();
  });

  it("a press while the voice is not blocked unlocks nothing", () => {
    const voice = { ...voiceOf("speaking"), unlock: vi.fn() };
    room({ mock: question(), mockLine: { id: "l1", text: "Tell me about a hard bug.", kind: "question" } }, voice);
    fireEvent.keyDown(document.body, { key: "a" });
    fireEvent.pointerDown(document.body);
    expect(voice.unlock).not.toHaveBeenCalled();
  });
});

describe("video room camera", () => {
  it("names its buttons for the room: cancel, resume, and retry also while connected without frames", async () => {
    const requests: Array<(s: MediaStream) => void> = [];
    const track = { readyState: "live", stop: () => {}, addEventListener: () => {}, removeEventListener: () => {} };
    const stream = { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream;
    Object.defineProperty(navigator, "mediaDevices", {
      configurable: true,
      value: { getUserMedia: () => new Promise<MediaStream>((resolve) => requests.push(resolve)) },
    });
    const play = vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue(undefined);
    const src = Object.getOwnPropertyDescriptor(HTMLMediaElement.prototype, "srcObject");
    Object.defineProperty(HTMLMediaElement.prototype, "srcObject", { configurable: true, get: () => null, set: () => {} });
    try {
      room({ mock: question(), mockLine: { id: "l1", text: "Tell me about a hard bug.", kind: "question" } }, voiceOf("done"));
      fireEvent.click(screen.getByRole("button", { name: "Turn camera on" }));
      const tile = screen.getByRole("group", { name: "You" });
      const ways = () => [...tile.querySelectorAll("button")].map((b) => b.textContent);
      expect(ways()).toEqual(["Cancel"]);
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(ways()).toEqual(["Resume camera"]);
      fireEvent.click(screen.getByRole("button", { name: "Resume camera" }));
      await act(async () => requests[1]!(stream));
      expect(tile.textContent).toContain("Camera connected; waiting for its preview.");
      expect(ways()).toEqual(["Retry camera"]);
    } finally {
      play.mockRestore();
      if (src) Object.defineProperty(HTMLMediaElement.prototype, "srcObject", src);
      delete (navigator as { mediaDevices?: unknown }).mediaDevices;
    }
  });
});

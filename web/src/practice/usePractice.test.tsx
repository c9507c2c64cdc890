import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LiveSessionRecord } from "../session/record";
import { initialLiveState, type LiveState, type MockQuestion } from "../session/state";
import type { LiveActions } from "../session/useLiveSession";
import type { VoiceOptions, VoicePhase } from "./voice/engine";
import { usePractice, type PracticeContext } from "./usePractice";

// The voice is played by the test: its phase is set by hand, and what the screen asks of it is recorded.
const voice = vi.hoisted(() => ({
  phase: "idle" as VoicePhase,
  options: null as VoiceOptions | null,
  line: undefined as unknown,
  stop: vi.fn(),
}));
vi.mock("./voice/useInterviewerVoice", () => ({
  useInterviewerVoice: (line: unknown, options: VoiceOptions) => {
    voice.options = options;
    voice.line = line;
    return {
      supported: true,
      speaking: voice.phase === "preparing" || voice.phase === "speaking",
      audible: voice.phase === "speaking",
      phase: voice.phase,
      lineId: "l1",
      engine: "device",
      activity: { sample: () => 0 },
      repeat: () => {},
      stop: voice.stop,
      interrupt: () => {},
      unlock: () => {},
      ack: () => {},
    };
  },
}));
vi.mock("./voice/naturalVoice", () => ({ useNaturalVoice: () => null }));
// The video room's part loads when the test lets it.
const roomLoad = vi.hoisted(() => {
  let release!: () => void;
  const loaded = new Promise<void>((r) => (release = r));
  return { loaded, release: () => release() };
});
vi.mock("./video/VideoInterviewRoom", async () => {
  await roomLoad.loaded;
  const { h } = await import("preact");
  return { default: () => h("div", { class: "video-room" }, "The room") };
});
const chime = vi.hoisted(() => vi.fn());
vi.mock("./turnCue", async (real) => ({ ...(await real<typeof import("./turnCue")>()), playTurnCue: chime }));

const question: MockQuestion = { questionId: "q1", text: "Tell me about a hard bug.", isFollowUp: false, drillKind: null, negotiation: false, index: 1, total: 4 };

function Host({ live, video = false }: { live: LiveState; video?: boolean }) {
  const ctx = {
    session: { id: "s1", type: "mock", title: "Practice", video } as LiveSessionRecord,
    live,
    actions: { mockVoice: () => {}, mockNext: () => {}, mockAnswer: () => {}, togglePause: () => {} } as unknown as LiveActions,
    mock: true,
    ending: false,
  } as unknown as PracticeContext;
  const practice = usePractice(ctx);
  return <>{video ? practice.videoRoom?.({ banners: null, notice: null }) : practice.practice}</>;
}

function mount(patch: Partial<LiveState> = {}, video = false) {
  const live = (): LiveState => ({
    ...initialLiveState(),
    connection: "open",
    state: "listening",
    mock: question,
    mockLine: { id: "l1", text: question.text, kind: "question" },
    ...patch,
  });
  const view = render(<Host live={live()} video={video} />);
  return (phase: VoicePhase) => {
    voice.phase = phase;
    view.rerender(<Host live={live()} video={video} />);
  };
}

beforeEach(() => {
  localStorage.clear();
  voice.phase = "idle";
  voice.options = null;
  voice.line = undefined;
  voice.stop.mockClear();
  chime.mockClear();
});
afterEach(cleanup);

describe("turn chime", () => {
  const region = () => document.querySelector(".sr-only[role=status]");
  const announced = () => region()?.textContent ?? null;

  it("chimes each time the interviewer finishes, and words each turn differently in a region there before the first", () => {
    localStorage.setItem("velto.turnCue", "on");
    const to = mount();
    // A screen reader reads changes of a region it already knows, so it is there, empty, from the start.
    const first = region();
    expect(first?.textContent).toBe("");
    const seen: Array<string | null> = [];
    for (const end of ["done", "idle", "done"] as const) {
      to("preparing");
      to("speaking");
      to(end);
      seen.push(announced());
    }
    expect(chime).toHaveBeenCalledTimes(3);
    expect(seen).toEqual(["Your turn.", "Your turn to answer.", "Your turn."]);
    expect(region()).toBe(first);
  });

  it("in the video room too, the region is there, empty, while the room's part still loads", async () => {
    localStorage.setItem("velto.turnCue", "on");
    const to = mount({}, true);
    await act(async () => {});
    expect(screen.queryByText("The room")).toBeNull();
    const first = region();
    expect(first?.textContent).toBe("");
    await act(async () => {
      roomLoad.release();
      await roomLoad.loaded;
    });
    await waitFor(() => expect(screen.getByText("The room")).toBeTruthy());
    expect(region()).toBe(first);
    to("speaking");
    to("done");
    expect(announced()).toBe("Your turn.");
    expect(region()).toBe(first);
  });

  it.each([
    { when: "the chime is off", cue: null, muted: false, patch: {} },
    { when: "the interviewer is muted", cue: "on", muted: true, patch: {} },
    { when: "the session is paused", cue: "on", muted: false, patch: { state: "paused" } },
    { when: "the round is over", cue: "on", muted: false, patch: { mockCompleted: true } },
  ] as const)("is silent when $when", ({ cue, muted, patch }) => {
    if (cue) localStorage.setItem("velto.turnCue", cue);
    if (muted) localStorage.setItem("velto.interviewerMuted", "1");
    const to = mount(patch as Partial<LiveState>);
    to("speaking");
    to("done");
    expect(chime).not.toHaveBeenCalled();
    expect(announced()).toBe("");
  });

  it("does not chime when a line ends that never played", () => {
    localStorage.setItem("velto.turnCue", "on");
    const to = mount();
    to("preparing");
    to("done");
    to("blocked");
    to("done");
    expect(chime).not.toHaveBeenCalled();
  });
});

describe("muting the interviewer", () => {
  it("while it speaks stops the voice at once, stores the choice and keeps later lines silent", () => {
    const to = mount();
    to("speaking");
    expect(voice.options!.enabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Mute voice" }));
    expect(voice.stop).toHaveBeenCalledOnce();
    expect(localStorage.getItem("velto.interviewerMuted")).toBe("1");
    expect(voice.options!.enabled).toBe(false);
    expect(screen.getByRole("button", { name: "Turn voice on" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Turn voice on" }));
    expect(localStorage.getItem("velto.interviewerMuted")).toBe("0");
    expect(voice.options!.enabled).toBe(true);
    expect(voice.stop).toHaveBeenCalledOnce();
  });
});

describe("the line handed to the voice", () => {
  // A line still waiting for the natural voice's status would otherwise start when that status comes,
  // behind an end view that has no way to stop it.
  it.each<[string, Partial<LiveState>]>([
    ["the session ended", { state: "ended" }],
    ["the round completed", { mockCompleted: true }],
  ])("is none once %s", (_, patch) => {
    mount();
    expect(voice.line).toMatchObject({ id: "l1" });
    cleanup();
    mount(patch);
    expect(voice.line).toBeNull();
  });
});

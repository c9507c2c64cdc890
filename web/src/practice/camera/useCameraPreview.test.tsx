import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useRef } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { question } from "../../../test/mockQuestion";
import { initialLiveState, type LiveState, type MockQuestion } from "../../session/state";
import { CameraToggle } from "../CameraToggle";
import { MockInterviewPanel } from "../MockInterviewPanel";
import { CAMERA_TEXTS, useCameraPreview, type CameraPreview } from "./useCameraPreview";

// A camera the test answers by hand: each request waits until `answer` or `refuse`.
function fakeTrack() {
  const listeners = new Map<string, () => void>();
  return {
    readyState: "live",
    stop: vi.fn(),
    addEventListener: (type: string, fn: () => void) => listeners.set(type, fn),
    removeEventListener: (type: string) => listeners.delete(type),
    fire: (type: string) => listeners.get(type)?.(),
  };
}
function fakeStream() {
  const track = fakeTrack();
  return { track, stream: { getTracks: () => [track], getVideoTracks: () => [track] } as unknown as MediaStream };
}
let requests: Array<{ resolve: (s: MediaStream) => void; reject: (e: unknown) => void }>;

beforeEach(() => {
  requests = [];
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: { getUserMedia: () => new Promise<MediaStream>((resolve, reject) => requests.push({ resolve, reject })) },
  });
  HTMLMediaElement.prototype.play = () => Promise.resolve();
  // The fake streams are not the page's MediaStream.
  Object.defineProperty(HTMLMediaElement.prototype, "srcObject", { configurable: true, get: () => null, set: () => {} });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  Object.defineProperty(document, "visibilityState", { configurable: true, value: "visible" });
});

function mount(on = true) {
  const seen: { current: CameraPreview; video: HTMLVideoElement | null } = { current: null as unknown as CameraPreview, video: null };
  function Probe({ on }: { on: boolean }) {
    const video = useRef<HTMLVideoElement>(null);
    seen.current = useCameraPreview(video, on);
    return (
      <video
        ref={(el) => {
          (video as { current: HTMLVideoElement | null }).current = seen.video = el;
        }}
      />
    );
  }
  const view = render(<Probe on={on} />);
  return { seen, setOn: (next: boolean) => view.rerender(<Probe on={next} />) };
}
const flush = () => act(async () => await Promise.resolve());

describe("camera preview", () => {
  it("times out after 15 s with its message, and a stream arriving later is stopped", async () => {
    vi.useFakeTimers();
    const { seen } = mount();
    expect(seen.current).toMatchObject({ status: "starting", message: CAMERA_TEXTS.starting });
    act(() => void vi.advanceTimersByTime(15_000));
    expect(seen.current).toMatchObject({ status: "error", message: "Camera request timed out. Retry when ready, or continue without it." });
    const late = fakeStream();
    requests[0]!.resolve(late.stream);
    await flush();
    expect(late.track.stop).toHaveBeenCalled();
    expect(seen.current.status).toBe("error");
  });

  it("is on once frames show, even when the frame callback never comes; no frames in 10 s is an error", async () => {
    vi.useFakeTimers();
    // As in a webview that shows the stream but never calls back a frame.
    Object.defineProperty(HTMLVideoElement.prototype, "requestVideoFrameCallback", { configurable: true, value: () => 0 });
    try {
      const { seen } = mount();
      requests[0]!.resolve(fakeStream().stream);
      await flush();
      expect(seen.current).toMatchObject({ status: "on", ready: false, message: CAMERA_TEXTS.connected });
      act(() => void seen.video!.dispatchEvent(new Event("loadeddata")));
      expect(seen.current).toMatchObject({ status: "on", ready: true, message: "Camera preview on. Video stays on this device." });
      act(() => void vi.advanceTimersByTime(20_000));
      expect(seen.current.status).toBe("on");

      act(() => seen.current.retry());
      requests[1]!.resolve(fakeStream().stream);
      await flush();
      act(() => void vi.advanceTimersByTime(10_000));
      expect(seen.current).toMatchObject({ status: "error", message: CAMERA_TEXTS.noFrames });
    } finally {
      delete (HTMLVideoElement.prototype as { requestVideoFrameCallback?: unknown }).requestVideoFrameCallback;
    }
  });

  it.each([
    ["NotAllowedError", CAMERA_TEXTS.denied],
    ["NotFoundError", CAMERA_TEXTS.notFound],
    ["NotReadableError", CAMERA_TEXTS.busy],
  ])("maps %s to its message", async (name, message) => {
    const { seen } = mount();
    requests[0]!.reject(Object.assign(new Error("no"), { name }));
    await flush();
    expect(seen.current).toMatchObject({ status: "error", message });
  });

  it("a retry's answer wins over the older request's, and turning off ends every track", async () => {
    const { seen, setOn } = mount();
    act(() => seen.current.retry());
    const older = fakeStream();
    const newer = fakeStream();
    requests[1]!.resolve(newer.stream);
    await flush();
    requests[0]!.resolve(older.stream);
    await flush();
    expect(older.track.stop).toHaveBeenCalled();
    expect(seen.current).toMatchObject({ status: "on", stream: newer.stream });
    expect(newer.track.stop).not.toHaveBeenCalled();
    setOn(false);
    expect(newer.track.stop).toHaveBeenCalled();
    expect(seen.current.status).toBe("off");
  });

  it("a hidden page pauses the camera until it is resumed; a lost track says so", async () => {
    const { seen } = mount();
    const first = fakeStream();
    requests[0]!.resolve(first.stream);
    await flush();
    Object.defineProperty(document, "visibilityState", { configurable: true, value: "hidden" });
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(seen.current).toMatchObject({ status: "paused", message: CAMERA_TEXTS.hidden });
    expect(first.track.stop).toHaveBeenCalled();
    Object.defineProperty(document, "visibilityState", { configurable: true, value: "visible" });
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(seen.current.status).toBe("paused");
    act(() => seen.current.retry());
    const second = fakeStream();
    requests[1]!.resolve(second.stream);
    await flush();
    expect(seen.current.status).toBe("on");
    act(() => second.track.fire("ended"));
    expect(seen.current).toMatchObject({ status: "error", message: CAMERA_TEXTS.lost });
  });
});

describe("the practice camera toggle", () => {
  const way = () => screen.queryByText(/camera request|camera preview$/, { selector: "button" })?.textContent ?? null;

  it("offers cancel while asking, resume when paused, and retry whenever frames are missing", async () => {
    render(<CameraToggle />);
    fireEvent.click(screen.getByRole("button", { name: "Show my camera, to practise looking at it" }));
    expect(way()).toBe("Cancel camera request");
    fireEvent.click(screen.getByRole("button", { name: "Cancel camera request" }));
    expect(screen.getByText(CAMERA_TEXTS.cancelled)).toBeTruthy();
    expect(way()).toBe("Resume camera preview");
    fireEvent.click(screen.getByRole("button", { name: "Resume camera preview" }));
    // Connected, but no frame yet.
    requests[1]!.resolve(fakeStream().stream);
    await flush();
    expect(screen.getByText(CAMERA_TEXTS.connected)).toBeTruthy();
    expect(way()).toBe("Retry camera preview");
    fireEvent.click(screen.getByRole("button", { name: "Retry camera preview" }));
    requests[2]!.reject(Object.assign(new Error("no"), { name: "NotAllowedError" }));
    await flush();
    expect(screen.getByText(CAMERA_TEXTS.denied)).toBeTruthy();
    expect(way()).toBe("Retry camera preview");
    expect(screen.getByText("You can continue practice without the camera.")).toBeTruthy();
  });

  it("in the practice panel stays on from one one-way question to the next, and is released when a question needs none", async () => {
    const voice = { speaking: false, supported: true, engine: "device" as const, phase: "idle" as const, stop: () => {}, repeat: () => {}, unlock: () => {} };
    const props = { onNext: () => {}, onAnswer: () => {}, voice, ended: false, onViewReport: () => {}, muted: true, onMutedChange: () => {} };
    const live = (q: MockQuestion): LiveState => ({ ...initialLiveState(), connection: "open", state: "listening", mock: q });
    const oneWay = { think_seconds: 30, answer_seconds: 60 };
    const view = render(<MockInterviewPanel live={live(question({ oneWay }))} {...props} />);
    fireEvent.click(screen.getByRole("button", { name: "Show my camera, to practise looking at it" }));
    const { stream, track } = fakeStream();
    requests[0]!.resolve(stream);
    await flush();
    view.rerender(<MockInterviewPanel live={live(question({ questionId: "q2", index: 3, oneWay }))} {...props} />);
    await flush();
    expect(screen.getByRole("button", { name: "Hide my camera" }).getAttribute("aria-pressed")).toBe("true");
    expect([requests.length, track.stop.mock.calls.length]).toEqual([1, 0]);
    view.rerender(<MockInterviewPanel live={live(question({ questionId: "q3", index: 4 }))} {...props} />);
    await flush();
    expect(screen.queryByRole("button", { name: "Hide my camera" })).toBeNull();
    expect(track.stop).toHaveBeenCalled();
  });
});

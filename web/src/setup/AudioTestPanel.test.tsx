import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { device, frame } from "../../test/audio";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { AudioTestPanel } from "./AudioTestPanel";
import type { LaunchOptions } from "../session/launch";

let shell: FakeShell;
const STARTED = { mic: true, system: true, micError: null, systemError: null };

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell = installFakeShell();
  shell.answer("start_capture", STARTED);
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const later = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function show(launch: LaunchOptions = { systemAudio: true, systemDevice: "default" }) {
  return render(
    <AudioTestPanel
      launch={launch}
      micLabel="Ann's Headset"
      listenTo="output: Speakers"
      interviewerName="Speakers"
      devices={[device("mic", "Ann's Headset", true)]}
      outputs={[device("default", "Speakers", true)]}
      now={() => Date.now()}
    />,
  );
}

const testButton = () => screen.getByRole("button", { name: /^(Test audio|Stop test)$/ });
const meter = (label: string) => Number(screen.getByRole("meter", { name: `${label} level` }).getAttribute("aria-valuenow"));
const push = (...events: unknown[]) => act(() => shell.push("start_capture", ...events));

// Frames for both sources every 50 ms for `ms`.
async function play(ms: number, mic: number, system: number) {
  for (let t = 0; t < ms; t += 50) {
    await push(frame(0, mic), frame(1, system));
    await later(50);
  }
}

describe("AudioTestPanel", () => {
  it("captures under its own id; frames move the meters and give a verdict per source", async () => {
    show();
    fireEvent.click(testButton());
    await later(0);
    const args = shell.wireArgs("start_capture")[0]!;
    expect(args).toMatchObject({ systemAudio: true, systemDevice: "default", micDeviceId: null });
    expect(typeof args.captureId).toBe("number");
    expect(testButton().textContent).toBe("Stop test");
    expect(testButton().getAttribute("aria-pressed")).toBe("true");

    await push(frame(0, 3277), frame(1, 33));
    expect(meter("You")).toBe(67); // −20 dBFS
    expect(meter("Interviewer")).toBe(0); // −60 dBFS
    await later(500);
    expect(screen.getAllByText("Measuring…")).toHaveLength(2);

    await play(2500, 3277, 20);
    expect(screen.getByText("Your microphone sounds good.")).toBeTruthy();
    expect(screen.getByText("Nothing is playing. Play something in the meeting app (or the source you chose) while testing.")).toBeTruthy();

    fireEvent.click(testButton());
    expect(shell.callsOf("stop_capture")).toEqual([{ captureId: args.captureId }]);
    expect(meter("You")).toBe(0);
    expect(screen.getAllByText("Tested for 3s")).toHaveLength(2);
  });

  it("stopped before the start answers: the late answer and its events change nothing", async () => {
    shell.answer("start_capture", STARTED, { delayMs: 1000 });
    show();
    fireEvent.click(testButton());
    await later(100);
    fireEvent.click(testButton());
    const id = shell.wireArgs("start_capture")[0]!.captureId;
    expect(shell.callsOf("stop_capture")).toEqual([{ captureId: id }]);
    await push(frame(0, 20_000));
    await later(2000);
    expect(meter("You")).toBe(0);
    expect(testButton().textContent).toBe("Test audio");
    expect(screen.getAllByText("Measuring…")).toHaveLength(2);
  });

  it("stops its own capture when the screen goes, and at the 30 s limit", async () => {
    const view = show({ systemAudio: false });
    fireEvent.click(testButton());
    await later(0);
    const first = shell.wireArgs("start_capture")[0]!.captureId;
    view.unmount();
    expect(shell.callsOf("stop_capture")).toEqual([{ captureId: first }]);

    show({ systemAudio: false });
    fireEvent.click(testButton());
    await later(29_600);
    expect(testButton().textContent).toBe("Stop test");
    await later(500);
    expect(testButton().textContent).toBe("Test audio");
    const second = shell.wireArgs("start_capture")[1]!.captureId;
    expect(second).not.toBe(first);
    expect(shell.callsOf("stop_capture").at(-1)).toEqual({ captureId: second });
    expect(screen.queryByRole("meter", { name: "Interviewer level" })).toBeNull();
  });

  it("shows capture failures with the test's own wording", async () => {
    shell.answer("start_capture", { mic: false, system: true, micError: "Microphone not found", systemError: null });
    show();
    fireEvent.click(testButton());
    await later(0);
    expect(screen.getByRole("status").textContent).toBe(
      "Couldn't find that microphone. Check it's plugged in or pick another one, then press Test audio again.",
    );
    await push({ kind: "error", channel: 1, message: "System audio stream failed: in use" });
    expect(screen.getByRole("status").textContent).toBe(
      "Another app is holding the meeting audio for itself. Close that app (or turn off its exclusive mode), then press Test audio again.",
    );

    fireEvent.click(testButton());
    shell.reject("start_capture", "Velto is restarting to finish an update");
    fireEvent.click(testButton());
    await later(0);
    expect(testButton().textContent).toBe("Test audio");
    expect(screen.getByRole("status").textContent).toBe("Velto is restarting to finish an update. It's back in a moment.");
  });

  it("copies a masked report of the last test: 50 events at most, no version when the shell has none", async () => {
    shell.reject("plugin:app|version", "no version");
    show();
    fireEvent.click(testButton());
    await later(0);
    for (let i = 0; i < 51; i++) await push({ kind: "status", channel: 0, state: "active", device: `Ann's Headset ${i}` });
    await play(2100, 3277, 3277);
    expect(screen.queryByRole("button", { name: "Copy diagnostics" })).toBeNull();
    fireEvent.click(testButton());
    fireEvent.click(screen.getByRole("button", { name: "Copy diagnostics" }));
    await later(0);
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    const text = shell.lastArgs("plugin:clipboard-manager|write_text")!.text as string;
    const report = JSON.parse(text);
    expect(report.app_version).toBeNull();
    expect(report.selection).toEqual({ mic: "[name]'s Headset", listen_to: "output: Speakers" });
    expect(report.events).toHaveLength(50);
    expect(report.events.at(-1)).toEqual({ t: 0, channel: "mic", kind: "status", detail: "active: [name]'s Headset 49" });
    expect(report.channels.mic.verdict).toBe("ok");
    expect(report.channels.system.verdict).toBe("ok");
    expect(text).not.toContain("Ann");
  });
});

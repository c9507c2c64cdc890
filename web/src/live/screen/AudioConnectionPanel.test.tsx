import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AudioConnectionPanel, type AudioConnectionPanelProps } from "./AudioConnectionPanel";
import { AudioHealthPills } from "./AudioHealthPills";
import { PILL_ADVICE, type PillHealth } from "../../session/health";

afterEach(cleanup);

const WELL: Omit<AudioConnectionPanelProps, "onRestart" | "onReconnect"> = {
  connection: "open",
  paused: false,
  ended: false,
  signInExpired: false,
  mic: "active",
  meeting: "active",
  restarting: false,
  compact: false,
};

const CONFIRM = "Device availability does not confirm speech recognition. Check transcript activity to confirm the right source is heard.";
const DISCONNECTED = "Audio is not reaching the live server while disconnected. Reconnecting does not recover speech missed during the interruption.";
const PAUSED = "Paused: captured audio is not forwarded. Restarting devices does not resume the session.";
const ENDED = "The session has ended. Review its transcript in History.";

function showPanel(over: Partial<AudioConnectionPanelProps> = {}) {
  const onRestart = vi.fn();
  const onReconnect = vi.fn();
  const view = render(<AudioConnectionPanel {...WELL} onRestart={onRestart} onReconnect={onReconnect} {...over} />);
  return { ...view, onRestart, onReconnect };
}

const summary = (c: Element) => c.querySelector(".audio-panel-summary")?.textContent ?? null;
const rows = (c: Element) => [...c.querySelectorAll(".audio-panel-rows > div")].map((r) => `${r.querySelector("dt")!.textContent}: ${r.querySelector("dd")!.textContent}`);
const buttons = (c: Element) =>
  [...c.querySelectorAll(".audio-panel-actions button")].map((b) => `${b.textContent}${(b as HTMLButtonElement).disabled || b.getAttribute("aria-disabled") === "true" ? " (disabled)" : ""}`);

describe("the audio & connection panel", () => {
  it.each<[string, Partial<AudioConnectionPanelProps>, string, string[], string, string[]]>([
    [
      "all well",
      {},
      "Audio & connection · Connected",
      ["Server connection: Connected", "Microphone: Capture available", "Meeting audio: Capture available"],
      CONFIRM,
      ["Restart audio devices"],
    ],
    [
      "connecting, the microphone recovering, no meeting audio chosen",
      { connection: "connecting", mic: "recovering", meeting: "not_selected" },
      "Audio & connection · Connecting",
      ["Server connection: Connecting", "Microphone: Device recovering", "Meeting audio: Not selected for this session"],
      DISCONNECTED,
      ["Restart audio devices"],
    ],
    [
      "reconnecting while restarting",
      { connection: "reconnecting", meeting: "muted", restarting: true },
      "Audio & connection · Reconnecting",
      ["Server connection: Reconnecting", "Microphone: Capture available", "Meeting audio: Capture unavailable"],
      DISCONNECTED,
      ["Restarting audio… (disabled)"],
    ],
    [
      "offline",
      { connection: "closed" },
      "Audio & connection · Offline",
      ["Server connection: Offline", "Microphone: Capture available", "Meeting audio: Capture available"],
      DISCONNECTED,
      ["Restart audio devices", "Reconnect to server"],
    ],
    [
      "offline with the sign-in expired",
      { connection: "closed", signInExpired: true, mic: "muted" },
      "Audio & connection · Offline",
      ["Server connection: Offline · sign-in needed for new requests", "Microphone: Capture unavailable", "Meeting audio: Capture available"],
      DISCONNECTED,
      ["Restart audio devices", "Reconnect to server (disabled)"],
    ],
    [
      "paused while offline",
      { paused: true, connection: "closed" },
      "Audio & connection · Paused · offline",
      ["Server connection: Offline", "Microphone: Capture available", "Meeting audio: Capture available"],
      PAUSED,
      ["Restart audio devices", "Reconnect to server"],
    ],
    [
      "ended (also while paused and offline)",
      { ended: true, paused: true, connection: "closed" },
      "Audio & connection · Session ended",
      ["Server connection: Offline", "Microphone: Capture available", "Meeting audio: Capture available"],
      ENDED,
      [],
    ],
  ])("%s", (_name, over, sum, lines, note, actions) => {
    const { container } = showPanel(over);
    expect(summary(container)).toBe(sum);
    // Closed at first.
    expect(container.querySelector(".audio-panel-body")).toBeNull();
    fireEvent.click(container.querySelector(".audio-panel-summary")!);
    expect(rows(container)).toEqual(lines);
    expect(container.querySelector(".audio-panel-note")?.textContent).toBe(note);
    expect(buttons(container)).toEqual(actions);
  });

  it("its buttons restart the devices and reconnect", () => {
    const { container, onRestart, onReconnect } = showPanel({ connection: "closed" });
    fireEvent.click(container.querySelector(".audio-panel-summary")!);
    fireEvent.click(screen.getByRole("button", { name: "Restart audio devices" }));
    fireEvent.click(screen.getByRole("button", { name: "Reconnect to server" }));
    expect([onRestart.mock.calls.length, onReconnect.mock.calls.length]).toEqual([1, 1]);
  });

  it.each<[string, Partial<AudioConnectionPanelProps>, boolean]>([
    ["all well", {}, false],
    ["no meeting audio chosen", { meeting: "not_selected" }, false],
    ["reconnecting", { connection: "reconnecting" }, true],
    ["paused", { paused: true }, true],
    ["ended", { ended: true }, true],
    ["sign-in expired", { signInExpired: true }, true],
    ["microphone recovering", { mic: "recovering" }, true],
    ["meeting audio unavailable", { meeting: "muted" }, true],
  ])("compact, %s: drawn %s", (_name, over, drawn) => {
    const { container } = showPanel({ compact: true, ...over });
    expect(container.querySelector(".audio-panel") !== null).toBe(drawn);
  });
});

describe("the audio-health pills", () => {
  const h = (state: PillHealth["state"], level = 0, advice: string | null = null): PillHealth => ({ state, level, advice });
  const pill = (c: Element, source: string) => c.querySelector<HTMLElement>(`.audio-pill[data-source="${source}"]`)!;
  const lit = (el: HTMLElement) => [...el.querySelectorAll(".audio-pill-bars i")].map((b) => (b.classList.contains("lit") ? 1 : 0));
  const tone = (el: HTMLElement) => [...el.classList].find((c) => c.startsWith("is-"));

  it.each<[string, PillHealth, string, string, number[]]>([
    ["off", h("off", 0.9), "Mic off", "is-neutral", [0, 0, 0]],
    ["paused", h("paused", 0.9), "Mic paused", "is-neutral", [0, 0, 0]],
    ["waiting", h("waiting", 0, PILL_ADVICE.mic.waiting!), "Mic no audio", "is-warn", [0, 0, 0]],
    ["hearing at 0.8", h("hearing", 0.8), "Mic hearing", "is-good", [1, 1, 1]],
    ["hearing at 0.5", h("hearing", 0.5), "Mic hearing", "is-good", [1, 1, 0]],
    ["quiet at 0.2", h("quiet", 0.2), "Mic quiet", "is-good", [0, 0, 0]],
    ["quiet at 0.3", h("quiet", 0.3), "Mic quiet", "is-good", [1, 0, 0]],
    ["silent", h("silent", 0.9, PILL_ADVICE.mic.silent!), "Mic silent", "is-warn", [0, 0, 0]],
  ])("the microphone %s", (_name, health, text, colour, bars) => {
    const { container } = render(<AudioHealthPills health={{ mic: health, system: h("off") }} />);
    const el = pill(container, "mic");
    expect(el.textContent).toBe(text);
    expect(el.getAttribute("aria-label")).toBe(text);
    expect(tone(el)).toBe(colour);
    expect(lit(el)).toEqual(bars);
    expect([...el.querySelectorAll(".audio-pill-bars i")].map((b) => (b as HTMLElement).style.height)).toEqual(["4px", "8px", "12px"]);
  });

  it("names the other side 'Interviewer'; the tooltip is the advice, else the label and state; the advice is announced", () => {
    const silent = PILL_ADVICE.system.silent!;
    const { container } = render(<AudioHealthPills health={{ mic: h("hearing", 0.6), system: h("silent", 0, silent) }} />);
    expect(pill(container, "system").textContent).toBe("Interviewer silent");
    const tip = (el: HTMLElement) => {
      fireEvent.focusIn(el);
      const text = document.querySelector(".velto-tooltip")?.textContent;
      fireEvent.focusOut(el);
      return text;
    };
    expect(tip(pill(container, "system"))).toBe(silent);
    expect(tip(pill(container, "mic"))).toBe("Mic: hearing");
    expect(container.querySelector('[aria-live="polite"]')?.textContent).toBe(silent);
  });

  it("are not drawn in compact mode", () => {
    const { container } = render(<AudioHealthPills compact health={{ mic: h("hearing", 0.6), system: h("off") }} />);
    expect(container.querySelector(".audio-pills")).toBeNull();
  });
});

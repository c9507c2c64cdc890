import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { app, device, mapStore } from "../../test/audio";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import type { LocalStore } from "../prefs/settings";
import { ListenStep } from "./ListenStep";
import { useListenChoice, type ListenChoice } from "./useListenChoice";

let shell: FakeShell;
let listen: ListenChoice;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  shell = installFakeShell();
  shell.answer("list_audio_devices", [device("mic", "FakeMic", true), device("usb", "USB Headset")]);
  shell.answer("list_output_devices", [device("default", "All system audio", true)]);
  shell.answer("list_audio_apps", []);
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function Harness({ type, store }: { type: string; store: LocalStore }) {
  listen = useListenChoice(type, { store });
  return <ListenStep type={type} listen={listen} store={store} />;
}

async function show(type = "interview", store = mapStore({ "velto.desktop.callConsentNote": "seen" })) {
  const view = render(<Harness type={type} store={store} />);
  await settle();
  return { ...view, store };
}
const settle = () => act(async () => void (await vi.advanceTimersByTimeAsync(0)));
const checked = () => screen.queryAllByRole("radio").filter((r) => r.getAttribute("aria-checked") === "true").map((r) => r.textContent);
const focus = () => act(async () => void (window.dispatchEvent(new Event("focus")), await vi.advanceTimersByTimeAsync(0)));

const NO_MIC =
  "No microphone found. Plug one in, or check that it is enabled in your system's sound settings. Velto looks again every few seconds.";

describe("ListenStep lists", () => {
  it("with no microphone says so and looks again every 3 s until one appears", async () => {
    shell.answer("list_audio_devices", []);
    await show();
    expect(screen.getByText(NO_MIC)).toBeTruthy();
    expect(shell.callsOf("list_audio_devices")).toHaveLength(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(2999)));
    expect(shell.callsOf("list_audio_devices")).toHaveLength(1);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(shell.callsOf("list_audio_devices")).toHaveLength(2);
    shell.answer("list_audio_devices", [device("mic", "FakeMic", true)]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(3000)));
    expect(screen.queryByText(NO_MIC)).toBeNull();
    expect(checked()).toContain("System defaultFakeMic");
    await act(async () => void (await vi.advanceTimersByTimeAsync(9000)));
    expect(shell.callsOf("list_audio_devices")).toHaveLength(3);
  });

  it("a failed listing is the screen's error until a later one succeeds", async () => {
    shell.rejectOnce("list_audio_devices", "Connection refused");
    await show();
    expect(listen.listError).toBe("Couldn't read your audio devices. Come back to this screen, or restart Velto.");
    await act(async () => void (await vi.advanceTimersByTimeAsync(3000)));
    expect(listen.listError).toBeNull();
    expect(listen.devices.map((d) => d.id)).toEqual(["mic", "usb"]);
  });

  it("asks once per process id for an icon, and draws a letter without one", async () => {
    shell.answer("list_audio_apps", [app(10, "/usr/bin/firefox", true, "Firefox"), app(11, "mpv", false, " ")]);
    shell.answer("app_icon", (args: { pid: number }) => (args.pid === 10 ? "data:image/png;base64,iVBORw0KGgo=" : null));
    const { container } = await show();
    await focus();
    await focus();
    expect(shell.callsOf("list_audio_apps")).toHaveLength(3);
    expect(shell.callsOf("app_icon").map((a) => a.pid)).toEqual([10, 11]);
    expect(container.querySelector('[data-value="app:10"] img')?.getAttribute("src")).toBe("data:image/png;base64,iVBORw0KGgo=");
    expect(container.querySelector('[data-value="app:11"] .listen-letter')?.textContent).toBe("?");
    expect(screen.getByText("Playing sound")).toBeTruthy();
    expect(screen.getByText("Quiet right now")).toBeTruthy();
  });

  it("a stored microphone that is not connected shows as the checked saved one", async () => {
    await show("interview", mapStore({ "velto.micDeviceId": "gone-mic", "velto.desktop.callConsentNote": "seen" }));
    expect(checked()).toEqual(["Default outputAll system audio", "Saved microphoneNot connected: Velto uses the default"]);
    fireEvent.click(screen.getByText("USB Headset"));
    expect(listen.micId).toBe("usb");
    expect(screen.queryByText("Saved microphone")).toBeNull();
  });
});

describe("ListenStep choices", () => {
  it("names the system's own settings in this platform's words", async () => {
    shell.answer("list_audio_devices", [device("a", "Desk mic"), device("b", "Headset", true)]);
    shell.answer("list_output_devices", []);
    await show();
    expect(screen.getByText("Whatever your system plays sound through")).toBeTruthy();
    expect(screen.getByText("Your system's default")).toBeTruthy();
    expect(
      screen.getByText(
        "Velto hears what your default output plays when the session starts. To hear another device, make it the default in your system's sound settings.",
      ),
    ).toBeTruthy();
    expect(screen.queryByText("Call audio")).toBeNull();
    cleanup();
    shell.answer("list_audio_devices", [device("a", "Desk mic")]);
    await show();
    expect(screen.getByText("Whichever microphone your system uses")).toBeTruthy();
  });

  it("keeps a picked app under its new pid, and falls back to the default output when it is gone", async () => {
    shell.answer("list_audio_apps", [app(20, "/usr/lib/chromium/chromium", false, "Chromium"), app(21, "spotify", true, "Spotify")]);
    const { store } = await show();
    expect(listen.source).toBe("out:default");
    fireEvent.click(screen.getByText("Chromium"));
    expect(listen.source).toBe("app:20");
    expect(store.data.get("velto.outputSource")).toBeUndefined();
    // Chromium is a browser: every tab it plays is heard.
    expect(
      screen.getByText("Captures this browser's sound. Other tabs playing sound in the same browser are heard too, so close or mute them."),
    ).toBeTruthy();
    expect(screen.getByText("Chromium isn't playing any sound right now, but Spotify is. Pick the app your interview is in.")).toBeTruthy();
    expect(listen.launch()).toEqual({ systemAudio: true, systemProcessId: 20, systemProcessExe: "/usr/lib/chromium/chromium" });

    shell.answer("list_audio_apps", [app(25, "/usr/lib/chromium/chromium", true, "Chromium")]);
    await focus();
    expect(listen.source).toBe("app:25");
    shell.answer("list_audio_apps", [app(21, "spotify", true, "Spotify")]);
    await focus();
    expect(listen.source).toBe("out:default");
    expect(listen.sourceName).toBe("All system audio");
  });

  it("two sandboxed apps that declare one pid are two tiles, each picked, iconed and heard on its own", async () => {
    shell.answer("list_audio_apps", [app(2, "slack", true, "Slack"), app(2, "discord", true, "Discord")]);
    shell.answer("app_icon", (args: { pid: number; exe?: string }) => (args.exe === "discord" ? "data:image/png;base64,iVBORw0KGgo=" : null));
    const { container } = await show();
    expect(shell.callsOf("app_icon")).toEqual([
      { pid: 2, exe: "slack" },
      { pid: 2, exe: "discord" },
    ]);
    expect(container.querySelectorAll(".listen-tile img")).toHaveLength(1);
    fireEvent.click(screen.getByText("Discord"));
    expect(checked()[0]).toBe("DiscordPlaying sound");
    expect(listen.chosenApp?.name).toBe("Discord");
    expect(listen.sourceName).toBe("Discord");
    expect(listen.launch()).toEqual({ systemAudio: true, systemProcessId: 2, systemProcessExe: "discord" });
    // A new list in another order keeps the pick.
    shell.answer("list_audio_apps", [app(2, "discord", true, "Discord"), app(2, "slack", true, "Slack")]);
    await focus();
    expect(listen.launch()).toEqual({ systemAudio: true, systemProcessId: 2, systemProcessExe: "discord" });
    fireEvent.click(screen.getByText("Slack"));
    expect(checked()[0]).toBe("SSlackPlaying sound"); // the letter tile of an app without an icon
    expect(listen.launch()).toMatchObject({ systemProcessId: 2, systemProcessExe: "slack" });
  });

  it.each([
    ["a playing meeting app is picked for the user", [app(31, "pacat", true, "pacat"), app(30, "/usr/bin/zoom", true, "Zoom")], "app:30"],
    ["a quiet one is not", [app(30, "/usr/bin/zoom", false, "Zoom"), app(31, "pacat", true, "pacat")], "out:default"],
    ["nor a Windows program name", [app(32, "Zoom.exe", true, "Zoom")], "out:default"],
  ])("%s", async (_name, apps, source) => {
    shell.answer("list_audio_apps", apps);
    await show();
    expect(listen.source).toBe(source);
  });

  it("an app that is not a browser is heard alone", async () => {
    shell.answer("list_audio_apps", [app(40, "spotify", true, "Spotify")]);
    await show();
    fireEvent.click(screen.getByText("Spotify"));
    expect(screen.getByText("Only this app is heard: games, music and notifications are left out.")).toBeTruthy();
  });

  it("stores a picked output and microphone; the switch off leaves the other side out", async () => {
    const { store } = await show();
    fireEvent.click(screen.getByText("Default output"));
    fireEvent.click(screen.getByText("USB Headset"));
    expect(Object.fromEntries(store.data)).toMatchObject({ "velto.outputSource": "out:default", "velto.micDeviceId": "usb" });
    expect(listen.launch()).toEqual({ systemAudio: true, micDeviceId: "usb", systemDevice: "default" });
    fireEvent.click(screen.getByRole("switch"));
    expect(screen.queryByRole("radiogroup", { name: "Interviewer audio source" })).toBeNull();
    expect(listen.launch()).toEqual({ systemAudio: false, micDeviceId: "usb" });
    fireEvent.click(screen.getByText("System default"));
    expect(store.data.get("velto.micDeviceId")).toBe("");
    expect(listen.launch()).toEqual({ systemAudio: false });
  });

  it.each([
    ["phone", "Phone or room mode uses your microphone only: it hears both sides."],
    ["mock", "Mock interviews use your microphone only: the interviewer is Velto itself."],
  ])("%s hears the microphone only", async (type, note) => {
    await show(type);
    expect(screen.getByText(note)).toBeTruthy();
    expect(screen.queryByRole("switch")).toBeNull();
    expect(screen.queryByText("Refresh")).toBeNull();
    expect(listen.launch()).toEqual({ systemAudio: false });
  });

  it("a start check keeps a non-empty fresh list as it is and ignores an empty one", async () => {
    shell.answer("list_audio_apps", [app(40, "zoom", true, "Zoom")]);
    await show();
    fireEvent.click(screen.getByText("Zoom"));
    shell.answer("list_audio_apps", []);
    let seen: unknown;
    await act(async () => void (seen = await listen.relistApps()));
    expect(seen).toEqual([]);
    expect(listen.apps.map((a) => a.pid)).toEqual([40]);
    shell.answer("list_audio_apps", [app(41, "zoom", true, "Zoom")]);
    await act(async () => void (await listen.relistApps()));
    expect(listen.apps.map((a) => a.pid)).toEqual([41]);
    // Kept without reconciling: the source still names the old pid for the start check to judge.
    expect(listen.source).toBe("app:40");
  });
});

describe("ConsentNote", () => {
  it("shows on the first display only, and not again after the switch is toggled", async () => {
    const store = mapStore();
    const first = await show("interview", store);
    const note = "Make sure the people on the call are okay with Velto transcribing it.";
    expect(screen.getByText(note)).toBeTruthy();
    expect(store.data.get("velto.desktop.callConsentNote")).toBe("seen");
    fireEvent.click(screen.getByRole("switch"));
    fireEvent.click(screen.getByRole("switch"));
    expect(screen.queryByText(note)).toBeNull();
    first.unmount();
    await show("interview", store);
    expect(screen.queryByText(note)).toBeNull();
  });

  it("is not marked seen while its section is hidden, and 'Don't show again' dismisses it", async () => {
    const store = mapStore();
    const phone = await show("phone", store);
    expect(store.data.has("velto.desktop.callConsentNote")).toBe(false);
    phone.unmount();
    await show("meeting", store);
    fireEvent.click(screen.getByText("Don't show again"));
    expect(store.data.get("velto.desktop.callConsentNote")).toBe("dismissed");
    expect(screen.queryByText("Don't show again")).toBeNull();
  });
});

import { describe, expect, it } from "vitest";
import { app, device, mapStore, throwingStore } from "../../test/audio";
import { buildResumeLaunch, launchKey, readAudioChoices, storeLastLaunch, type AudioChoices } from "./launch";
import {
  checkChosenApp,
  chooseListenApp,
  exeName,
  findChosenApp,
  isBrowserApp,
  isMeetingApp,
  micName,
  sourceApp,
  sourceName,
} from "./sources";

const last = (fields: Record<string, unknown>) => JSON.stringify({ sessionId: "s1", ...fields });

describe("readAudioChoices", () => {
  it.each([
    ["no last launch", {}, {}],
    ["an empty microphone id is the default", { "velto.micDeviceId": "" }, {}],
    [
      "a last launch with its fields",
      { "velto.micDeviceId": "usb", "velto.outputSource": "out:default", "velto.lastLaunch": last({ systemAudio: true, systemProcessId: 42, systemProcessExe: "zoom" }) },
      { micDeviceId: "usb", output: "out:default", last: { sessionId: "s1", systemAudio: true, systemProcessId: 42, systemProcessExe: "zoom" } },
    ],
    ["systemAudio as text: no last launch", { "velto.lastLaunch": last({ systemAudio: "true" }) }, {}],
    ["a sessionId that is not text", { "velto.lastLaunch": JSON.stringify({ sessionId: 7, systemAudio: true }) }, {}],
    ["unreadable JSON", { "velto.lastLaunch": "{" }, {}],
    [
      "wrongly typed optional fields are dropped",
      { "velto.lastLaunch": last({ systemAudio: true, micDeviceId: "", systemProcessId: "42", systemProcessExe: 5, systemDevice: null }) },
      { last: { sessionId: "s1", systemAudio: true } },
    ],
    ["a negative pid is dropped", { "velto.lastLaunch": last({ systemAudio: true, systemProcessId: -1 }) }, { last: { sessionId: "s1", systemAudio: true } }],
  ])("%s", (_name, entries, choices) => {
    expect(readAudioChoices(mapStore(entries as Record<string, string>))).toEqual(choices);
  });

  it("gives nothing from a store that throws", () => {
    expect(readAudioChoices(throwingStore())).toEqual({});
    expect(() => storeLastLaunch("s1", { systemAudio: false }, throwingStore())).not.toThrow();
  });

  it("stores the last launch with sessionId first and reads it back", () => {
    const store = mapStore();
    storeLastLaunch("s9", { systemAudio: true, micDeviceId: "", systemDevice: "default" }, store);
    expect(store.data.get("velto.lastLaunch")).toBe('{"sessionId":"s9","systemAudio":true,"systemDevice":"default"}');
    expect(readAudioChoices(store).last).toEqual({ sessionId: "s9", systemAudio: true, systemDevice: "default" });
  });
});

describe("buildResumeLaunch", () => {
  const interview = { id: "s1", type: "interview" };
  const zoomLast = { sessionId: "s1", systemAudio: true, micDeviceId: "usb", systemProcessId: 100, systemProcessExe: "/usr/bin/zoom" };
  const rows: Array<[string, { id: string; type: string }, AudioChoices, ReturnType<typeof app>[], object]> = [
    ["phone: microphone only", { id: "s1", type: "phone" }, { micDeviceId: "usb", last: zoomLast }, [], { systemAudio: false, micDeviceId: "usb" }],
    ["mock: microphone only", { id: "s1", type: "mock" }, { output: "out:default" }, [], { systemAudio: false }],
    ["the last launch heard no system audio", interview, { micDeviceId: "other", last: { sessionId: "s1", systemAudio: false } }, [], { systemAudio: false }],
    [
      "the app's pid is gone, its exe runs under a new pid",
      interview,
      { last: zoomLast },
      [app(7, "firefox"), app(300, "/opt/zoom/ZOOM", true)],
      { systemAudio: true, micDeviceId: "usb", systemProcessId: 300, systemProcessExe: "/opt/zoom/ZOOM" },
    ],
    [
      "an empty list (a drill) keeps the stored pid and exe",
      interview,
      { last: zoomLast },
      [],
      { systemAudio: true, micDeviceId: "usb", systemProcessId: 100, systemProcessExe: "/usr/bin/zoom" },
    ],
    [
      "the last launch with an output",
      interview,
      { output: "out:communications", last: { sessionId: "s1", systemAudio: true, systemDevice: "default" } },
      [],
      { systemAudio: true, systemDevice: "default" },
    ],
    [
      "no last launch and a stored call-audio output",
      interview,
      { micDeviceId: "usb", output: "out:communications" },
      [],
      { systemAudio: true, micDeviceId: "usb", systemDevice: "communications" },
    ],
    [
      "the last launch of another session: the stored choices",
      { id: "s2", type: "coding" },
      { micDeviceId: "desk", output: "out:default", last: zoomLast },
      [app(100, "zoom")],
      { systemAudio: true, micDeviceId: "desk", systemDevice: "default" },
    ],
    ["an output stored without the prefix is no output", interview, { output: "default" }, [], { systemAudio: true }],
  ];
  it.each(rows)("%s", (_name, session, choices, apps, launch) => {
    expect(buildResumeLaunch(session, choices, apps)).toEqual(launch);
  });

  it("a last launch without a microphone keeps the default even when one is stored", () => {
    const store = mapStore({ "velto.micDeviceId": "usb", "velto.lastLaunch": last({ systemAudio: false, micDeviceId: "" }) });
    expect(buildResumeLaunch(interview, readAudioChoices(store), [])).toEqual({ systemAudio: false });
  });

  it("a stored \"true\" is no last launch", () => {
    const store = mapStore({ "velto.outputSource": "out:default", "velto.lastLaunch": last({ systemAudio: "true", systemProcessId: 5, systemProcessExe: "zoom" }) });
    expect(buildResumeLaunch(interview, readAudioChoices(store), [app(5, "zoom")])).toEqual({ systemAudio: true, systemDevice: "default" });
  });
});

describe("launch equality", () => {
  it("is by value, with absent and empty fields alike", () => {
    expect(launchKey({ systemAudio: true, micDeviceId: "" })).toBe(launchKey({ systemAudio: true }));
    expect(launchKey({ systemAudio: true, systemDevice: "default" })).not.toBe(launchKey({ systemAudio: true }));
  });
});

describe("the chosen application", () => {
  it.each([
    ["/usr/lib/zoom/ZoomWebviewHost", "zoomwebviewhost"],
    ["C:\\Program Files\\Zoom\\Zoom.exe", "zoom.exe"],
    ["pacat", "pacat"],
    ["", ""],
  ])("exe name of %j is %j", (exe, name) => {
    expect(exeName(exe)).toBe(name);
  });

  const list = [app(1, "/usr/bin/firefox", false), app(2, "/usr/bin/firefox", true), app(3, "spotify", true), app(4, "zoom", false)];
  it.each([
    ["same pid and exe", 1, "firefox", 1],
    ["pid gone: the playing one with the exe", 9, "FIREFOX", 2],
    ["pid of another program: found by exe", 3, "zoom", 4],
    ["no such exe", 1, "chrome", null],
    ["no exe given: by pid alone", 3, undefined, 3],
  ])("findChosenApp: %s", (_n, pid, exe, found) => {
    expect(findChosenApp(list, pid, exe)?.pid ?? null).toBe(found);
  });

  it("checkChosenApp: gone, idle beside the first other playing app, ok", () => {
    expect(checkChosenApp(list, 8, "slack")).toEqual({ status: "gone" });
    expect(checkChosenApp(list, 4, "zoom")).toEqual({ status: "idle", app: list[3], playing: list[1] });
    expect(checkChosenApp(list, 3, "spotify")).toEqual({ status: "ok", app: list[2] });
    expect(checkChosenApp([app(4, "zoom")], 4, "zoom")).toEqual({ status: "ok", app: app(4, "zoom") });
  });

  const pick = (over: Partial<Parameters<typeof chooseListenApp>[0]>) =>
    chooseListenApp({ apps: [], previous: [], source: "out:default", picked: false, storedOutput: "out:default", ...over }).source;
  it.each([
    [
      "not picked: the first playing meeting app, by the name its Linux build runs under",
      { apps: [app(5, "zoom", false), app(9, "chromium", true), app(6, "Discord", true), app(7, "slack", true)] },
      "app:6",
    ],
    ["not picked: a meeting app given with its path", { apps: [app(8, "pacat", true), app(4, "/opt/zoom/zoom", true)] }, "app:4"],
    ["not picked, no meeting app plays: the stored output", { apps: [app(5, "zoom", false), app(8, "pacat", true)], storedOutput: "out:communications" }, "out:communications"],
    ["not picked: a Windows program name is no meeting app here", { apps: [app(5, "zoom.exe", true), app(6, "Teams.exe", true)] }, "out:default"],
    ["a picked output stays", { picked: true, source: "out:communications", apps: [app(6, "teams-for-linux", true)] }, "out:communications"],
    [
      "a picked app found again under a new pid",
      { picked: true, source: "app:10", previous: [app(10, "/usr/bin/chromium")], apps: [app(11, "/usr/bin/chromium"), app(12, "zoom", true)] },
      "app:11",
    ],
    ["a picked app that is gone: the stored output", { picked: true, source: "app:10", previous: [app(10, "mpv")], apps: [app(11, "vlc")] }, "out:default"],
  ])("chooseListenApp: %s", (_n, over, source) => {
    expect(pick(over)).toBe(source);
  });

  // Sandboxed applications declare ids of their own namespace: two of them can share pid 2.
  describe("applications that share a pid", () => {
    const shared = [app(2, "slack", false, "Slack"), app(2, "discord", true, "Discord"), app(7, "mpv", true, "mpv")];
    it.each([
      ["the exe tells them apart", "app:2", "discord", "Discord"],
      ["the exe's path and case do not matter", "app:2", "/app/bin/Slack", "Slack"],
      ["without an exe: the first with the pid", "app:2", null, "Slack"],
      ["an exe that none of them has: the first with the pid", "app:2", "zoom", "Slack"],
      ["not an app source", "out:default", "slack", null],
    ])("sourceApp: %s", (_n, source, exe, name) => {
      expect(sourceApp(shared, source, exe)?.name ?? null).toBe(name);
      if (name) expect(sourceName(source, shared, [], exe)).toBe(name);
    });

    it("a picked one stays itself when the list comes again", () => {
      const again = [app(2, "discord", false, "Discord"), app(2, "slack", true, "Slack")];
      const input = { apps: again, previous: shared, source: "app:2", picked: true, storedOutput: "out:default" };
      expect(chooseListenApp({ ...input, exe: "slack" })).toEqual({ source: "app:2", app: again[1] });
      expect(chooseListenApp({ ...input, exe: "discord" })).toEqual({ source: "app:2", app: again[0] });
    });

    it("the other one playing under the same pid makes the chosen one idle", () => {
      expect(checkChosenApp(shared, 2, "slack")).toEqual({ status: "idle", app: shared[0], playing: shared[1] });
    });
  });

  it.each([
    ["zoom", "meeting"],
    ["teams-for-linux", "meeting"],
    ["skypeforlinux", "meeting"],
    ["/usr/lib/slack/slack", "meeting"],
    ["Discord", "meeting"],
    ["/usr/lib/firefox-esr/firefox-esr", "browser"],
    ["firefox", "browser"],
    ["/opt/google/chrome/chrome", "browser"],
    ["/usr/lib/chromium/chromium", "browser"],
    ["brave", "browser"],
    ["vivaldi-bin", "browser"],
    ["msedge", "browser"],
    ["zoom.exe", "neither"],
    ["chrome.exe", "neither"],
    ["spotify", "neither"],
  ])("%j: %s", (exe, kind) => {
    expect([isMeetingApp({ exe }), isBrowserApp({ exe })]).toEqual([kind === "meeting", kind === "browser"]);
  });

  it("names the microphone and the source", () => {
    const mics = [device("a", "Desk mic"), device("b", "Headset", true)];
    expect(micName(mics, "a")).toBe("Desk mic");
    expect(micName(mics, "gone")).toBe("Headset");
    expect(micName([device("a", "Desk mic")], "")).toBe("Desk mic");
    expect(micName([], "")).toBeNull();
    const outputs = [device("default", "All system audio", true)];
    expect(sourceName("app:5", [app(5, "zoom", true, "Zoom")], outputs)).toBe("Zoom");
    expect(sourceName("app:5", [], outputs)).toBe("The chosen app");
    expect(sourceName("out:communications", [], outputs)).toBe("Call audio");
    expect(sourceName("out:default", [], outputs)).toBe("All system audio");
    expect(sourceName("out:gone", [], [])).toBe("Default output");
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import type { PrivacyStatus, WindowPrivacyEntry } from "../native/bridge";
import { PRIVACY_TEXTS as T } from "./privacy";

type Privacy = typeof import("./privacy");
let P: Privacy;
let shell: FakeShell;

const SET = "set_window_privacy";
const STATUS = "window_privacy_status";

const entry = (label: string, requested: boolean, mode: WindowPrivacyEntry["mode"] | "unsupported", error: string | null = null) =>
  ({ label, requested, mode, error }) as WindowPrivacyEntry;
const status = (platform: string, windows: WindowPrivacyEntry[], temporaryCapture = false): PrivacyStatus => ({
  platform,
  temporaryCapture,
  windows,
});
const linux = (shield: boolean) => status("linux", [entry("main", shield, shield ? "excluded" : "off")]);

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  shell = installFakeShell();
  P = await import("./privacy");
}, 30_000); // a fresh module graph per test is slow on a busy machine
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.useRealTimers();
  shell.setVisible(true);
});

describe("applying the choice", () => {
  it("two quick toggles reach the native side in order; only the second answer is kept", async () => {
    shell.hold(SET);
    const first = P.chooseWindowPrivacy({ shield: true });
    const second = P.chooseWindowPrivacy({ shield: false });
    await flush();
    // Chained: the second call waits for the first.
    expect(shell.heldOf(SET).map((c) => c.args)).toEqual([{ shield: true, hideFromTaskbar: false }]);
    shell.heldOf(SET)[0]!.resolve(linux(true));
    await flush();
    expect(shell.heldOf(SET).map((c) => c.args.shield)).toEqual([true, false]);
    expect(P.getWindowPrivacy()).toMatchObject({ busy: true, status: null });
    shell.heldOf(SET)[1]!.resolve(linux(false));
    await Promise.all([first, second]);
    expect(P.getWindowPrivacy()).toMatchObject({ busy: false, status: linux(false), prefs: { shield: false, chosen: true } });
    expect(JSON.parse(localStorage.getItem("velto.windowPrivacy")!)).toEqual({ shield: false, hideFromTaskbar: false, chosen: true });
  });

  it("a superseded failure is dropped; the latest failure shows as the error", async () => {
    shell.rejectOnce(SET, "old failure").rejectOnce(SET, "The window system rejected capture protection: nope");
    await Promise.all([P.chooseWindowPrivacy({ shield: true }), P.chooseWindowPrivacy({ hideFromTaskbar: true })]);
    expect(P.getWindowPrivacy()).toMatchObject({
      busy: false,
      status: null,
      error: "The window system rejected capture protection: nope",
      prefs: { shield: true, hideFromTaskbar: true },
    });
  });

  it("the stored choice is sent once per page, however often start-up asks", async () => {
    localStorage.setItem("velto.windowPrivacy", JSON.stringify({ shield: true, hideFromTaskbar: true, chosen: true }));
    vi.resetModules();
    P = await import("./privacy");
    P.applyWindowPrivacyOnce();
    P.applyWindowPrivacyOnce();
    await flush();
    expect(shell.callsOf(SET)).toEqual([{ shield: true, hideFromTaskbar: true }]);
  });
});

describe("status polls", () => {
  it("a poll answered after a newer apply started is dropped; none runs while an apply is busy", async () => {
    shell.answer(SET, linux(true));
    await P.applyWindowPrivacy({ shield: true, hideFromTaskbar: false, chosen: true });
    shell.hold(STATUS);
    const poll = P.refreshPrivacyStatus();
    shell.hold(SET);
    const apply = P.applyWindowPrivacy({ shield: false, hideFromTaskbar: false, chosen: true });
    await P.refreshPrivacyStatus(); // busy: skipped
    expect(shell.callsOf(STATUS)).toHaveLength(1);
    shell.heldOf(STATUS)[0]!.resolve(linux(true));
    await poll;
    expect(P.getWindowPrivacy()).toMatchObject({ busy: true, status: null });
    shell.heldOf(SET)[0]!.resolve(linux(false));
    await apply;
    expect(P.getWindowPrivacy().status).toEqual(linux(false));
  });

  it("polls never overlap, and a good poll clears an earlier error", async () => {
    shell.reject(SET, "denied");
    await P.applyWindowPrivacy({ shield: true, hideFromTaskbar: false, chosen: true });
    expect(P.privacyStatusText(P.getWindowPrivacy()).text).toBe(P.PRIVACY_TEXTS.failed);
    shell.hold(STATUS);
    const one = P.refreshPrivacyStatus();
    await P.refreshPrivacyStatus();
    expect(shell.callsOf(STATUS)).toHaveLength(1);
    shell.heldOf(STATUS)[0]!.resolve(linux(true));
    await one;
    expect(P.getWindowPrivacy()).toMatchObject({ error: null, status: linux(true) });
  });

  it("the hook polls every 5 s and on focus, only while visible and while something shows the state", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    shell.answer(STATUS, linux(false));
    function Shows() {
      P.useWindowPrivacy();
      return null;
    }
    const a = render(<Shows />);
    const b = render(<Shows />); // a second user adds no second poller
    await flush();
    expect(shell.callsOf(SET)).toHaveLength(1); // the start-up apply, once
    const polls = () => shell.callsOf(STATUS).length;

    await act(() => void vi.advanceTimersByTime(5000));
    await flush();
    expect(polls()).toBe(1);
    shell.setFocused(true);
    await flush();
    expect(polls()).toBe(2);

    shell.setVisible(false);
    await act(() => void vi.advanceTimersByTime(10_000));
    shell.setFocused(true);
    await flush();
    expect(polls()).toBe(2);
    shell.setVisible(true);

    a.unmount();
    await act(() => void vi.advanceTimersByTime(5000));
    await flush();
    expect(polls()).toBe(3);
    b.unmount();
    await act(() => void vi.advanceTimersByTime(20_000));
    shell.setFocused(true);
    await flush();
    expect(polls()).toBe(3);
  });
});

describe("privacyStatusText", () => {
  const base = { prefs: { shield: true, hideFromTaskbar: false, chosen: true }, busy: false, error: null, status: null };
  const mac = (windows: WindowPrivacyEntry[], temporaryCapture = false) => status("macos", windows, temporaryCapture);
  it.each([
    ["1 busy wins over everything", { busy: true, error: "x" }, "neutral", "Applying window privacy…"],
    ["2 an error", { error: "x", status: mac([entry("main", true, "excluded")]) }, "warning", T.failed],
    ["3 nothing checked yet", {}, "warning", T.unchecked],
    ["4 Linux cannot verify, even when excluded is reported", { status: linux(true) }, "warning", T.unverifiable],
    ["4 an unknown platform", { status: status("beos", []) }, "warning", T.unverifiable],
    ["5 no main window", { status: mac([entry("region", true, "excluded")]) }, "warning", "macOS has not confirmed the requested capture protection for every Velto window."],
    [
      "5 a failed region entry",
      { status: mac([entry("main", true, "excluded"), entry("region", true, null, "gone")]) },
      "warning",
      "macOS has not confirmed the requested capture protection for every Velto window.",
    ],
    ["5 unsupported", { status: mac([entry("main", true, "unsupported")]) }, "warning", "macOS has not confirmed the requested capture protection for every Velto window."],
    ["5 mode off while requested", { status: mac([entry("main", true, "off")]) }, "warning", "macOS has not confirmed the requested capture protection for every Velto window."],
    [
      "6 temporary exclusion while capturing",
      { prefs: { shield: false, hideFromTaskbar: false, chosen: true }, status: mac([entry("main", true, "excluded")], true) },
      "neutral",
      "macOS reports temporary capture exclusion while Velto captures. Your saved shield choice resumes afterward.",
    ],
    ["7 confirmed on", { status: status("windows", [entry("main", true, "excluded")]) }, "success", "Windows reports capture exclusion enabled. This does not verify your meeting’s shared view."],
    [
      "8 confirmed off",
      { prefs: { shield: false, hideFromTaskbar: false, chosen: true }, status: mac([entry("main", false, "off")]) },
      "neutral",
      "Privacy shield is off. Velto’s main window can appear in screen shares.",
    ],
    [
      "9 the main window differs from the choice",
      { status: mac([entry("main", false, "off")]) },
      "warning",
      "Capture protection differs from your saved choice. Retry applying it.",
    ],
  ])("%s", (_name, patch, tone, text) => {
    expect(P.privacyStatusText({ ...base, ...(patch as object) })).toEqual({ tone, text });
  });
});

describe("views", () => {
  it("the home card asks once, says Linux cannot verify, and then shows nothing unless applying fails", async () => {
    shell.answer(SET, linux(false)).answer(STATUS, linux(false));
    render(<P.PrivacyChoiceCard />);
    await flush();
    expect(screen.getByText(P.PRIVACY_TEXTS.unverifiable)).toBeTruthy();
    shell.reject(SET, "The window system rejected capture protection: no");
    fireEvent.click(screen.getByRole("button", { name: "Turn on the privacy shield" }));
    await flush();
    expect(shell.lastArgs(SET)).toEqual({ shield: true, hideFromTaskbar: false });
    expect(screen.queryByText("Keep Velto's window out of screenshots and recordings?")).toBeNull();
    expect(screen.getByText(P.PRIVACY_TEXTS.failed)).toBeTruthy();
    expect(screen.getByText("The window system rejected capture protection: no")).toBeTruthy();
    shell.answer(SET, linux(true));
    fireEvent.click(screen.getByRole("button", { name: "Reapply and check privacy" }));
    await flush();
    expect(document.body.textContent).toBe("");
  });

  it("the settings panel names the taskbar here and never claims exclusion", async () => {
    shell.answer(SET, linux(true)).answer(STATUS, linux(true));
    render(<P.WindowPrivacyPanel />);
    await flush();
    fireEvent.click(screen.getByLabelText(/Privacy shield/));
    await flush();
    expect(screen.getByLabelText(/Hide from the taskbar/)).toBeTruthy();
    expect(document.body.textContent).toContain(P.PRIVACY_TEXTS.unverifiable);
    expect(document.body.textContent).not.toMatch(/reports capture exclusion enabled/);
  });
});

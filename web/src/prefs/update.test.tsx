import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import type { UpdateInfo } from "../native/bridge";
import type { ConfirmRequest } from "../kit/dialogs";

type Update = typeof import("./update");
let U: Update;
let shell: FakeShell;

const V2: UpdateInfo = { version: "0.2.0", currentVersion: "0.1.66", notes: "Faster answers.", date: null };
const V3: UpdateInfo = { ...V2, version: "0.3.0" };
const CHECK = "check_update";
const DOWNLOAD = "download_update";
const INSTALL = "install_update";

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));
let clock = 0;

// Answers every confirm request with `answer`, recording what was asked.
function answerConfirms(answer: boolean) {
  const asked: ConfirmRequest[] = [];
  const onConfirm = (e: Event) => {
    const req = (e as CustomEvent<ConfirmRequest>).detail;
    asked.push(req);
    req.resolve(answer);
  };
  window.addEventListener("velto:confirm", onConfirm);
  return { asked, stop: () => window.removeEventListener("velto:confirm", onConfirm) };
}

async function toAvailable() {
  shell.answer(CHECK, V2);
  await U.checkForUpdate();
  expect(U.getUpdateState().phase).toBe("available");
}

// A download whose progress and end the test drives.
async function downloading() {
  await toAvailable();
  shell.hold(DOWNLOAD);
  const done = U.startUpdateDownload();
  await flush();
  const [call] = shell.heldOf(DOWNLOAD);
  return { done, call: call!, progress: (...m: unknown[]) => shell.push(call!.args.onEvent as never, ...m) };
}

beforeEach(async () => {
  vi.resetModules();
  shell = installFakeShell();
  clock = 0;
  vi.spyOn(performance, "now").mockImplementation(() => clock);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  U = await import("./update");
}, 30_000); // a fresh module graph per test is slow on a busy machine
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
});

describe("checks", () => {
  it("idle → available; the same version changes nothing; nothing found → idle; a failure changes nothing", async () => {
    await toAvailable();
    expect(U.getUpdateState().info).toEqual(V2);
    expect(shell.lastArgs(CHECK)).toEqual({ apiUrl: "http://localhost:8000" });
    const before = U.getUpdateState();
    await U.checkForUpdate();
    expect(U.getUpdateState()).toBe(before);
    shell.answer(CHECK, V3);
    await U.checkForUpdate();
    expect(U.getUpdateState().info).toEqual(V3);
    shell.reject(CHECK, "Could not fetch a valid release JSON from the remote");
    await U.checkForUpdate();
    expect(U.getUpdateState()).toMatchObject({ phase: "available", info: V3 });
    expect(console.warn).toHaveBeenCalledWith("Update check skipped:", "Could not fetch a valid release JSON from the remote");
    shell.answer(CHECK, null);
    await U.checkForUpdate();
    expect(U.getUpdateState()).toMatchObject({ phase: "idle", info: null });
  });

  it("checks never overlap and never run from downloading on", async () => {
    shell.hold(CHECK);
    void U.checkForUpdate();
    void U.checkForUpdate();
    expect(shell.callsOf(CHECK)).toHaveLength(1);
    shell.heldOf(CHECK)[0]!.resolve(V2);
    await flush();
    shell.release(CHECK).answer(CHECK, V3);
    shell.hold(DOWNLOAD);
    void U.startUpdateDownload();
    await U.checkForUpdate();
    expect(shell.callsOf(CHECK)).toHaveLength(1);
    expect(U.getUpdateState().info).toEqual(V2);
  });

  it("the hook checks at once, hourly, and on focus only when the last success is 10 minutes old", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    shell.answer(CHECK, null);
    function Checks() {
      U.useUpdateChecks();
      return null;
    }
    const view = render(<Checks />);
    await flush();
    const checks = () => shell.callsOf(CHECK).length;
    expect(checks()).toBe(1);
    clock = 599_999;
    shell.setFocused(true);
    await flush();
    expect(checks()).toBe(1);
    clock = 600_000;
    shell.setFocused(true);
    await flush();
    expect(checks()).toBe(2);
    await act(() => void vi.advanceTimersByTime(3_600_000));
    await flush();
    expect(checks()).toBe(3);
    view.unmount();
    await act(() => void vi.advanceTimersByTime(3_600_000));
    expect(checks()).toBe(3);
    vi.useRealTimers();
  });

  it("a focus before any successful check always checks", async () => {
    shell.reject(CHECK, "offline");
    await U.checkForUpdate(600_000);
    await U.checkForUpdate(600_000);
    expect(shell.callsOf(CHECK)).toHaveLength(2);
  });
});

describe("download and install", () => {
  it("progress applies at most every 200 ms: 20 events in a second show 5", async () => {
    const { done, call, progress } = await downloading();
    const seen: number[] = [];
    for (let i = 1; i <= 20; i++) {
      clock = i * 50;
      progress({ kind: "downloading", downloaded: i * 1000, total: 20_000 });
      seen.push(U.getUpdateState().downloaded);
    }
    const applied = [...new Set(seen)];
    expect(applied).toEqual([1000, 5000, 9000, 13000, 17000]);
    progress({ kind: "verifying" });
    expect(U.getUpdateState().verifying).toBe(true);
    shell.answer(INSTALL, null);
    call.resolve(null);
    await done;
    // installWhenReady was set: the install follows at once and the phase stays installing.
    expect(U.getUpdateState()).toMatchObject({ phase: "installing", verifying: false });
    expect(shell.callsOf(INSTALL)).toHaveLength(1);
  });

  it("a failed download goes back to available with its own text", async () => {
    const { done, call } = await downloading();
    call.reject("Update failed: connection reset");
    await done;
    expect(U.getUpdateState()).toMatchObject({
      phase: "available",
      installWhenReady: false,
      verifying: false,
      error: U.DOWNLOAD_FAILED,
    });
  });

  it("Not now keeps downloading and ends in ready, without installing", async () => {
    const { done, call } = await downloading();
    U.deferUpdateInstall();
    call.resolve(null);
    await done;
    expect(U.getUpdateState()).toMatchObject({ phase: "ready", installWhenReady: false });
    expect(shell.callsOf(INSTALL)).toHaveLength(0);
  });

  it.each([
    ["Velto is still listening. End the session (or stop the audio test), then restart to update.", "the native text"],
    ["Update from the Microsoft Store instead.", "the native text"],
    ["Update failed: No space left on device", "INSTALL_FAILED"],
  ])("an install refused with %j shows %s and returns to ready", async (text, shown) => {
    const { done, call } = await downloading();
    U.deferUpdateInstall();
    call.resolve(null);
    await done;
    shell.reject(INSTALL, text);
    await U.installUpdateNow();
    expect(U.getUpdateState()).toMatchObject({ phase: "ready", error: shown === "INSTALL_FAILED" ? U.INSTALL_FAILED : text });
  });

  it("while the live screen is open, Restart to update installs nothing and stays ready", async () => {
    const { done, call } = await downloading();
    U.setLiveSessionActive(true);
    call.resolve(null);
    await done;
    expect(U.getUpdateState()).toMatchObject({ phase: "ready", installWhenReady: false });
    await U.installUpdateNow();
    expect(shell.callsOf(INSTALL)).toHaveLength(0);
    U.setLiveSessionActive(false);
    await U.installUpdateNow();
    expect(shell.callsOf(INSTALL)).toHaveLength(1);
    expect(U.getUpdateState().phase).toBe("installing");
  });
});

describe("the gate before a session", () => {
  it("nothing pending: go on without asking", async () => {
    const confirm = answerConfirms(true);
    expect(await U.updateGateBeforeSession()).toBe(true);
    confirm.stop();
    expect(confirm.asked).toHaveLength(0);
  });

  it("installing: an OK-only notice, and no session", async () => {
    const { done, call } = await downloading();
    shell.hold(INSTALL);
    call.resolve(null);
    void done;
    await flush();
    expect(U.getUpdateState().phase).toBe("installing");
    const confirm = answerConfirms(true);
    expect(await U.updateGateBeforeSession()).toBe(false);
    confirm.stop();
    expect(confirm.asked[0]).toMatchObject({ title: "Velto is restarting to update", confirmLabel: "OK", cancelLabel: null });
  });

  it("downloading, Start now: the session starts and the download ends in ready without installing", async () => {
    const { done, call } = await downloading();
    const confirm = answerConfirms(true);
    expect(await U.updateGateBeforeSession()).toBe(true);
    confirm.stop();
    expect(confirm.asked[0]).toMatchObject({ confirmLabel: "Start now, update later", cancelLabel: "Wait for the update" });
    call.resolve(null);
    await done;
    expect(U.getUpdateState().phase).toBe("ready");
    expect(shell.callsOf(INSTALL)).toHaveLength(0);
    // Not blocking any more: a second start goes through without a question.
    expect(U.updateBlocksSession()).toBe(false);
  });

  it("downloading, Wait: no session, and the finished download installs", async () => {
    const { done, call } = await downloading();
    const confirm = answerConfirms(false);
    expect(await U.updateGateBeforeSession()).toBe(false);
    confirm.stop();
    shell.answer(INSTALL, null);
    call.resolve(null);
    await done;
    expect(shell.callsOf(INSTALL)).toHaveLength(1);
  });

  it("a download that finishes while the question is open waits for the answer, then Wait installs at once", async () => {
    const { done, call } = await downloading();
    let answer: (v: boolean) => void = () => {};
    const onConfirm = (e: Event) => (answer = (e as CustomEvent<ConfirmRequest>).detail.resolve);
    window.addEventListener("velto:confirm", onConfirm);
    const gate = U.updateGateBeforeSession();
    call.resolve(null);
    await done;
    expect(U.getUpdateState().phase).toBe("ready");
    expect(shell.callsOf(INSTALL)).toHaveLength(0);
    shell.answer(INSTALL, null);
    answer(false);
    expect(await gate).toBe(false);
    window.removeEventListener("velto:confirm", onConfirm);
    await flush();
    expect(shell.callsOf(INSTALL)).toHaveLength(1);
  });
});

describe("views", () => {
  it("the banner and the pill say what each phase is, and act", async () => {
    render(
      <>
        <U.UpdateBanner />
        <U.UpdatePill />
      </>,
    );
    expect(document.body.textContent).toBe("");
    await act(toAvailable);
    expect(screen.getByText("Velto 0.2.0 is available.")).toBeTruthy();
    expect(screen.getByText("Faster answers.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Update to 0.2.0" }).title).toBe(
      "Velto 0.2.0 is available (you have 0.1.66). Update and restart.",
    );
    shell.hold(DOWNLOAD);
    fireEvent.click(screen.getByRole("button", { name: "Update & restart" }));
    await flush();
    expect(screen.getByText("Downloading Velto 0.2.0… — Velto restarts when it's done.")).toBeTruthy();
    expect(screen.getByText("Updating…")).toBeTruthy();
    act(() => shell.push(shell.heldOf(DOWNLOAD)[0]!.args.onEvent as never, { kind: "downloading", downloaded: 333, total: 1000 }));
    expect(screen.getByText("Downloading Velto 0.2.0 · 33% — Velto restarts when it's done.")).toBeTruthy();
    expect(screen.getByText("Updating · 33%")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    expect(screen.getByText("Downloading Velto 0.2.0 · 33% — it installs when you restart.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Not now" })).toBeNull();
    act(() => shell.push(shell.heldOf(DOWNLOAD)[0]!.args.onEvent as never, { kind: "verifying" }));
    expect(screen.getByText("Checking Velto 0.2.0…")).toBeTruthy();
    shell.heldOf(DOWNLOAD)[0]!.resolve(null);
    await flush();
    expect(screen.getByText("Velto 0.2.0 is ready. Restarting closes Velto for a moment.")).toBeTruthy();
    shell.rejectOnce(INSTALL, "Velto is still listening. End the session (or stop the audio test), then restart to update.");
    fireEvent.click(screen.getAllByRole("button", { name: "Restart to update" })[0]!);
    await flush();
    expect(screen.getByText(/still listening/)).toBeTruthy();
    shell.hold(INSTALL);
    fireEvent.click(screen.getAllByRole("button", { name: "Restart to update" })[1]!);
    await flush();
    expect(screen.getByText("Installing — Velto will restart…")).toBeTruthy();
    expect(screen.getByText("Restarting…")).toBeTruthy();
  });
});

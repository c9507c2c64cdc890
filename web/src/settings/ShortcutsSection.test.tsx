// The shortcut editor with the real registration store and the fake shell's X-like grabs.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { fakeGrabs } from "../../test/grabs";

type Shortcuts = typeof import("../prefs/shortcuts");
type Section = typeof import("./ShortcutsSection");
let S: Shortcuts;
let M: Section;
let shell: FakeShell;

const grabs = (takenElsewhere: string[] = []) => fakeGrabs(shell, takenElsewhere);

const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 5)));

function Page({ section = true }: { section?: boolean }) {
  S.useGlobalShortcutRegistration();
  return section ? <M.ShortcutsSection /> : null;
}

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  shell = installFakeShell();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  S = await import("../prefs/shortcuts");
  M = await import("./ShortcutsSection");
}, 30_000);
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const row = (action: string) => within(document.querySelector<HTMLElement>(`li[data-action="${action}"]`)!);
const keyButton = (action: string) => row(action).getByTitle("Click, then press the new combination (Esc to cancel)");
const stored = () => JSON.parse(localStorage.getItem("velto.globalShortcuts") ?? "{}") as Record<string, string>;
const press = (el: HTMLElement, init: KeyboardEventInit) => fireEvent.keyDown(el, { bubbles: true, cancelable: true, ...init });

describe("recording a combination", () => {
  it("Ctrl+Shift+2 on the answer row stores the physical key, saves every action, and marks both rows used twice", async () => {
    grabs();
    render(<Page />);
    await settle();
    const pageKeys = vi.fn();
    window.addEventListener("keydown", pageKeys);
    const button = keyButton("answer");
    fireEvent.click(button);
    expect(button.textContent).toBe("Press keys…");
    // A layout where Shift+2 types "@": the code decides.
    press(button, { key: "@", code: "Digit2", ctrlKey: true, shiftKey: true });
    window.removeEventListener("keydown", pageKeys);

    expect(pageKeys).not.toHaveBeenCalled();
    expect(button.textContent).toBe("Ctrl+Shift+2");
    expect(stored()).toEqual({ ...S.DEFAULT_GLOBAL_SHORTCUTS, answer: "CommandOrControl+Shift+2" });
    expect(localStorage.getItem("velto.globalShortcutsEnabled")).toBe("true");
    expect(row("answer").getByText("Used twice")).toBeTruthy();
    expect(row("screenshot").getByText("Used twice")).toBeTruthy();
    expect(row("answer").getByRole("button", { name: "Reset Answer now" })).toBeTruthy();
  });

  it.each([
    ["a modifier alone", { key: "Shift", code: "ShiftLeft", shiftKey: true }],
    ["a key without a modifier", { key: "k", code: "KeyK" }],
    ["Shift with a key that types", { key: "K", code: "KeyK", shiftKey: true }],
  ])("%s keeps capturing", async (_name, init) => {
    grabs();
    render(<Page />);
    const button = keyButton("answer");
    fireEvent.click(button);
    press(button, init);
    expect(button.textContent).toBe("Press keys…");
    expect(localStorage.getItem("velto.globalShortcuts")).toBeNull();
  });

  it.each([
    ["Escape", (b: HTMLElement) => press(b, { key: "Escape", code: "Escape" })],
    ["leaving the button", (b: HTMLElement) => fireEvent.blur(b)],
  ])("%s ends capture and keeps the combination", async (_name, end) => {
    grabs();
    render(<Page />);
    const button = keyButton("answer");
    fireEvent.click(button);
    end(button);
    expect(button.textContent).toBe("Ctrl+Alt+Space");
    expect(localStorage.getItem("velto.globalShortcuts")).toBeNull();
  });

  it("Reset brings back the default and disappears", () => {
    localStorage.setItem("velto.globalShortcuts", JSON.stringify({ copyAnswer: "CommandOrControl+Alt+C" }));
    grabs();
    render(<Page />);
    expect(keyButton("copyAnswer").textContent).toBe("Ctrl+Alt+C");
    fireEvent.click(row("copyAnswer").getByRole("button", { name: "Reset Copy the answer" }));
    expect(keyButton("copyAnswer").textContent).toBe("Ctrl+Shift+3");
    expect(stored().copyAnswer).toBe("CommandOrControl+Shift+3");
    expect(row("copyAnswer").queryByRole("button", { name: /^Reset/ })).toBeNull();
  });
});

describe("the system-wide grabs while recording", () => {
  // The combination being pressed must reach the page, so every grab is released until capture ends,
  // however it ends.
  it.each([
    ["a recorded combination", "CommandOrControl+Shift+2", (b: HTMLElement) => press(b, { key: "@", code: "Digit2", ctrlKey: true, shiftKey: true })],
    ["Escape", "CommandOrControl+Alt+Space", (b: HTMLElement) => press(b, { key: "Escape", code: "Escape" })],
    ["leaving the button", "CommandOrControl+Alt+Space", (b: HTMLElement) => fireEvent.blur(b)],
  ])("are released during capture and come back after %s", async (_name, answer, end) => {
    const held = grabs();
    render(<Page />);
    await settle();
    expect(held.has("CommandOrControl+Shift+2")).toBe(true);

    fireEvent.click(keyButton("answer"));
    await settle();
    expect(held.size).toBe(0);

    end(keyButton("answer"));
    await settle();
    expect(held.has(answer)).toBe(true);
    expect(held.has("CommandOrControl+Shift+1")).toBe(true);
  });

  it("leaving the screen mid-capture gives the grabs back to the app", async () => {
    const held = grabs();
    const view = render(<Page />);
    await settle();
    fireEvent.click(keyButton("answer"));
    await settle();
    expect(held.size).toBe(0);
    view.rerender(<Page section={false} />);
    await settle();
    expect([...held].sort()).toEqual(Object.values(S.DEFAULT_GLOBAL_SHORTCUTS).sort());
  });
});

describe("what the system refused", () => {
  it("is read after a change and shown only while shortcuts are on", async () => {
    vi.useFakeTimers();
    grabs(["CommandOrControl+Alt+Down"]);
    render(<Page />);
    await act(async () => void (await vi.advanceTimersByTimeAsync(M.FAILED_READ_MS)));
    expect(row("moreTransparent").getByText("Taken by another app")).toBeTruthy();

    const on = screen.getByRole("checkbox", { name: "On" });
    fireEvent.click(on);
    expect(localStorage.getItem("velto.globalShortcutsEnabled")).toBe("false");
    expect(row("moreTransparent").queryByText("Taken by another app")).toBeNull();
    expect((keyButton("answer") as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector(".settings-shortcuts")!.classList.contains("is-off")).toBe(true);

    fireEvent.click(on);
    await act(async () => void (await vi.advanceTimersByTimeAsync(M.FAILED_READ_MS)));
    expect(row("moreTransparent").getByText("Taken by another app")).toBeTruthy();
  });
});

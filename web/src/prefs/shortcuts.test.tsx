import { act, cleanup, render } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { fakeGrabs } from "../../test/grabs";

type Shortcuts = typeof import("./shortcuts");
let S: Shortcuts;
let shell: FakeShell;

// What reached the shell's global-shortcut commands, in order.
const log = () =>
  shell.calls
    .filter((c) => c.cmd.startsWith("plugin:global-shortcut|"))
    .map((c) => {
      const name = c.cmd.split("|")[1];
      return name === "unregister_all" ? name : `${name} ${(c.args.shortcuts as string[]).join(",")}`;
    });

const REGISTER = "plugin:global-shortcut|register";

const grabs = (takenElsewhere: string[] = []) => fakeGrabs(shell, takenElsewhere);

const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 5)));

function Host() {
  S.useGlobalShortcutRegistration();
  return null;
}

beforeEach(async () => {
  vi.resetModules();
  localStorage.clear();
  shell = installFakeShell();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  S = await import("./shortcuts");
}, 30_000); // a fresh module graph per test is slow on a busy machine
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
});

const ALL = () => Object.values(S.DEFAULT_GLOBAL_SHORTCUTS).map((a) => `register ${a}`);

describe("the stored map", () => {
  const OLD_TOGGLE = "CommandOrControl+Shift+O";
  it.each([
    ["an old default becomes the new one", { toggleWindow: OLD_TOGGLE }, { toggleWindow: "CommandOrControl+Shift+1" }],
    [
      "unless another action already holds the new one",
      { toggleWindow: OLD_TOGGLE, copyAnswer: "CommandOrControl+Shift+1" },
      { toggleWindow: OLD_TOGGLE, copyAnswer: "CommandOrControl+Shift+1" },
    ],
    // copyAnswer's new default is Shift+3: a migrated toggleWindow frees nothing, but the copy as it
    // changes decides, so answer's old default still migrates after toggleWindow moved.
    [
      "several old defaults migrate together",
      { toggleWindow: OLD_TOGGLE, answer: "CommandOrControl+Shift+Enter", copyAnswer: "CommandOrControl+Shift+Y" },
      { toggleWindow: "CommandOrControl+Shift+1", answer: "CommandOrControl+Alt+Space", copyAnswer: "CommandOrControl+Shift+3" },
    ],
    ["a user's own choice stays", { answer: "CommandOrControl+Alt+A" }, { answer: "CommandOrControl+Alt+A" }],
  ])("%s", (_name, stored, expected) => {
    localStorage.setItem("velto.globalShortcuts", JSON.stringify(stored));
    expect(S.loadGlobalShortcuts()).toEqual({ ...S.DEFAULT_GLOBAL_SHORTCUTS, ...expected });
    // Not written back.
    expect(JSON.parse(localStorage.getItem("velto.globalShortcuts")!)).toEqual(stored);
  });

  it("a stored text that does not parse, or unknown actions, leave the defaults", () => {
    localStorage.setItem("velto.globalShortcuts", "{not json");
    expect(S.loadGlobalShortcuts()).toEqual(S.DEFAULT_GLOBAL_SHORTCUTS);
    localStorage.setItem("velto.globalShortcuts", JSON.stringify({ bogus: "CommandOrControl+B" }));
    expect(S.loadGlobalShortcuts()).toEqual(S.DEFAULT_GLOBAL_SHORTCUTS);
  });

  it("save stores the map and the flag, then asks for a new registration", () => {
    const heard = vi.fn();
    window.addEventListener("velto:shortcuts-changed", heard);
    S.saveGlobalShortcuts({ ...S.DEFAULT_GLOBAL_SHORTCUTS, answer: "CommandOrControl+Alt+A" }, false);
    window.removeEventListener("velto:shortcuts-changed", heard);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(S.isGlobalShortcutsEnabled()).toBe(false);
    expect(localStorage.getItem("velto.globalShortcutsEnabled")).toBe("false");
    expect(S.loadGlobalShortcuts().answer).toBe("CommandOrControl+Alt+A");
  });
});

describe("the key editor", () => {
  const key = (k: string, code: string, mods: Partial<Record<"ctrlKey" | "metaKey" | "altKey" | "shiftKey", boolean>> = {}) => ({
    key: k,
    code,
    ctrlKey: false,
    metaKey: false,
    altKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each([
    // Shift+2 types another character on many layouts: the physical key decides.
    [key('"', "Digit2", { ctrlKey: true, shiftKey: true }), "CommandOrControl+Shift+2"],
    [key("@", "Digit2", { metaKey: true, shiftKey: true }), "CommandOrControl+Shift+2"],
    [key("ф", "KeyA", { ctrlKey: true }), "CommandOrControl+A"],
    [key("F5", "F5", { altKey: true }), "Alt+F5"],
    [key("ArrowDown", "ArrowDown", { ctrlKey: true, altKey: true }), "CommandOrControl+Alt+Down"],
    [key(" ", "Space", { ctrlKey: true, altKey: true }), "CommandOrControl+Alt+Space"],
    [key("PageUp", "PageUp", { ctrlKey: true, altKey: true, shiftKey: true }), "CommandOrControl+Alt+Shift+PageUp"],
    [key("/", "Slash", { ctrlKey: true }), "CommandOrControl+/"],
    [key("F5", "F5", { shiftKey: true }), "Shift+F5"],
    [key("Control", "ControlLeft", { ctrlKey: true }), null],
    [key("Shift", "ShiftLeft", { ctrlKey: true, shiftKey: true }), null],
    [key("a", "KeyA"), null],
    // Shift alone with a key that types would take that character from every program.
    [key("A", "KeyA", { shiftKey: true }), null],
    [key("Dead", "Quote", { ctrlKey: true }), null],
  ])("%o → %s", (event, combo) => {
    expect(S.comboFromKeyEvent(event)).toBe(combo);
  });

  it.each([
    ["CommandOrControl+Shift+1", "Ctrl+Shift+1"],
    ["CommandOrControl+Alt+PageUp", "Ctrl+Alt+PgUp"],
    ["CommandOrControl+Alt+PageDown", "Ctrl+Alt+PgDn"],
    ["CommandOrControl+Alt+Left", "Ctrl+Alt+←"],
    ["Alt+Up", "Alt+↑"],
    ["CommandOrControl+Alt+Space", "Ctrl+Alt+Space"],
  ])("formatCombo(%s) = %s", (accel, text) => {
    expect(S.formatCombo(accel)).toBe(text);
  });

  it("a row warns of a combination used twice before one another program holds", () => {
    const map = { ...S.DEFAULT_GLOBAL_SHORTCUTS, copyAnswer: S.DEFAULT_GLOBAL_SHORTCUTS.answer };
    const failed = new Set([map.answer, map.screenshot]);
    expect(S.shortcutWarning("answer", map, true, failed)).toBe("Used twice");
    expect(S.shortcutWarning("screenshot", map, true, failed)).toBe("Taken by another app");
    expect(S.shortcutWarning("screenshot", map, false, failed)).toBeNull();
    expect(S.shortcutWarning("toggleWindow", map, true, failed)).toBeNull();
  });
});

describe("registration", () => {
  it("clears every grab, then registers each combination alone with its own channel", async () => {
    grabs();
    render(<Host />);
    await settle();
    expect(log()).toEqual(["unregister_all", ...ALL()]);
    const channels = shell.callsOf(REGISTER).map((a) => a.handler);
    expect(new Set(channels).size).toBe(9);
    expect(S.failedGlobalShortcuts().size).toBe(0);
  });

  it("a duplicate and a combination another program holds fail alone; a press fires its action once", async () => {
    const map = { ...S.DEFAULT_GLOBAL_SHORTCUTS, copyAnswer: S.DEFAULT_GLOBAL_SHORTCUTS.toggleWindow };
    localStorage.setItem("velto.globalShortcuts", JSON.stringify(map));
    const held = grabs([map.screenshot]);
    render(<Host />);
    await settle();
    expect([...S.failedGlobalShortcuts()].sort()).toEqual([map.screenshot, map.toggleWindow].sort());
    expect(held.size).toBe(7);

    const heard: string[] = [];
    const onPress = (e: Event) => heard.push((e as CustomEvent<string>).detail);
    window.addEventListener("velto:shortcut", onPress);
    const channelOf = (i: number) => shell.callsOf(REGISTER)[i]!.handler as Parameters<FakeShell["push"]>[0];
    shell.push(channelOf(0), { shortcut: map.toggleWindow, id: 1, state: "Pressed" }, { shortcut: map.toggleWindow, id: 1, state: "Released" });
    window.removeEventListener("velto:shortcut", onPress);
    expect(heard).toEqual(["toggleWindow"]);
  });

  it("switched off, nothing registers and the failed set empties", async () => {
    grabs([S.DEFAULT_GLOBAL_SHORTCUTS.answer]);
    render(<Host />);
    await settle();
    expect(S.failedGlobalShortcuts().size).toBe(1);
    const before = log().length;
    act(() => S.saveGlobalShortcuts(S.loadGlobalShortcuts(), false));
    await settle();
    expect(log().slice(before).filter((l) => l.startsWith("register"))).toEqual([]);
    expect(log().at(-1)).toBe("unregister_all");
    expect(S.failedGlobalShortcuts().size).toBe(0);
  });

  it("saves during a run never interleave with it, and only the last run publishes", async () => {
    grabs();
    shell.hold(REGISTER);
    render(<Host />);
    await settle();
    expect(log()).toEqual(["unregister_all", `register ${S.DEFAULT_GLOBAL_SHORTCUTS.toggleWindow}`]); // held
    const publishes = vi.fn();
    function Watch() {
      publishes(S.useFailedGlobalShortcuts());
      return null;
    }
    render(<Watch />);
    publishes.mockClear();

    const taken = "CommandOrControl+Alt+Z";
    act(() => S.saveGlobalShortcuts({ ...S.DEFAULT_GLOBAL_SHORTCUTS, answer: "CommandOrControl+Alt+Y" }, true));
    act(() => S.saveGlobalShortcuts({ ...S.DEFAULT_GLOBAL_SHORTCUTS, answer: taken }, true));
    shell.release(REGISTER);
    shell.answer(REGISTER, (args: Record<string, unknown>) => {
      if ((args.shortcuts as string[])[0] === taken) throw "Shortcut is in use by another application";
      return null;
    });
    shell.heldOf(REGISTER)[0]!.resolve(null);
    await settle();

    const first = S.DEFAULT_GLOBAL_SHORTCUTS.toggleWindow;
    const last = { ...S.DEFAULT_GLOBAL_SHORTCUTS, answer: taken };
    // The cancelled run stops at its next action and its one grab is undone before the last run starts.
    expect(log()).toEqual([
      "unregister_all",
      `register ${first}`,
      `unregister ${first}`,
      "unregister_all",
      ...Object.values(last).map((a) => `register ${a}`),
    ]);
    expect([...S.failedGlobalShortcuts()]).toEqual([taken]);
    expect(publishes).toHaveBeenCalledTimes(1);
  });

  it("leaving undoes the grabs of the run, also one that finishes after the leave", async () => {
    grabs();
    shell.hold(REGISTER);
    const view = render(<Host />);
    await settle();
    view.unmount();
    shell.heldOf(REGISTER)[0]!.resolve(null);
    await settle();
    expect(shell.callsOf(REGISTER)).toHaveLength(1);
    expect(shell.callsOf("plugin:global-shortcut|unregister")).toEqual([{ shortcuts: [S.DEFAULT_GLOBAL_SHORTCUTS.toggleWindow] }]);
  });

  it("a pause releases every grab until it ends, then registers what was saved meanwhile", async () => {
    const held = grabs();
    render(<Host />);
    await settle();
    const resume = S.pauseGlobalShortcuts();
    await settle();
    expect(held.size).toBe(0);
    const before = log().length;
    act(() => S.saveGlobalShortcuts({ ...S.DEFAULT_GLOBAL_SHORTCUTS, answer: "CommandOrControl+Alt+A" }, true));
    await settle();
    expect(log().slice(before).filter((l) => l.startsWith("register"))).toEqual([]);

    resume();
    resume(); // a second call changes nothing
    await settle();
    expect(held.has("CommandOrControl+Alt+A")).toBe(true);
    expect(held.size).toBe(9);
    expect(log().slice(before).filter((l) => l === "unregister_all")).toHaveLength(1);
  });
});

describe("useGlobalShortcut", () => {
  it("hears known actions while mounted, and nothing after", () => {
    const handler = vi.fn();
    function Listener() {
      S.useGlobalShortcut(handler);
      return null;
    }
    const view = render(<Listener />);
    window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: "answer" }));
    window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: "notAnAction" }));
    view.unmount();
    window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: "answer" }));
    expect(handler.mock.calls).toEqual([["answer"]]);
  });
});

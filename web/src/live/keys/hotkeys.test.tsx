import { act, cleanup, fireEvent, render, renderHook } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { confirmAction, ConfirmHost } from "../../kit/dialogs";
import { DEFAULT_HOTKEYS, formatHotkey, isMacPlatform, matchesBinding, parseBinding, readHotkeys, useInWindowHotkeys } from "./hotkeys";

afterEach(cleanup);

type Press = Partial<Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "shiftKey" | "altKey">> & { key: string };
const press = (p: Press) => ({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...p });

describe("key bindings", () => {
  it.each([
    // binding, press, mac, matches
    ["Mod+Enter", { key: "Enter", metaKey: true }, true, true],
    ["Mod+Enter", { key: "Enter", ctrlKey: true }, true, false],
    ["Mod+Enter", { key: "Enter", metaKey: true, ctrlKey: true }, true, true],
    ["Mod+Enter", { key: "Enter", ctrlKey: true }, false, true],
    ["Mod+Enter", { key: "Enter", metaKey: true }, false, false],
    ["Mod+Shift+S", { key: "S", ctrlKey: true, shiftKey: true }, false, true],
    ["Mod+Shift+S", { key: "s", ctrlKey: true }, false, false],
    [" ctrl + shift + a ", { key: "A", ctrlKey: true, shiftKey: true }, false, true],
    ["Option+ArrowLeft", { key: "ArrowLeft", altKey: true }, true, true],
    ["Alt+ArrowLeft", { key: "ArrowLeft", altKey: true, ctrlKey: true }, false, false],
    ["Shift+", { key: "Shift", shiftKey: true }, false, false],
    ["Hyper+K", { key: "k" }, false, false],
  ])("%j with %j (mac %s) → %s", (binding, p, mac, matches) => {
    expect(matchesBinding(parseBinding(binding), press(p), mac)).toBe(matches);
  });

  it.each([
    ["Mod+Enter", "⌘ ↩", "Ctrl+Enter"],
    ["Mod+Shift+S", "⌘ ⇧ S", "Ctrl+Shift+S"],
    ["Alt+ArrowLeft", "⌥ ←", "Alt+←"],
    ["Mod+Escape", "⌘ Esc", "Ctrl+Esc"],
    ["Shift+PageDown", "⇧ PgDn", "Shift+PgDn"],
    ["Alt+F5", "⌥ F5", "Alt+F5"],
    ["Shift+", "Shift+", "Shift+"],
  ])("%s shows as %j on a Mac and %j elsewhere", (binding, mac, other) => {
    expect([formatHotkey(binding, true), formatHotkey(binding, false)]).toEqual([mac, other]);
  });

  it("a stored map replaces only its own actions; an unreadable one gives the defaults", () => {
    const map = readHotkeys({ answer: "Ctrl+Shift+A", clear: 5 });
    expect(map).toEqual({ ...DEFAULT_HOTKEYS, answer: "Ctrl+Shift+A" });
    expect(formatHotkey(map.answer!, true)).toBe("⌘ ⇧ A");
    localStorage.setItem("velto.hotkeys", "{broken");
    expect(readHotkeys()).toEqual(DEFAULT_HOTKEYS);
    localStorage.clear();
  });

  it.each([
    [{ platform: "MacIntel", userAgent: "" }, true],
    [{ platform: "", userAgent: "Mozilla/5.0 (iPad; CPU OS 17_0)" }, true],
    [{ platform: "Linux x86_64", userAgent: "Mozilla/5.0 (Macintosh)" }, false],
    [{ platform: "Linux x86_64", userAgent: "" }, false],
  ])("platform %j → Mac %s", (nav, mac) => {
    expect(isMacPlatform(nav)).toBe(mac);
  });
});

describe("useInWindowHotkeys", () => {
  function setup(mac: boolean, enabled = true) {
    const handlers = { answer: vi.fn(), focusChat: vi.fn(), prevAnswer: vi.fn() };
    const view = render(
      <>
        <textarea id="velto-chat-input" />
        <input type="checkbox" id="box" />
        <ConfirmHost />
      </>,
    );
    const hook = renderHook(({ on }) => useInWindowHotkeys(DEFAULT_HOTKEYS, handlers, on, mac), { initialProps: { on: enabled } });
    const key = (target: Element, p: Press) => {
      const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...p });
      target.dispatchEvent(e);
      return e;
    };
    return { handlers, view, hook, key, chat: document.getElementById("velto-chat-input")! };
  }

  it.each([
    [false, true],
    [true, false],
  ])("Alt+Left in the chat field runs nothing (mac %s; default prevented %s)", (mac, prevented) => {
    const { handlers, key, chat } = setup(mac);
    chat.focus();
    const e = key(chat, { key: "ArrowLeft", altKey: true });
    expect(handlers.prevAnswer).not.toHaveBeenCalled();
    expect(e.defaultPrevented).toBe(prevented);
  });

  it("a key with the command modifier still works in the chat field; without a field Alt+Left steps back", () => {
    const { handlers, key, chat } = setup(false);
    chat.focus();
    const e = key(chat, { key: "k", ctrlKey: true });
    expect(handlers.focusChat).toHaveBeenCalledOnce();
    expect(e.defaultPrevented).toBe(true);
    const box = document.getElementById("box")!;
    box.focus();
    key(box, { key: "ArrowLeft", altKey: true });
    expect(handlers.prevAnswer).toHaveBeenCalledOnce();
  });

  it("does nothing while a confirmation holds the focus, for a press a field already handled, or while disabled", async () => {
    const { handlers, key, hook } = setup(false);
    let answered: Promise<boolean>;
    await act(async () => {
      answered = confirmAction({ title: "End this session?", confirmLabel: "End session" });
    });
    expect(document.querySelector("[role=alertdialog]")).toBeTruthy();
    key(document.body, { key: "Enter", ctrlKey: true });
    expect(handlers.answer).not.toHaveBeenCalled();
    await act(async () => {
      fireEvent.click(document.querySelector("[role=alertdialog] button")!);
      await answered!;
      await new Promise((r) => setTimeout(r, 250));
    });
    const handled = new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true });
    handled.preventDefault();
    document.body.dispatchEvent(handled);
    expect(handlers.answer).not.toHaveBeenCalled();
    key(document.body, { key: "Enter", ctrlKey: true });
    expect(handlers.answer).toHaveBeenCalledOnce();
    hook.rerender({ on: false });
    key(document.body, { key: "Enter", ctrlKey: true });
    expect(handlers.answer).toHaveBeenCalledOnce();
  });
});

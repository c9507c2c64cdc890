import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clipboard, currentWindow, emitTo, globalShortcut, invoke, listen, openUrl, windowLabel } from "../src/native/native";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "./fake-shell";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell({ label: "region" });
});
afterEach(() => {
  uninstallFakeShell();
  vi.useRealTimers();
});

describe("fake shell", () => {
  it("plays one-shot answers before the standing one, then keeps the standing one", async () => {
    shell.answer("load_token", "standing");
    shell.answerOnce("load_token", "first").rejectOnce("load_token", "second fails");
    await expect(invoke("load_token")).resolves.toBe("first");
    await expect(invoke("load_token")).rejects.toBe("second fails");
    await expect(invoke("load_token")).resolves.toBe("standing");
    await expect(invoke("load_token")).resolves.toBe("standing");
    shell.answer("app_icon", (args: Record<string, unknown>) => `icon ${String(args.pid)}`);
    await expect(invoke("app_icon", { pid: 3 })).resolves.toBe("icon 3");
  });

  it("delays an answer", async () => {
    vi.useFakeTimers();
    shell.answer("check_update", null, { delayMs: 500 });
    let settled = false;
    const p = invoke("check_update", { apiUrl: "x" }).then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(499);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await p;
    expect(settled).toBe(true);
  });

  it("delivers events to listeners until they unlisten, and records emits", async () => {
    const seen: unknown[] = [];
    const unlisten = await listen<string>("velto:tray", (e) => seen.push(e.payload));
    shell.fire("velto:tray", "settings");
    unlisten();
    shell.fire("velto:tray", "history");
    expect(seen).toEqual(["settings"]);
    await emitTo("main", "region-captured", { sessionId: "s" });
    expect(shell.emitted).toEqual([{ target: "main", event: "region-captured", payload: { sessionId: "s" } }]);
    expect(windowLabel()).toBe("region");
  });

  it("answers the plugin commands with the documented shapes", async () => {
    await globalShortcut.register(["Ctrl+Shift+Space"], () => {});
    expect(shell.wireArgs("plugin:global-shortcut|register")).toEqual([
      { shortcuts: ["Ctrl+Shift+Space"], handler: expect.stringMatching(/^__CHANNEL__:\d+$/) },
    ]);
    await openUrl("https://example.com");
    await clipboard.writeText("hi");
    await currentWindow.setPosition(1, 2, "logical");
    expect(shell.calls.slice(1).map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:opener|open_url", { url: "https://example.com", with: null }],
      ["plugin:clipboard-manager|write_text", { text: "hi", label: null }],
      ["plugin:window|set_position", { x: 1, y: 2, unit: "logical" }],
    ]);
    await expect(currentWindow.innerSize()).resolves.toEqual({ width: 620, height: 640 });
  });
});

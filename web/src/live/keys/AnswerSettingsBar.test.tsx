import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { socketFactory } from "../../../test/live/fakeSocket";
import { writeLiveDefault } from "../../session/options";
import { useLiveSession } from "../../session/useLiveSession";
import { AnswerSettingsBar, initialSettingsOpen, sessionSettings, WAIT_OFF_TIP } from "./AnswerSettingsBar";
import { DEFAULT_HOTKEYS } from "./hotkeys";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

// The bar wired to the real live actions, over a socket the test reads.
function Harness({ factory, compact = false }: { factory: ReturnType<typeof socketFactory>; compact?: boolean }) {
  const { live, actions } = useLiveSession("http://127.0.0.1:8000", "s1", {}, async () => "tk", true, {
    createSocket: factory.create,
    storeDefault: writeLiveDefault,
  });
  return (
    <AnswerSettingsBar
      {...sessionSettings(live, actions)}
      paused={false}
      ended={false}
      hotkeys={DEFAULT_HOTKEYS}
      mac={false}
      compact={compact}
      wide
      chatOpen={false}
      onAnswer={actions.answer}
      onToggleChat={() => {}}
      onClear={actions.clear}
      onTogglePause={actions.togglePause}
      onEnd={() => {}}
    />
  );
}

async function mount(compact = false) {
  vi.useFakeTimers();
  localStorage.setItem("velto.liveSettingsOpen", "open");
  const factory = socketFactory();
  render(<Harness factory={factory} compact={compact} />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  act(() => factory.last().fireOpen());
  const updates = () => factory.last().texts.filter((m) => m.type === "settings.update").map((m) => m.data);
  return { updates };
}

const choose = (name: string, value: string) => fireEvent.change(screen.getByRole("combobox", { name }), { target: { value } });

describe("AnswerSettingsBar", () => {
  it.each([
    ["Length 30s", () => fireEvent.click(screen.getByRole("radio", { name: "30s" })), { length: "short" }, null],
    ["Length Detailed", () => fireEvent.click(screen.getByRole("radio", { name: "Detailed" })), { length: "detailed" }, null],
    ["Auto-answer", () => fireEvent.click(screen.getByRole("switch", { name: "Auto-answer" })), { auto_answer: false }, null],
    ["Wait", () => choose("Wait", "patient"), { response_timing: "patient" }, ["velto.responseTiming", "patient"]],
    ["Style", () => choose("Style", "story"), { style: "story" }, null],
    ["Thinking", () => choose("Thinking", "high"), { thinking: "high" }, ["velto.thinking", "high"]],
  ] as const)("%s sends exactly one settings update", async (_name, change, payload, stored) => {
    const { updates } = await mount();
    act(() => void change());
    expect(updates()).toEqual([payload]);
    if (stored) expect(localStorage.getItem(stored[0])).toBe(stored[1]);
  });

  it("the compact Auto switch sends the auto-answer setting", async () => {
    const { updates } = await mount(true);
    expect(screen.queryByRole("region", { name: "Answer settings" })).toBeNull();
    act(() => void fireEvent.click(screen.getByRole("switch", { name: "Auto" })));
    expect(updates()).toEqual([{ auto_answer: false }]);
  });

  it("with auto-answer off Wait is disabled and says why; the help names the answer key", async () => {
    const { updates } = await mount();
    act(() => void fireEvent.click(screen.getByRole("switch", { name: "Auto-answer" })));
    const wait = screen.getByRole("combobox", { name: "Wait" }) as HTMLSelectElement;
    expect(wait.closest(".velto-tip-anchor")!.textContent).toContain(WAIT_OFF_TIP);
    // Unavailable, yet still reachable by keyboard and pointer so that its reason can be read.
    expect(wait.getAttribute("aria-disabled")).toBe("true");
    expect(wait.disabled).toBe(false);
    expect(document.getElementById(wait.getAttribute("aria-describedby")!)!.textContent).toBe(WAIT_OFF_TIP);
    wait.focus();
    expect(document.activeElement).toBe(wait);
    expect(fireEvent.keyDown(wait, { key: "ArrowDown" })).toBe(false);
    act(() => void choose("Wait", "patient"));
    expect(updates()).toEqual([{ auto_answer: false }]);
    expect(wait.value).toBe("balanced");
    fireEvent.click(screen.getByRole("button", { name: "What do these do?" }));
    const help = document.querySelector(".settings-help")!.textContent!;
    expect(help).toContain("Nothing is generated until you press Answer (Ctrl+Enter).");
    expect(help).toContain("Off (current) — Nothing is generated");
    expect(help).toContain("30s — about 20–30 seconds of speaking");
  });

  it("hiding the settings is stored", async () => {
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Answer settings" }));
    expect(screen.queryByRole("region", { name: "Answer settings" })).toBeNull();
    expect(localStorage.getItem("velto.liveSettingsOpen")).toBe("closed");
  });

  it.each([
    [600, null, false],
    [800, null, true],
    [800, "closed", false],
    [600, "open", true],
  ])("at %i px with %s stored the settings start open: %s", (width, stored, open) => {
    expect(initialSettingsOpen(width, stored)).toBe(open);
  });
});

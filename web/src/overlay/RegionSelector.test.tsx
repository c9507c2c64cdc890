import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { REGION_CAPTURE_FAILED_EVENT, REGION_CAPTURED_EVENT } from "../native/bridge";
import { RegionSelector } from "./RegionSelector";

const REQUEST = { sessionId: "s-42", requestId: "0b7e4f0e-0d1c-4a57-9f1e-5a3c2b1d0e9f" };
const PNG = "iVBORw0KGgo=";
const NO_REQUEST = "Error: No live session requested this capture. Reopen the selector from the current session.";

let shell: FakeShell;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  shell = installFakeShell({ label: "region" });
  shell.answer("current_region_request", REQUEST);
  const picture = (a: Record<string, unknown>) => ({ pngBase64: PNG, width: Number(a.width), height: Number(a.height) });
  shell.answer("capture_region", picture);
  shell.answer("capture_screen", { pngBase64: PNG, width: 1920, height: 1080 });
  shell.answer("capture_scrolling", (a: Record<string, unknown>) => ({ ...picture(a), screens: 1, stop: "end", detail: "" }));
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.useRealTimers();
});

const wait = (ms = 0) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const surface = () => document.querySelector<HTMLElement>(".selector")!;
// The page asks for the screen below once, as it opens; the tests look at what follows.
const cmds = () => shell.calls.map((c) => c.cmd).filter((c) => c !== "region_selector_backdrop");
const captures = () => shell.calls.filter((c) => /^capture_/.test(c.cmd));
const emitted = (event: string) => shell.emitted.filter((e) => e.event === event);
const alertText = () => screen.queryByRole("alert")?.querySelector("span")?.textContent ?? null;
const button = (name: string) => screen.getByRole("button", { name });

type P = { x: number; y: number };
function drag(from: P, to: P, up: P = to) {
  const el = surface();
  fireEvent.pointerDown(el, { clientX: from.x, clientY: from.y, button: 0, pointerId: 1 });
  fireEvent.pointerMove(el, { clientX: to.x, clientY: to.y, pointerId: 1 });
  fireEvent.pointerUp(el, { clientX: up.x, clientY: up.y, pointerId: 1 });
}

async function previewOf(from: P = { x: 100, y: 100 }, to: P = { x: 300, y: 250 }) {
  drag(from, to);
  await wait(300);
  expect(screen.getByRole("img", { name: "Selected area" })).toBeTruthy();
}

describe("drawing", () => {
  it.each([
    ["7 × 200 is discarded", { x: 100, y: 100 }, { x: 107, y: 300 }, undefined, null],
    ["a click is discarded", { x: 100, y: 100 }, { x: 100, y: 100 }, undefined, null],
    ["8 × 8 is captured", { x: 100, y: 100 }, { x: 108, y: 108 }, undefined, { x: 100, y: 100, width: 8, height: 8 }],
    ["a reverse drag", { x: 300, y: 250 }, { x: 100, y: 100 }, undefined, { x: 100, y: 100, width: 200, height: 150 }],
    ["the rectangle as last drawn, not the release point", { x: 10, y: 10 }, { x: 50, y: 40 }, { x: 900, y: 900 }, { x: 10, y: 10, width: 40, height: 30 }],
    ["a drag past the window's corner", { x: 50, y: 40 }, { x: -20, y: -10 }, undefined, { x: -20, y: -10, width: 70, height: 50 }],
  ])("%s", async (_name, from, to, up, region) => {
    render(<RegionSelector />);
    drag(from, to, up);
    await wait(300);
    if (region === null) {
      expect(cmds()).toEqual([]);
      expect(document.querySelector(".selector-rect")).toBeNull();
      expect(screen.getByText(/^Drag to select an area/)).toBeTruthy();
    } else {
      expect(captures().map((c) => [c.cmd, c.args])).toEqual([["capture_region", region]]);
    }
  });

  it("a press on the toolbar starts no drag, and mouse presses keep the focus where it is until keyboard mode", async () => {
    render(<RegionSelector />);
    fireEvent.pointerDown(screen.getByRole("toolbar"), { clientX: 5, clientY: 5, button: 0, pointerId: 1 });
    fireEvent.pointerMove(surface(), { clientX: 200, clientY: 200, pointerId: 1 });
    fireEvent.pointerUp(surface(), { clientX: 200, clientY: 200, pointerId: 1 });
    await wait(300);
    expect(captures()).toEqual([]);
    expect(fireEvent.mouseDown(surface())).toBe(false);
    fireEvent.click(button("Keyboard controls (takes focus)"));
    await wait();
    expect(fireEvent.mouseDown(surface())).toBe(true);
  });
});

describe("running a capture", () => {
  it.each([
    ["succeeds", null],
    ["fails", "Screenshot failed: the display went away"],
  ])("hides the window for at least 150 ms before capturing and shows it again when the capture %s", async (_n, failure) => {
    if (failure) shell.reject("capture_region", failure);
    render(<RegionSelector />);
    drag({ x: 10, y: 10 }, { x: 60, y: 60 });
    await wait(149);
    expect(captures()).toEqual([]);
    await wait(200);
    expect(cmds()).toEqual(["current_region_request", "plugin:window|hide", "capture_region", "reveal_region_selector"]);
    const at = (cmd: string) => shell.calls.find((c) => c.cmd === cmd)!.at;
    expect(at("capture_region") - at("plugin:window|hide")).toBeGreaterThanOrEqual(150);
    expect(shell.lastArgs("reveal_region_selector")).toEqual({ keyboard: false });
    if (failure) {
      expect(alertText()).toBe(failure);
      expect(document.querySelector(".selector-rect")).not.toBeNull();
    } else {
      expect(screen.getByText("50×50")).toBeTruthy();
    }
    expect(button("Cancel").hasAttribute("disabled")).toBe(false);
  });

  it("without a pending request nothing is captured and the error says so", async () => {
    shell.answer("current_region_request", null);
    render(<RegionSelector />);
    fireEvent.click(button("Capture full screen"));
    await wait(300);
    expect(cmds()).toEqual(["current_region_request", "reveal_region_selector"]);
    expect(alertText()).toBe(NO_REQUEST);
  });

  it("a second capture while one runs is ignored", async () => {
    shell.hold("capture_region");
    render(<RegionSelector />);
    drag({ x: 10, y: 10 }, { x: 60, y: 60 });
    await wait(200);
    drag({ x: 100, y: 100 }, { x: 200, y: 200 });
    fireEvent.click(button("Capture full screen"));
    await wait(200);
    shell.heldOf("capture_region")[0].resolve({ pngBase64: PNG, width: 50, height: 50 });
    await wait(200);
    expect(captures().map((c) => c.cmd)).toEqual(["capture_region"]);
    expect(cmds().filter((c) => c === "current_region_request")).toHaveLength(1);
  });

  it.each([
    ["while the request is read", "current_region_request", ["current_region_request"]],
    ["while the window is hidden", "plugin:window|hide", ["current_region_request", "plugin:window|hide"]],
  ])("Cancel %s stops the capture and nothing starts afterwards", async (_n, heldCmd, expected) => {
    shell.hold(heldCmd);
    render(<RegionSelector />);
    drag({ x: 10, y: 10 }, { x: 60, y: 60 });
    await wait();
    fireEvent.click(button("Cancel"));
    await wait();
    shell.heldOf(heldCmd)[0].resolve(heldCmd === "current_region_request" ? REQUEST : null);
    await wait(300);
    drag({ x: 100, y: 100 }, { x: 200, y: 200 });
    await wait(300);
    expect(cmds().filter((c) => c !== "plugin:window|close")).toEqual(expected);
    expect(emitted(REGION_CAPTURED_EVENT)).toEqual([]);
  });

  it("a window that cannot be shown again tells the live screen why and closes", async () => {
    shell.reject("reveal_region_selector", "Screenshot selector was closed");
    render(<RegionSelector />);
    drag({ x: 10, y: 10 }, { x: 60, y: 60 });
    await wait(300);
    expect(emitted(REGION_CAPTURE_FAILED_EVENT)).toEqual([
      {
        target: "main",
        event: REGION_CAPTURE_FAILED_EVENT,
        payload: { ...REQUEST, message: "Screenshot preview kept hidden: Screenshot selector was closed" },
      },
    ]);
    expect(cmds().at(-1)).toBe("plugin:window|close");
    expect(emitted(REGION_CAPTURED_EVENT)).toEqual([]);
  });
});

describe("the preview", () => {
  it("Analyze checks the request, hands the picture to the main window once, then closes", async () => {
    render(<RegionSelector />);
    await previewOf();
    fireEvent.click(button("Analyze"));
    fireEvent.click(button("Analyze"));
    await wait();
    expect(emitted(REGION_CAPTURED_EVENT)).toEqual([
      { target: "main", event: REGION_CAPTURED_EVENT, payload: { ...REQUEST, pngBase64: PNG } },
    ]);
    const tail = cmds().slice(-2);
    expect(tail).toEqual(["check_region_request", "plugin:window|close"]);
    expect(shell.lastArgs("check_region_request")).toEqual({ request: REQUEST });
  });

  it("a refused check sends nothing and keeps the preview", async () => {
    const refusal = "This preview belongs to an earlier request. Retake it for the current session.";
    shell.reject("check_region_request", refusal);
    render(<RegionSelector />);
    await previewOf();
    fireEvent.click(button("Analyze"));
    await wait();
    expect(alertText()).toBe(refusal);
    expect(emitted(REGION_CAPTURED_EVENT)).toEqual([]);
    expect(cmds()).not.toContain("plugin:window|close");
    expect(screen.getByRole("img", { name: "Selected area" })).toBeTruthy();
    expect(button("Analyze").hasAttribute("disabled")).toBe(false);
  });

  it("Retake forgets the picture and its request; Cancel sends nothing", async () => {
    render(<RegionSelector />);
    await previewOf();
    fireEvent.click(button("Retake"));
    await wait();
    expect(screen.queryByRole("img")).toBeNull();
    expect(screen.getByText(/^Drag to select an area/)).toBeTruthy();
    fireEvent.click(button("Cancel"));
    await wait();
    expect(cmds().at(-1)).toBe("plugin:window|close");
    expect(shell.emitted).toEqual([]);
  });

  it("a close that fails says so and Cancel can be pressed again", async () => {
    shell.rejectOnce("plugin:window|close", "the window system refused");
    render(<RegionSelector />);
    fireEvent.click(button("Cancel"));
    await wait();
    expect(alertText()).toBe("Could not close the selector. Try Cancel again: the window system refused");
    fireEvent.click(button("Cancel"));
    await wait();
    expect(shell.callsOf("plugin:window|close")).toHaveLength(2);
  });

  it("a full-screen picture offers no scrolling; a region does, and scrolls the same region without changing the setting", async () => {
    render(<RegionSelector />);
    fireEvent.click(button("Capture full screen"));
    await wait(300);
    expect(screen.getByText("1920×1080")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Scroll to the end" })).toBeNull();
    fireEvent.click(button("Retake"));
    await previewOf({ x: 20, y: 30 }, { x: 220, y: 130 });
    fireEvent.click(button("Scroll to the end"));
    await wait(300);
    expect(captures().at(-1)).toEqual(
      expect.objectContaining({ cmd: "capture_scrolling", args: { x: 20, y: 30, width: 200, height: 100 } }),
    );
    expect(localStorage.getItem("velto.scrollCapture")).toBeNull();
    // One screen joined: the note explains and scrolling stays on offer.
    expect(screen.getByRole("status").textContent).toMatch(/^Only the visible area was captured/);
    expect(button("Scroll to the end")).toBeTruthy();
  });

  it("shows what the scroll tried when it joined nothing", async () => {
    shell.answer("capture_scrolling", { pngBase64: PNG, width: 200, height: 100, screens: 1, stop: "blocked", detail: "no window to scroll under the area" });
    localStorage.setItem("velto.scrollCapture", "1");
    render(<RegionSelector />);
    drag({ x: 20, y: 30 }, { x: 220, y: 130 });
    await wait(300);
    const status = screen.getByRole("status");
    expect(status.textContent).toContain("Automatic scrolling could not safely continue.");
    expect(status.textContent).toContain("What Velto tried: no window to scroll under the area");
  });
});

describe("the screen below", () => {
  it.each([
    ["a picture of the screen where the window cannot be see-through", { pngBase64: PNG, width: 1920, height: 1080 }],
    ["nothing where it can", null],
  ])("%s", async (_n, picture) => {
    shell.answer("region_selector_backdrop", picture);
    render(<RegionSelector />);
    await wait();
    const drawn = document.querySelector<HTMLImageElement>("img.selector-backdrop");
    if (!picture) {
      expect(drawn).toBeNull();
      return;
    }
    expect(drawn?.getAttribute("src")).toBe(`data:image/png;base64,${PNG}`);
    // Under the dim and everything the page draws, on both screens.
    expect(drawn?.nextElementSibling?.classList.contains("selector-drawing")).toBe(true);
    await previewOf();
    expect(document.querySelector("img.selector-backdrop")?.nextElementSibling?.classList.contains("selector-preview")).toBe(true);
  });
});

describe("scroll mode and the keyboard", () => {
  it.each([
    ["1", "capture_scrolling", /^Drag over the problem: Velto scrolls it to the end/],
    ["true", "capture_region", /^Drag to select an area/],
    [null, "capture_region", /^Drag to select an area/],
  ])("a stored %s chooses %s", async (stored, cmd, hint) => {
    if (stored !== null) localStorage.setItem("velto.scrollCapture", stored);
    render(<RegionSelector />);
    expect(screen.getByText(hint)).toBeTruthy();
    drag({ x: 10, y: 10 }, { x: 60, y: 60 });
    await wait(300);
    expect(captures().map((c) => c.cmd)).toEqual([cmd]);
  });

  it("the switch writes 1 and 0; after a failed scroll the area can be taken without scrolling", async () => {
    shell.reject("capture_scrolling", "Screenshot failed: XTest is missing");
    render(<RegionSelector />);
    const toggle = screen.getByRole("switch");
    fireEvent.click(toggle);
    expect(localStorage.getItem("velto.scrollCapture")).toBe("1");
    expect(toggle.textContent).toBe("Scroll to the end: On");
    drag({ x: 10, y: 10 }, { x: 60, y: 60 });
    await wait(300);
    expect(alertText()).toBe("Screenshot failed: XTest is missing");
    fireEvent.click(button("Capture this area without scrolling"));
    expect(localStorage.getItem("velto.scrollCapture")).toBe("0");
    await wait(300);
    expect(captures().map((c) => [c.cmd, c.args])).toEqual([
      ["capture_scrolling", { x: 10, y: 10, width: 50, height: 50 }],
      ["capture_region", { x: 10, y: 10, width: 50, height: 50 }],
    ]);
    fireEvent.click(button("Retake"));
    expect(screen.getByRole("switch").getAttribute("aria-checked")).toBe("false");
  });

  it("Escape closes only in keyboard mode, and a capture ends keyboard mode", async () => {
    render(<RegionSelector />);
    fireEvent.keyDown(window, { key: "Escape" });
    await wait();
    expect(cmds()).not.toContain("plugin:window|close");
    fireEvent.click(button("Keyboard controls (takes focus)"));
    await wait();
    expect(shell.lastArgs("reveal_region_selector")).toEqual({ keyboard: true });
    expect(screen.queryByRole("button", { name: "Keyboard controls (takes focus)" })).toBeNull();
    expect(screen.getByText(/Esc to cancel$/)).toBeTruthy();
    await previewOf();
    expect(button("Keyboard controls (takes focus)")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    await wait();
    expect(cmds()).not.toContain("plugin:window|close");
    fireEvent.click(button("Keyboard controls (takes focus)"));
    await wait();
    fireEvent.keyDown(window, { key: "Escape" });
    await wait();
    expect(cmds().at(-1)).toBe("plugin:window|close");
  });

  it("a refused keyboard focus shows its text", async () => {
    shell.reject("reveal_region_selector", "Screenshot selector was closed");
    render(<RegionSelector />);
    fireEvent.click(button("Keyboard controls (takes focus)"));
    await wait();
    expect(alertText()).toBe("Screenshot selector was closed");
    expect(button("Keyboard controls (takes focus)")).toBeTruthy();
  });
});

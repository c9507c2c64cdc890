import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import {
  adjustGlassOpacity,
  applyDesign,
  applyGlass,
  applyStoredTheme,
  applyTheme,
  GLASS_CHANGED_EVENT,
  readDesign,
  initDesign,
  readGlass,
  useDesignPrefs,
  useMotion,
} from "./appearance";
import { GlassControls, TransparencyButton } from "./glass";
import { localStore } from "./settings";

let shell: FakeShell;
const root = document.documentElement;

// The system's media answers, per test.
let system = { reducedMotion: false, dark: false };
const mediaListeners = new Set<() => void>();
// The desktop switches its colour scheme or motion request: every query's listeners hear it.
const systemChanges = (change: Partial<typeof system>) => {
  Object.assign(system, change);
  for (const fn of [...mediaListeners]) fn();
};
function stubMedia() {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) =>
      ({
        matches:
          (query.includes("prefers-reduced-motion") && system.reducedMotion) ||
          (query.includes("prefers-color-scheme: dark") && system.dark),
        media: query,
        addEventListener: (_type: string, fn: () => void) => mediaListeners.add(fn),
        removeEventListener: (_type: string, fn: () => void) => mediaListeners.delete(fn),
      }) as unknown as MediaQueryList,
  );
}

beforeEach(() => {
  shell = installFakeShell();
  localStorage.clear();
  system = { reducedMotion: false, dark: false };
  mediaListeners.clear();
  stubMedia();
  root.className = "";
  root.removeAttribute("style");
  delete root.dataset.motion;
  delete root.dataset.density;
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
});

describe("glass", () => {
  it.each([
    [{ opacity: 1, blur: false }, [], []],
    [{ opacity: 1, blur: true }, ["glass"], ["acrylic"]],
    [{ opacity: 0.8, blur: false }, ["glass"], []],
    [{ opacity: 0.7, blur: false }, ["glass"], []],
    [{ opacity: 0.5, blur: true }, ["glass", "glass-low"], ["acrylic"]],
  ])("applyGlass %j", async (glass, classes, effects) => {
    applyGlass(glass);
    expect([...root.classList].sort()).toEqual(classes);
    expect(root.style.getPropertyValue("--glass")).toBe(String(glass.opacity));
    expect(shell.lastArgs("plugin:window|set_effects")).toEqual({ effects });
  });

  it("ignores a failing effect change", async () => {
    shell.reject("plugin:window|set_effects", "no compositor");
    expect(() => applyGlass({ opacity: 0.5, blur: true })).not.toThrow();
    await Promise.resolve();
  });

  it.each([
    [0.35, -0.1, 0.3],
    [0.3, -0.1, 0.3],
    [0.95, 0.1, 1],
    [0.7, 0.1, 0.8],
    [0.8, -0.1, 0.7],
  ])("adjustGlassOpacity %s %s gives %s", (start, delta, expected) => {
    localStore.setItem("velto.glass", JSON.stringify({ opacity: start, blur: false }));
    const changed = vi.fn();
    window.addEventListener(GLASS_CHANGED_EVENT, changed);
    expect(adjustGlassOpacity(delta).opacity).toBe(expected);
    window.removeEventListener(GLASS_CHANGED_EVENT, changed);
    expect(readGlass().opacity).toBe(expected);
    expect(root.style.getPropertyValue("--glass")).toBe(String(expected));
    expect(changed).toHaveBeenCalledTimes(1);
  });

  it.each([
    [null, { opacity: 1, blur: false }],
    ["{bad", { opacity: 1, blur: false }],
    ['{"opacity":0.1,"blur":1}', { opacity: 0.3, blur: true }],
    ['{"opacity":"0.5"}', { opacity: 1, blur: false }],
    ['{"opacity":7}', { opacity: 1, blur: false }],
    ['{"opacity":0.55,"blur":false}', { opacity: 0.55, blur: false }],
  ])("reads %s", (stored, expected) => {
    if (stored !== null) localStore.setItem("velto.glass", stored);
    expect(readGlass()).toEqual(expected);
  });
});

describe("design", () => {
  it.each([
    ["absent", null, {}, { accent: "cobalt", textSize: "md", motion: "full", density: "comfortable" }],
    ["absent, system reduces motion", null, { reducedMotion: true }, { motion: "reduced" }],
    ["unreadable", "{", { reducedMotion: true }, { accent: "cobalt", motion: "reduced" }],
    ["legacy nebula", '{"accent":"nebula"}', {}, { accent: "cobalt" }],
    ["unknown accent", '{"accent":"unknown","textSize":"xl"}', {}, { accent: "cobalt", textSize: "md" }],
    ["rose, large, compact", '{"accent":"rose","textSize":"lg","density":"compact"}', {}, { accent: "rose", textSize: "lg", density: "compact" }],
    ["motion true", '{"motion":true}', { reducedMotion: true }, { motion: "full" }],
    ["motion false", '{"motion":false}', {}, { motion: "off" }],
    ["motion odd", '{"motion":"wobbly"}', {}, { motion: "full" }],
  ])("reads %s", (_name, stored, env, expected) => {
    system = { ...system, ...env };
    if (stored !== null) localStore.setItem("velto.design", stored);
    expect(readDesign()).toMatchObject(expected);
  });

  it("applies palette, size, motion and density to the root", () => {
    applyDesign({ accent: "rose", textSize: "lg", motion: "off", density: "compact" });
    expect(root.style.getPropertyValue("--accent-600")).toBe("225 29 72");
    expect(root.style.getPropertyValue("--accent-50")).toBe("255 241 242");
    expect(root.style.getPropertyValue("--accent-950")).toBe("76 5 25");
    expect(root.style.fontSize).toBe("18px");
    expect(root.dataset.motion).toBe("off");
    expect(root.dataset.density).toBe("compact");
  });

  it("applies full motion as reduced while the system asks, without storing it", () => {
    system.reducedMotion = true;
    applyDesign({ accent: "cobalt", textSize: "md", motion: "full", density: "comfortable" });
    expect(root.dataset.motion).toBe("reduced");
    expect(localStore.getItem("velto.design")).toBeNull();
  });

  it("writes the key only on the first user change, density only when compact", () => {
    let update!: ReturnType<typeof useDesignPrefs>[1];
    function Probe() {
      update = useDesignPrefs()[1];
      return null;
    }
    render(<Probe />);
    expect(localStore.getItem("velto.design")).toBeNull();
    expect(root.dataset.motion).toBe("full");
    act(() => update({ accent: "amber" }));
    expect(JSON.parse(localStore.getItem("velto.design")!)).toEqual({ accent: "amber", textSize: "md", motion: "full" });
    act(() => update({ density: "compact" }));
    expect(JSON.parse(localStore.getItem("velto.design")!)).toMatchObject({ accent: "amber", density: "compact" });
    expect(root.style.getPropertyValue("--accent-600")).toBe("217 119 6");
  });
});

describe("motion for scripts and details", () => {
  it("follows the root's data-motion, falling back to the system", async () => {
    let seen = "";
    function Probe() {
      seen = useMotion();
      return null;
    }
    system.reducedMotion = true;
    render(<Probe />);
    expect(seen).toBe("reduced");
    await act(async () => {
      root.dataset.motion = "off";
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(seen).toBe("off");
  });

  it("marks a details element opened by its own summary for 400 ms", () => {
    vi.useFakeTimers();
    try {
      initDesign();
      document.body.innerHTML =
        "<details id=a><summary id=s>More</summary><p>x</p><details id=b><summary id=t>Inner</summary></details></details>";
      const a = document.getElementById("a")!;
      document.getElementById("s")!.click();
      expect(a.hasAttribute("data-opening")).toBe(true);
      vi.advanceTimersByTime(400);
      expect(a.hasAttribute("data-opening")).toBe(false);
      (a as HTMLDetailsElement).open = true;
      document.getElementById("s")!.click(); // closing: no mark
      expect(a.hasAttribute("data-opening")).toBe(false);
    } finally {
      vi.useRealTimers();
      document.body.innerHTML = "";
    }
  });
});

describe("theme", () => {
  it.each([
    ["light", false, false],
    ["dark", false, true],
    ["system", false, false],
    ["system", true, true],
  ] as const)("%s with a dark system %s", (theme, dark, expected) => {
    system.dark = dark;
    applyTheme(theme);
    expect(root.classList.contains("dark")).toBe(expected);
  });

  it("a stored System theme follows the desktop's switch with no settings screen open", () => {
    localStore.setItem("velto.theme", "system");
    applyStoredTheme();
    expect(root.classList.contains("dark")).toBe(false);
    systemChanges({ dark: true });
    expect(root.classList.contains("dark")).toBe(true);
    systemChanges({ dark: false });
    expect(root.classList.contains("dark")).toBe(false);
    // A chosen theme no longer follows.
    localStore.setItem("velto.theme", "light");
    systemChanges({ dark: true });
    expect(root.classList.contains("dark")).toBe(false);
  });
});

describe("glass controls", () => {
  it("show and store the transparency", () => {
    localStore.setItem("velto.glass", JSON.stringify({ opacity: 0.65, blur: false }));
    render(<GlassControls />);
    const slider = screen.getByLabelText("Window transparency") as HTMLInputElement;
    expect(slider.value).toBe("65");
    expect(slider.getAttribute("aria-valuetext")).toBe("65% opaque background");
    expect(screen.getByText("35% see-through")).toBeTruthy();
    expect(screen.getByText("Only the background fades — text always stays fully visible.")).toBeTruthy();
    fireEvent.input(slider, { target: { value: "100" } });
    expect(screen.getByText("Solid")).toBeTruthy();
    expect(readGlass()).toEqual({ opacity: 1, blur: false });
    fireEvent.click(screen.getByLabelText("Blur what's behind"));
    expect(readGlass()).toEqual({ opacity: 1, blur: true });
    expect(shell.lastArgs("plugin:window|set_effects")).toEqual({ effects: ["acrylic"] });
  });

  it("follow a shortcut's change", () => {
    render(<GlassControls compact />);
    expect(screen.queryByText(/Only the background fades/)).toBeNull();
    act(() => void adjustGlassOpacity(-0.1));
    expect((screen.getByLabelText("Window transparency") as HTMLInputElement).value).toBe("90");
  });

  it("open from the header button and close on Escape or an outside press", () => {
    render(
      <div>
        <TransparencyButton />
        <p>outside</p>
      </div>,
    );
    const button = screen.getByTitle("Transparency");
    fireEvent.click(button);
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(button);
    fireEvent.mouseDown(screen.getByLabelText("Window transparency"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.mouseDown(screen.getByText("outside"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { defaultWindow, installFakeShell, uninstallFakeShell, type FakeShell, type FakeWindowState } from "../../test/fake-shell";
import { localStore } from "./settings";
import { applyAlwaysOnTop, getAlwaysOnTop, setWindowMode, toggleMainWindow, type WindowMode } from "./window";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  localStorage.clear();
});
afterEach(() => uninstallFakeShell());

const CHANGES = new Set(["unmaximize", "set_position", "set_size"].map((c) => `plugin:window|${c}`));
const changes = () =>
  shell.calls.filter((c) => CHANGES.has(c.cmd)).map((c) => [c.cmd.slice("plugin:window|".length), c.args] as const);

const area = (x: number, y: number, width: number, height: number) => ({
  name: "M",
  scaleFactor: 1,
  position: { x, y },
  size: { width, height },
  workArea: { position: { x, y }, size: { width, height } },
});

interface Row {
  name: string;
  mode: WindowMode;
  window?: Partial<FakeWindowState>;
  reject?: string[];
  expected: Array<readonly [string, Record<string, unknown>]>;
}

const rows: Row[] = [
  { name: "maximised, expanded: left alone", mode: "expanded", window: { maximized: true }, expected: [] },
  {
    name: "maximised, compact: unmaximised first",
    mode: "compact",
    window: { maximized: true },
    expected: [
      ["unmaximize", {}],
      ["set_size", { width: 380, height: 520, unit: "physical" }],
    ],
  },
  {
    name: "a failing maximised query counts as not maximised",
    mode: "expanded",
    reject: ["is_maximized"],
    expected: [["set_size", { width: 920, height: 680, unit: "physical" }]],
  },
  {
    name: "a failing monitor query: size only",
    mode: "expanded",
    window: { innerPosition: { x: 1700, y: 100 }, outerPosition: { x: 1700, y: 72 } },
    reject: ["current_monitor"],
    expected: [["set_size", { width: 920, height: 680, unit: "physical" }]],
  },
  {
    name: "a failing outer position: size only",
    mode: "expanded",
    window: { innerPosition: { x: 1700, y: 100 } },
    reject: ["outer_position"],
    expected: [["set_size", { width: 920, height: 680, unit: "physical" }]],
  },
  {
    name: "no monitor: size only",
    mode: "expanded",
    window: { monitor: null, innerPosition: { x: 1700, y: 100 } },
    expected: [["set_size", { width: 920, height: 680, unit: "physical" }]],
  },
  {
    name: "near the right edge: moved left, then resized",
    mode: "expanded",
    window: {
      innerPosition: { x: 1500, y: 100 },
      outerPosition: { x: 1500, y: 72 },
      innerSize: { width: 380, height: 520 },
    },
    expected: [
      ["set_position", { x: 1000, y: 72, unit: "physical" }],
      ["set_size", { width: 920, height: 680, unit: "physical" }],
    ],
  },
  {
    name: "near the bottom edge of a work area below a top panel",
    mode: "expanded",
    window: {
      monitor: area(0, 32, 1920, 1048),
      innerPosition: { x: 40, y: 600 },
      outerPosition: { x: 40, y: 572 },
      innerSize: { width: 380, height: 470 },
    },
    expected: [
      ["set_position", { x: 40, y: 372, unit: "physical" }],
      ["set_size", { width: 920, height: 680, unit: "physical" }],
    ],
  },
  {
    name: "within the 2-pixel slack still counts as inside",
    mode: "expanded",
    window: {
      innerPosition: { x: 1542, y: 100 },
      outerPosition: { x: 1542, y: 100 },
      innerSize: { width: 380, height: 520 },
    },
    expected: [
      ["set_position", { x: 1000, y: 100, unit: "physical" }],
      ["set_size", { width: 920, height: 680, unit: "physical" }],
    ],
  },
  {
    name: "one pixel past the slack counts as off the work area",
    mode: "expanded",
    window: {
      innerPosition: { x: 1543, y: 100 },
      outerPosition: { x: 1543, y: 100 },
      innerSize: { width: 380, height: 520 },
    },
    expected: [["set_size", { width: 920, height: 680, unit: "physical" }]],
  },
  {
    name: "partly off the work area: position kept, size capped",
    mode: "expanded",
    window: {
      monitor: area(0, 0, 1920, 600),
      innerPosition: { x: 1700, y: 100 },
      outerPosition: { x: 1700, y: 72 },
      innerSize: { width: 380, height: 520 },
    },
    expected: [["set_size", { width: 920, height: 600, unit: "physical" }]],
  },
  {
    name: "a work area smaller than the target",
    mode: "expanded",
    window: {
      monitor: area(0, 0, 800, 600),
      innerPosition: { x: 100, y: 50 },
      outerPosition: { x: 100, y: 50 },
      innerSize: { width: 380, height: 520 },
    },
    expected: [
      ["set_position", { x: 0, y: 0, unit: "physical" }],
      ["set_size", { width: 800, height: 600, unit: "physical" }],
    ],
  },
  {
    name: "scale 2 asks for physical pixels",
    mode: "expanded",
    window: { scaleFactor: 2, monitor: area(0, 0, 3840, 2160) },
    expected: [["set_size", { width: 1840, height: 1360, unit: "physical" }]],
  },
  {
    name: "fractional scale rounds",
    mode: "compact",
    window: { scaleFactor: 1.25 },
    expected: [["set_size", { width: 475, height: 650, unit: "physical" }]],
  },
  {
    name: "the outer offset converts the inner target to the frame position",
    mode: "expanded",
    window: {
      innerPosition: { x: 1500, y: 130 },
      outerPosition: { x: 1490, y: 100 },
      innerSize: { width: 380, height: 520 },
    },
    expected: [
      ["set_position", { x: 990, y: 100, unit: "physical" }],
      ["set_size", { width: 920, height: 680, unit: "physical" }],
    ],
  },
  {
    name: "a failing move still resizes",
    mode: "expanded",
    window: { innerPosition: { x: 1500, y: 100 }, outerPosition: { x: 1500, y: 100 }, innerSize: { width: 380, height: 520 } },
    reject: ["set_position"],
    expected: [
      ["set_position", { x: 1000, y: 100, unit: "physical" }],
      ["set_size", { width: 920, height: 680, unit: "physical" }],
    ],
  },
  {
    name: "a failing scale query leaves the conversion to the shell",
    mode: "compact",
    reject: ["scale_factor"],
    expected: [["set_size", { width: 380, height: 520, unit: "logical" }]],
  },
];

describe("setWindowMode", () => {
  it.each(rows)("$name", async ({ mode, window, reject, expected }) => {
    shell.window = { ...defaultWindow(), ...window };
    for (const cmd of reject ?? []) shell.reject(`plugin:window|${cmd}`, `${cmd} failed`);
    await setWindowMode(mode);
    expect(changes()).toEqual(expected);
  });

  it("rejects with the shell's text when the resize fails", async () => {
    shell.reject("plugin:window|set_size", "resize refused");
    await expect(setWindowMode("compact")).rejects.toBe("resize refused");
  });

  it("gives the modes' sizes on the simulated window", async () => {
    await setWindowMode("expanded");
    expect(shell.window.innerSize).toEqual({ width: 920, height: 680 });
    await setWindowMode("compact");
    expect(shell.window.innerSize).toEqual({ width: 380, height: 520 });
  });
});

describe("always on top and show/hide", () => {
  it("is on unless stored false, and switching stores and applies", async () => {
    expect(getAlwaysOnTop()).toBe(true);
    await applyAlwaysOnTop(false);
    expect(localStore.getItem("velto.desktop.alwaysOnTop")).toBe("false");
    expect(getAlwaysOnTop()).toBe(false);
    expect(shell.lastArgs("plugin:window|set_always_on_top")).toEqual({ value: false });
    shell.reject("plugin:window|set_always_on_top", "nope");
    await expect(applyAlwaysOnTop(true)).resolves.toBeUndefined();
    expect(getAlwaysOnTop()).toBe(true);
  });

  it.each([
    [{ visible: true, minimized: false }, ["hide"]],
    [{ visible: false, minimized: false }, ["unminimize", "show", "set_focus"]],
    [{ visible: true, minimized: true }, ["unminimize", "show", "set_focus"]],
  ])("toggleMainWindow from %j", async (state, expected) => {
    Object.assign(shell.window, state);
    await toggleMainWindow();
    const acts = shell.calls.map((c) => c.cmd.replace("plugin:window|", "")).filter((c) => !c.startsWith("is_"));
    expect(acts).toEqual(expected);
  });
});

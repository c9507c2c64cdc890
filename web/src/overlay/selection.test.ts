import { describe, expect, it } from "vitest";
import type { ScrollCaptureResult } from "../native/bridge";
import { isSelection, offersScrollToEnd, rectBetween, scrollNote, sizeLine } from "./selection";

const shot = { pngBase64: "AAAA", width: 400, height: 300 };
const scrolled = (stop: ScrollCaptureResult["stop"], screens: number, detail = ""): ScrollCaptureResult => ({
  ...shot,
  screens,
  stop,
  detail,
});

describe("rectangles", () => {
  it.each([
    ["down right", { x: 10, y: 20 }, { x: 110, y: 70 }],
    ["up left", { x: 110, y: 70 }, { x: 10, y: 20 }],
    ["down left", { x: 110, y: 20 }, { x: 10, y: 70 }],
    ["up right", { x: 10, y: 70 }, { x: 110, y: 20 }],
  ])("a drag %s gives the same rectangle", (_name, a, b) => {
    expect(rectBetween(a, b)).toEqual({ x: 10, y: 20, width: 100, height: 50 });
  });

  it("keeps a corner past the window's edge as it is; the capture cuts it to the screen", () => {
    expect(rectBetween({ x: 50, y: 40 }, { x: -20, y: -10.5 })).toEqual({ x: -20, y: -10.5, width: 70, height: 50.5 });
  });

  it.each([
    [{ x: 0, y: 0, width: 0, height: 0 }, false],
    [{ x: 0, y: 0, width: 7, height: 200 }, false],
    [{ x: 0, y: 0, width: 200, height: 7.9 }, false],
    [{ x: 0, y: 0, width: 8, height: 8 }, true],
    [null, false],
  ])("%j is a selection: %s", (rect, expected) => {
    expect(isSelection(rect)).toBe(expected);
  });
});

describe("notes under a scrolling result", () => {
  const N = {
    blocked: /^Automatic scrolling could not safely continue\./,
    unchanged: /^No scrolling movement was detected after retrying\./,
    mouse: /^Stopped early because the pointer left the selected area\./,
    lost: /^Stopped where the screens stopped lining up/,
    limit: /^Very long, so it was cut at Velto's length limit\.$/,
    end: /^Only the visible area was captured; scrolling was not detected\./,
  };
  it.each([
    ["blocked", 1, "no window to scroll under the area", N.blocked, "What Velto tried: no window to scroll under the area"],
    ["blocked", 4, "posting failed", N.blocked, null],
    ["unchanged", 1, "", N.unchanged, null],
    ["mouse", 0, "pointer moved", N.mouse, "What Velto tried: pointer moved"],
    ["lost", 5, "frame size changed", N.lost, null],
    ["limit", 9, "", N.limit, null],
    ["end", 1, "SS", N.end, "What Velto tried: SS"],
    ["end", 0, "", N.end, null],
    ["end", 3, "MMSS", null, null],
  ] as const)("stop %s, %d screens", (stop, screens, detail, text, tried) => {
    const note = scrollNote(scrolled(stop, screens, detail));
    if (text === null) {
      expect(note).toBeNull();
      return;
    }
    expect(note?.text).toMatch(text);
    expect(note?.tried).toBe(tried);
  });

  it("a plain capture has no note", () => {
    expect(scrollNote(shot)).toBeNull();
  });
});

describe("the preview's size line and scroll offer", () => {
  const region = { x: 1, y: 2, width: 300, height: 200 };
  it.each([
    ["a full-screen capture", shot, null, false, "400×300"],
    ["a region capture", shot, region, true, "400×300"],
    ["3 screens joined to the end", scrolled("end", 3), region, false, "3 screens joined · 400×300"],
    ["a scroll that joined one screen", scrolled("end", 1), region, true, "400×300"],
    ["a blocked scroll", scrolled("blocked", 2), region, true, "2 screens joined · 400×300"],
    ["a scroll cut at the limit", scrolled("limit", 12), region, false, "12 screens joined · 400×300"],
  ] as const)("%s", (_name, preview, last, offered, size) => {
    expect(offersScrollToEnd(preview, last)).toBe(offered);
    expect(sizeLine(preview)).toBe(size);
  });
});

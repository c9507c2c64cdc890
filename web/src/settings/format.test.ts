import { describe, expect, it } from "vitest";
import { barPercent, cacheHealth, formatLatency, formatShare, formatUsd, keyLabel, minutesLeft, periodLabel, usageLine } from "./format";

describe("plan figures", () => {
  it.each([
    [4.96, 5],
    [4.95, 5],
    [4.94, 4],
    [0.04, 0],
    [-0.3, 0],
    [95.5, 95],
  ])("%s minutes left shows %s", (left, shown) => {
    expect(minutesLeft(left)).toBe(shown);
  });

  it("a usage line says the limit, or that there is none", () => {
    expect(usageLine(41, 120, "live minutes")).toBe("41 / 120 live minutes used");
    expect(usageLine(3, null, "screenshots")).toBe("3 screenshots used (unlimited)");
    expect(usageLine(0, 0, "screenshots")).toBe("0 / 0 screenshots used");
  });
});

describe("report figures", () => {
  it.each([
    [0, "0 ms"],
    [999.4, "999 ms"],
    [1000, "1.00 s"],
    [2810, "2.81 s"],
  ])("latency %s reads %s", (ms, text) => {
    expect(formatLatency(ms)).toBe(text);
  });

  it.each([
    [undefined, undefined, "—"],
    [null, undefined, "—"],
    [Number.NaN, undefined, "—"],
    [0, undefined, "$0.00"],
    [0.004, undefined, "$0.0040"],
    [0.0099, undefined, "$0.0099"],
    [0.01, undefined, "$0.01"],
    [12.4, undefined, "$12.40"],
    [0.004, 2, "$0.00"],
  ])("amount %s (digits %s) reads %s", (value, digits, text) => {
    expect(formatUsd(value, digits)).toBe(text);
  });

  it.each([
    [null, "no prompts"],
    [0.5, "healthy"],
    [0.49, "fair"],
    [0.2, "fair"],
    [0.19, "low"],
    [0, "low"],
  ] as const)("a cached share of %s is %s", (share, label) => {
    expect(cacheHealth(share)).toBe(label);
  });

  it("bars never shrink below 4 %, the largest fills the track", () => {
    expect(barPercent(1, 200)).toBe(4);
    expect(barPercent(100, 200)).toBe(50);
    expect(barPercent(200, 200)).toBe(100);
    expect(barPercent(0, 0)).toBe(4);
  });

  it("shares, periods and keys", () => {
    expect([formatShare(0.869), formatShare(null), formatShare(undefined)]).toEqual(["87%", "–", "–"]);
    expect([periodLabel(1), periodLabel(7)]).toEqual(["Last day", "Last 7 days"]);
    expect([keyLabel("system_design"), keyLabel("deepseek-chat")]).toEqual(["System design", "Deepseek-chat"]);
  });
});

import { describe, expect, it } from "vitest";
import {
  errorText,
  formatClock,
  formatDateTime,
  formatDuration,
  initialsOf,
  joinDot,
  sessionSubtitle,
  sessionTitle,
} from "./format";

describe("formatters", () => {
  it.each([
    [null, "—"],
    [undefined, "—"],
    [0, "—"],
    [-5, "—"],
    [59, "under a minute"],
    [60, "1 min"],
    [89, "1 min"],
    [90, "2 min"],
    [3599, "1 h 0 min"],
    [7260, "2 h 1 min"],
  ])("formatDuration(%s) = %s", (s, out) => expect(formatDuration(s)).toBe(out));

  it.each([
    [0, "00:00"],
    [59_000, "00:59"],
    [59_999, "00:59"],
    [61_000, "01:01"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [37_230_000, "10:20:30"],
  ])("formatClock(%i) = %s", (ms, out) => expect(formatClock(ms)).toBe(out));

  it.each([
    [{ type: "interview", title: "Interview — Acme", role: "Backend engineer" }, "Backend engineer"],
    [{ type: "interview", title: "  interview at Acme", role: "" }, ""],
    [{ type: "meeting", title: "Weekly sync", role: "  Team lead " }, "Professional meeting · Team lead"],
    [{ type: "coding", title: "Coding interview — Senior Backend Engineer", role: "backend engineer" }, ""],
    [{ type: "mock", title: "Practice round", role: "Designer" }, "Mock interview · Designer"],
    [{ type: "unknown", title: "Call", role: null }, ""],
  ])("sessionSubtitle(%o) = %s", (session, out) => expect(sessionSubtitle(session)).toBe(out));

  it.each([
    ["interview", "  Backend engineer ", "Interview — Backend engineer"],
    ["phone", "   ", "Phone / room audio"],
    ["assessment", null, "Online assessment practice"],
  ])("sessionTitle(%s, %s) = %s", (type, name, out) => expect(sessionTitle(type, name)).toBe(out));

  it("joinDot leaves out empty parts", () => {
    expect(joinDot(["a", "", null, undefined, false, "b"])).toBe("a · b");
  });

  it("formatDateTime shows a dash when missing or unreadable", () => {
    expect(formatDateTime(null)).toBe("—");
    expect(formatDateTime("not a date")).toBe("—");
    expect(formatDateTime("2026-03-04T10:05:00Z")).toMatch(/2026/);
  });

  it.each([
    [new Error("Network down"), "Network down"],
    ["Microphone not found", "Microphone not found"],
    [{ message: "Session ended" }, "Session ended"],
    [42, "42"],
  ])("errorText(%o) = %s", (e, out) => expect(errorText(e)).toBe(out));

  it.each([
    ["Ada Lovelace", "AL"],
    ["ada.lovelace@example.com", "AL"],
    ["mary-jane_watson", "MJ"],
    ["plato", "P"],
    ["", "?"],
    [null, "?"],
  ])("initialsOf(%s) = %s", (name, out) => expect(initialsOf(name)).toBe(out));
});

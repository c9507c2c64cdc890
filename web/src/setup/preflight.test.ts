import { afterEach, describe, expect, it, vi } from "vitest";
import { blockerKey, blockersOf, localPreflightChecks, preflightSummary, probeHealth, serverRow, type CheckRow, type LocalCheckInput } from "./preflight";

afterEach(() => {
  vi.useRealTimers();
});

describe("the reachability probe", () => {
  // A fetch that answers with `status` after `ms` of the given clock, or never.
  function fakeFetch(clock: { t: number }, status: number | null, ms = 0) {
    const calls: Array<[string, RequestInit | undefined]> = [];
    const f = (url: string, init?: RequestInit) => {
      calls.push([url, init]);
      return new Promise<Response>((resolve, reject) => {
        init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
        if (status === null) return;
        clock.t += ms;
        resolve(new Response(null, { status }));
      });
    };
    return { f: f as unknown as typeof fetch, calls };
  }

  it.each([
    [200, 120, { status: "ok", latency_ms: 120, detail: "120 ms to the Velto server." }],
    [204, 800, { status: "ok", detail: "800 ms to the Velto server." }],
    [200, 801, { status: "warn", detail: "801 ms to the Velto server (slow).", fix: "Answers may arrive late. A wired connection or closing downloads helps." }],
    [503, 10, { status: "fail", severity: "blocker", detail: "Can't reach the Velto server." }],
  ])("a %d reply after %d ms", async (status, ms, row) => {
    const clock = { t: 0 };
    const { f, calls } = fakeFetch(clock, status, ms);
    const got = await probeHealth("http://api.test/health", { fetch: f, now: () => clock.t });
    expect(got).toMatchObject({ id: "network", label: "Network", ...row });
    expect(calls[0]![0]).toBe("http://api.test/health");
    expect(calls[0]![1]).toMatchObject({ cache: "no-store" });
    expect(calls[0]![1]).not.toHaveProperty("headers");
  });

  it("a refused connection is unreachable", async () => {
    const refused = (() => Promise.reject(new TypeError("Failed to fetch"))) as unknown as typeof fetch;
    expect(await probeHealth("http://api.test/health", { fetch: refused })).toMatchObject({ status: "fail", severity: "blocker" });
  });

  it("a server that never answers is unreachable after 15 s, not before", async () => {
    vi.useFakeTimers();
    const { f } = fakeFetch({ t: 0 }, null);
    let row: CheckRow | null = null;
    void probeHealth("http://api.test/health", { fetch: f }).then((r) => (row = r));
    await vi.advanceTimersByTimeAsync(14_999);
    expect(row).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(row).toMatchObject({
      status: "fail",
      severity: "blocker",
      detail: "Can't reach the Velto server.",
      fix: "Check your internet connection (the server may also be waking up — re-check in 30 s).",
    });
  });
});

describe("the screen's own checks", () => {
  const base: LocalCheckInput = {
    micName: "FakeMic",
    type: "interview",
    capturesOther: true,
    idle: null,
    app: null,
    outputName: "Speakers",
    resumePicked: true,
    jdPicked: false,
  };
  const row = (input: Partial<LocalCheckInput>, id: string) => {
    const r = localPreflightChecks({ ...base, ...input }).find((x) => x.id === id)!;
    return [r.status, r.detail, r.severity ?? null];
  };

  it("come in order: microphone, interviewer audio, resume, job description", () => {
    expect(localPreflightChecks(base).map((r) => r.id)).toEqual(["mic", "system", "resume", "jd"]);
  });

  it.each<[string, Partial<LocalCheckInput>, string, unknown[]]>([
    ["a microphone", {}, "mic", ["ok", "FakeMic", null]],
    ["no microphone blocks", { micName: null }, "mic", ["fail", "No microphone found.", "blocker"]],
    ["phone does not use it", { type: "phone", capturesOther: false }, "system", ["ok", "Not used: this session listens through your microphone.", null]],
    ["switched off", { capturesOther: false }, "system", ["warn", "Off — Velto only hears your microphone.", null]],
    ["an idle application", { idle: { app: "Zoom", other: "Firefox" } }, "system", ["warn", "Zoom isn't playing any sound, but Firefox is.", null]],
    ["a browser", { app: { name: "Firefox", browser: true } }, "system", ["ok", "Capturing Firefox (all its tabs)", null]],
    ["an application", { app: { name: "Zoom", browser: false } }, "system", ["ok", "Capturing Zoom only", null]],
    ["an application no longer listed", { app: { name: null, browser: false } }, "system", ["ok", "Capturing the selected app only", null]],
    ["an output", {}, "system", ["ok", "Capturing Speakers", null]],
    ["an output without a name", { outputName: null }, "system", ["ok", "Capturing the default output", null]],
    ["a resume", {}, "resume", ["ok", "Selected.", null]],
    ["no job description", {}, "jd", ["warn", "None selected.", null]],
  ])("%s", (_name, input, id, expected) => {
    expect(row(input, id)).toEqual(expected);
  });

  it("gives the fix for a missing microphone in this platform's words", () => {
    expect(localPreflightChecks({ ...base, micName: null })[0]!.fix).toBe(
      "Plug one in, or check that it is enabled in your system's sound settings.",
    );
  });
});

describe("the ready check's summary and blockers", () => {
  const ok: CheckRow = { id: "mic", label: "Microphone", status: "ok", detail: "x" };
  const warn: CheckRow = { id: "jd", label: "Job description", status: "warn", detail: "x" };
  const blocker: CheckRow = { id: "network", label: "Network", status: "fail", severity: "blocker", detail: "x" };

  it.each([
    [[ok], true, "Checking…"],
    [[ok], false, "All set"],
    [[ok, warn], false, "Ready · 1 tip"],
    [[warn, warn], false, "Ready · 2 tips"],
    [[blocker, warn, serverRow(null)], false, "2 problems to fix"],
    [[serverRow("Boom")], false, "1 problem to fix"],
  ])("%j checking=%s → %s", (rows, checking, text) => {
    expect(preflightSummary(rows, checking)).toBe(text);
  });

  it("a failed backend check is a problem but not a blocker", () => {
    expect(serverRow(null)).toEqual({ id: "server", label: "Velto server", status: "fail", detail: "Checks unavailable.", fix: "Re-check in a moment." });
    expect(blockersOf([ok, warn, serverRow("x"), blocker]).map((r) => r.id)).toEqual(["network"]);
    expect(blockerKey([blocker, { ...blocker, id: "minutes" }])).toBe(blockerKey([{ ...blocker, id: "minutes" }, blocker]));
  });
});

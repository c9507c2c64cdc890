// @vitest-environment node
// The screenshot upload against the recording stand-in backend: the multipart body on the wire, and
// what the user reads for each way the server can answer.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WebSocket } from "ws";
import { issueTicket } from "../../../../test/fake-backend/live.mjs";
import { useStandInServer } from "../../../test/stand-in-server";
import { setAuthToken } from "../../api/client";
import { NOT_ENABLED_TEXT, sendScreenshot, uploadFailureText } from "./upload";

const SID = "s 1/ü";
// A real PNG header and a few bytes that are not valid UTF-8, so any text conversion would show.
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0xfe, 0x80, 0x0d, 0x0a, 0x42]);

const t = useStandInServer();
beforeEach(() => {
  t.backend.state.data.sessions.push({ ...t.backend.state.data.sessions[0], id: SID, status: "live" });
  setAuthToken(t.backend.signIn());
});
afterEach(() => {
  vi.useRealTimers();
});

const upload = () => sendScreenshot(t.api.uploadScreenshot, SID, PNG.toString("base64"));
const uploads = () => t.backend.requests().filter((r) => r.path.endsWith("/screenshots"));

describe("screenshot upload", () => {
  it("posts the decoded picture as the file part image, screenshot.png, image/png, to the encoded session", async () => {
    await upload();
    const [sent] = uploads();
    expect(sent.method).toBe("POST");
    expect(sent.path).toBe("/v1/sessions/s%201%2F%C3%BC/screenshots");
    expect(sent.contentType).toMatch(/^multipart\/form-data; boundary=/);
    expect(sent.form).toEqual([{ name: "image", filename: "screenshot.png", type: "image/png", size: PNG.length }]);
    const [kept] = t.backend.screenshots();
    expect(kept.sessionId).toBe(SID);
    expect(Buffer.from(kept.bytes, "base64").equals(PNG)).toBe(true);
  });

  const NOT_CONFIRMED = (message: string) =>
    `Screenshot upload was not confirmed: ${message}. Check for an answer before capturing again; Velto will not retry automatically.`;

  it.each([
    ["a server without the route (404)", () => t.backend.setScreenshotMode("404"), NOT_ENABLED_TEXT],
    ["a server without the method (405)", () => t.backend.setScreenshotMode("405"), NOT_ENABLED_TEXT],
    ["a server that has not implemented it (501)", () => t.backend.setScreenshotMode("501"), NOT_ENABLED_TEXT],
    [
      "a server error",
      () => t.backend.fault({ path: `^/v1/sessions/[^/]+/screenshots$`, status: 500, body: { detail: "Vision model unavailable." } }),
      NOT_CONFIRMED("Vision model unavailable"),
    ],
    [
      "a server error without a text",
      () => t.backend.fault({ path: `^/v1/sessions/[^/]+/screenshots$`, status: 503 }),
      NOT_CONFIRMED("Velto had a problem. Try again shortly"),
    ],
  ])("%s: one request, and the banner says so", async (_name, arrange, text) => {
    arrange();
    const failure = await upload().then(
      () => null,
      (e: unknown) => e,
    );
    expect(uploadFailureText(failure)).toBe(text);
    expect(uploads()).toHaveLength(1);
    expect(t.backend.screenshots()).toEqual([]);
  });

  it("a reply that never comes ends after the long time-out, unconfirmed and not retried", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    t.backend.fault({ path: `^/v1/sessions/[^/]+/screenshots$`, status: 202, delayMs: 10 * 60_000 });
    const outcome = upload().then(
      () => null,
      (e: unknown) => e,
    );
    await vi.waitFor(() => expect(uploads()).toHaveLength(1), { timeout: 5000, interval: 10 });
    await vi.advanceTimersByTimeAsync(149_000);
    let settled = false;
    void outcome.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(uploadFailureText(await outcome)).toBe(
      NOT_CONFIRMED("The response took too long. Check whether the action completed before trying again"),
    );
    expect(uploads()).toHaveLength(1);
  });
});

describe("the stand-in's answer", () => {
  it("asks the uploaded screenshot on the session's live socket and answers it with source screenshot", async () => {
    const ws = new WebSocket(`${t.backend.url.replace("http", "ws")}/v1/sessions/${encodeURIComponent(SID)}/live?ticket=${encodeURIComponent(issueTicket(t.backend.state, SID))}`);
    const got: Array<{ type: string; data: Record<string, unknown> }> = [];
    ws.on("message", (m) => got.push(JSON.parse(String(m))));
    await new Promise((r) => ws.once("open", r));
    ws.send(JSON.stringify({ v: 1, type: "session.start", data: {} }));
    await vi.waitFor(() => expect(got.some((m) => m.type === "session.started")).toBe(true));
    got.length = 0;
    await upload();
    await vi.waitFor(() => expect(got.some((m) => m.type === "answer.completed")).toBe(true), { timeout: 5000 });
    ws.close();
    // The demo session plays its own question meanwhile; the screenshot's is the one of that source.
    const question = got.find((m) => m.type === "question.detected" && m.data.source === "screenshot")!.data;
    expect(question.text).toBe("📷 Screenshot");
    const started = got.find((m) => m.type === "answer.started" && m.data.question_id === question.question_id)!.data;
    expect(started).toMatchObject({ question_id: question.question_id, source: "screenshot" });
  });
});

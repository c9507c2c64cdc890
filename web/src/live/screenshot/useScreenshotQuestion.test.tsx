import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../../test/fake-shell";
import { ApiError } from "../../api";
import { REGION_CAPTURE_FAILED_EVENT, REGION_CAPTURED_EVENT, REGION_SELECTOR_CLOSED_EVENT } from "../../native/bridge";
import { NOT_ENABLED_TEXT } from "./upload";
import { OFFLINE_TEXT, useScreenshotQuestion, type ScreenshotQuestion } from "./useScreenshotQuestion";

const SID = "s-live-7";
const PNG = btoa(String.fromCharCode(0x89, 0x50, 0x4e, 0x47, 0x00, 0xff));

let shell: FakeShell;
let upload: ReturnType<typeof vi.fn<(id: string, png: Blob) => Promise<unknown>>>;
let question: ScreenshotQuestion;

function Probe({ ready }: { ready: boolean }) {
  question = useScreenshotQuestion({ sessionId: SID, ready, upload });
  return (
    <div>
      {question.statusLine}
      {question.error && <p role="alert">{question.error}</p>}
    </div>
  );
}

beforeEach(() => {
  shell = installFakeShell({ label: "main" });
  upload = vi.fn(async () => ({ status: "accepted" }));
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
});

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));
const cmds = () => shell.calls.map((c) => c.cmd);
const begun = () => shell.callsOf("begin_region_request").map((a) => a.request as { sessionId: string; requestId: string });
const statusText = () => screen.queryByRole("status")?.textContent ?? null;
const errorText = () => screen.queryByRole("alert")?.textContent ?? null;

async function mount(ready = true) {
  const view = render(<Probe ready={ready} />);
  await flush();
  return view;
}

// Starts a screenshot and returns its request once the selector is open.
async function open() {
  act(() => question.request?.());
  await flush();
  const [request] = begun().slice(-1);
  expect(cmds().slice(-2)).toEqual(["begin_region_request", "open_region_selector"]);
  return request;
}

async function fire(event: string, payload: unknown) {
  act(() => shell.fire(event, payload));
  await flush();
}

describe("starting", () => {
  it("a double press opens one selector for a fresh request of this session", async () => {
    await mount();
    act(() => {
      question.request?.();
      question.request?.();
    });
    await flush();
    act(() => question.request?.());
    await flush();
    expect(cmds()).toEqual(["begin_region_request", "open_region_selector"]);
    const [request] = begun();
    expect(request.sessionId).toBe(SID);
    expect(request.requestId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    expect(statusText()).toBe("Select an area in the screenshot window, then choose Analyze or Cancel.");
    expect(question.request).toBeUndefined();
    expect(question.unavailableReason).toBe("Finish or cancel the open screenshot selector.");
  });

  it.each([
    ["begin", "begin_region_request", ["begin_region_request", "clear_region_request"]],
    ["open", "open_region_selector", ["begin_region_request", "open_region_selector", "clear_region_request"]],
  ])("a refused %s shows the native text and clears the request", async (_n, cmd, calls) => {
    const native = "Close the existing screenshot selector before starting another request.";
    shell.reject(cmd, native);
    await mount();
    act(() => question.request?.());
    await flush();
    expect(cmds()).toEqual(calls);
    expect(shell.lastArgs("clear_region_request")).toEqual({ request: begun()[0] });
    expect(errorText()).toBe(`Screenshot selector could not open safely: ${native}`);
    expect(statusText()).toBeNull();
    expect(console.warn).toHaveBeenCalledWith("Screenshot failed:", native);
    // Nothing is left pending: the next press starts again.
    shell.reset();
    act(() => question.request?.());
    await flush();
    expect(cmds()).toEqual(["begin_region_request", "open_region_selector"]);
    expect(errorText()).toBeNull();
  });

  it("is not offered, and does nothing, while the session is not ready", async () => {
    await mount(false);
    expect(question.request).toBeUndefined();
    expect(question.unavailableReason).toBe("Connect and sign in before sending a screenshot.");
    expect(cmds()).toEqual([]);
  });

  it("leaving between begin and its answer clears the request and opens nothing", async () => {
    shell.hold("begin_region_request");
    const view = await mount();
    act(() => question.request?.());
    await flush();
    const [request] = begun();
    view.unmount();
    shell.heldOf("begin_region_request")[0].resolve();
    await flush();
    expect(cmds()).toEqual(["begin_region_request", "clear_region_request", "clear_region_request"]);
    expect(shell.callsOf("clear_region_request").every((a) => JSON.stringify(a) === JSON.stringify({ request }))).toBe(true);
  });

  it("a session that went offline before begin answered gives up quietly", async () => {
    shell.hold("begin_region_request");
    const view = await mount();
    act(() => question.request?.());
    await flush();
    view.rerender(<Probe ready={false} />);
    shell.heldOf("begin_region_request")[0].resolve();
    await flush();
    expect(cmds()).toEqual(["begin_region_request", "clear_region_request"]);
    expect(statusText()).toBeNull();
    expect(errorText()).toBeNull();
  });
});

describe("the selector's answers", () => {
  it("a picture is uploaded once, then the status says accepted and can be dismissed", async () => {
    const held = vi.fn<(id: string, png: Blob) => Promise<unknown>>();
    let accept!: () => void;
    held.mockReturnValue(new Promise((r) => (accept = () => r({}))));
    upload = held;
    await mount();
    const request = await open();
    await fire(REGION_CAPTURED_EVENT, { ...request, pngBase64: PNG });
    await fire(REGION_CAPTURED_EVENT, { ...request, pngBase64: PNG });
    expect(statusText()).toBe("Sending screenshot for analysis…");
    expect(question.unavailableReason).toBe("Screenshot upload in progress.");
    expect(screen.queryByRole("button", { name: "Dismiss screenshot status" })).toBeNull();
    expect(held).toHaveBeenCalledTimes(1);
    const [id, blob] = held.mock.calls[0];
    expect(id).toBe(SID);
    expect(blob.type).toBe("image/png");
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x00, 0xff]);
    accept();
    await flush();
    expect(statusText()).toBe("Screenshot accepted. Watch the answer panel; this does not mean analysis has finished.");
    // The selector closes after Analyze: the native side clears the request itself.
    await fire(REGION_SELECTOR_CLOSED_EVENT, request);
    expect(cmds()).not.toContain("clear_region_request");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss screenshot status" }));
    expect(statusText()).toBeNull();
    expect(question.request).toBeTypeOf("function");
  });

  it("events of another request are ignored", async () => {
    await mount();
    const request = await open();
    await fire(REGION_CAPTURED_EVENT, { ...request, requestId: "another", pngBase64: PNG });
    await fire(REGION_CAPTURED_EVENT, { sessionId: "another", requestId: request.requestId, pngBase64: PNG });
    await fire(REGION_CAPTURE_FAILED_EVENT, { ...request, requestId: "another", message: "x" });
    await fire(REGION_SELECTOR_CLOSED_EVENT, { ...request, requestId: "another" });
    await fire(REGION_CAPTURED_EVENT, null);
    expect(upload).not.toHaveBeenCalled();
    expect(statusText()).toBe("Select an area in the screenshot window, then choose Analyze or Cancel.");
    expect(errorText()).toBeNull();
  });

  it("Cancel in the selector queues nothing", async () => {
    await mount();
    const request = await open();
    await fire(REGION_SELECTOR_CLOSED_EVENT, request);
    expect(statusText()).toBe("Screenshot selection cancelled. Nothing was queued for upload.");
    expect(upload).not.toHaveBeenCalled();
    expect(question.request).toBeTypeOf("function");
  });

  it("a picture that arrives offline is not sent; a new screenshot can start once the selector closed", async () => {
    const view = await mount();
    const request = await open();
    view.rerender(<Probe ready={false} />);
    await fire(REGION_CAPTURED_EVENT, { ...request, pngBase64: PNG });
    expect(errorText()).toBe(OFFLINE_TEXT);
    expect(upload).not.toHaveBeenCalled();
    view.rerender(<Probe ready />);
    act(() => question.request?.());
    await flush();
    expect(begun()).toHaveLength(1);
    await fire(REGION_SELECTOR_CLOSED_EVENT, request);
    expect(statusText()).toBeNull();
    act(() => question.request?.());
    await flush();
    expect(begun()).toHaveLength(2);
    expect(begun()[1].requestId).not.toBe(request.requestId);
  });

  it("a preview that could not be shown puts the selector's message in the banner", async () => {
    await mount();
    const request = await open();
    const message = "Screenshot preview kept hidden: Screenshot selector was closed";
    await fire(REGION_CAPTURE_FAILED_EVENT, { ...request, message });
    expect(errorText()).toBe(message);
    expect(statusText()).toBeNull();
    act(() => question.dismissError());
    expect(errorText()).toBeNull();
  });

  it.each([
    ["404", new ApiError(404, "Not found."), NOT_ENABLED_TEXT],
    ["a time-out", new ApiError(0, "The response took too long. Check whether the action completed before trying again.", "timeout"), /^Screenshot upload was not confirmed: The response took too long/],
  ])("a refused upload (%s) shows its banner, is not retried, and still hands the request over", async (_n, failure, text) => {
    upload.mockRejectedValueOnce(failure);
    await mount();
    const request = await open();
    await fire(REGION_CAPTURED_EVENT, { ...request, pngBase64: PNG });
    expect(errorText()).toMatch(text);
    expect(statusText()).toBeNull();
    expect(upload).toHaveBeenCalledTimes(1);
    // Handed over: a new screenshot waits for the selector to close.
    act(() => question.request?.());
    await flush();
    expect(begun()).toHaveLength(1);
    await fire(REGION_SELECTOR_CLOSED_EVENT, request);
    expect(statusText()).toBeNull();
    expect(cmds()).not.toContain("clear_region_request");
  });
});

describe("leaving the live screen", () => {
  it.each([
    ["awaiting", false],
    ["handed over", true],
  ])("with a request %s clears it natively and stops listening", async (_n, handOver) => {
    upload.mockReturnValue(new Promise(() => {}));
    const view = await mount();
    const request = await open();
    if (handOver) await fire(REGION_CAPTURED_EVENT, { ...request, pngBase64: PNG });
    view.unmount();
    await flush();
    expect(shell.callsOf("clear_region_request")).toEqual([{ request }]);
    expect(shell.listenerCount(REGION_CAPTURED_EVENT)).toBe(0);
    expect(shell.listenerCount(REGION_SELECTOR_CLOSED_EVENT)).toBe(0);
    expect(shell.listenerCount(REGION_CAPTURE_FAILED_EVENT)).toBe(0);
  });

  it("with nothing pending clears nothing", async () => {
    const view = await mount();
    view.unmount();
    await flush();
    expect(cmds()).toEqual([]);
  });
});

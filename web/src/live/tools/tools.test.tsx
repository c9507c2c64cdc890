import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../../test/fake-shell";
import { DefenseCard, defenseResult, TOO_LARGE, useDefense, type DefenseApi } from "./DefenseCard";
import { captureWithoutWindow } from "./diagram";
import { companionLink, PhoneCompanion, useCompanion, type CompanionApi } from "./PhoneCompanion";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.useRealTimers();
});

const RESULT = {
  spofs: ["One database"],
  bottlenecks: ["Fan-out on write"],
  trade_offs: ["Eventual consistency"],
  follow_ups: [{ question: "Why Kafka?", answer: "Replay." }, { nope: 1 }, { question: "How do you shard?" }],
};

function mountCard(api: Partial<DefenseApi> = {}) {
  const full: DefenseApi = {
    notes: vi.fn(async () => RESULT),
    file: vi.fn(async () => RESULT),
    capture: vi.fn(async () => new Blob(["png"], { type: "image/png" })),
    ...api,
  };
  const Card = () => <DefenseCard defense={useDefense(full)} openRequest={false} onOpened={() => {}} />;
  render(<Card />);
  fireEvent.click(screen.getByText("Critique architecture / diagram"));
  const notes = screen.getByLabelText("Architecture notes") as HTMLTextAreaElement;
  const build = () => screen.getByRole("button", { name: "Build Defense Card" }) as HTMLButtonElement;
  const chooseFile = (file: File) => fireEvent.change(document.querySelector(".velto-dropzone-input")!, { target: { files: [file] } });
  return { api: full, notes, build, chooseFile };
}

describe("DefenseCard", () => {
  it("needs a file or 20 characters of notes; notes alone go as notes", async () => {
    const { api, notes, build } = mountCard();
    fireEvent.input(notes, { target: { value: `  ${"x".repeat(19)}  ` } });
    expect(build().disabled).toBe(true);
    fireEvent.input(notes, { target: { value: "x".repeat(20) } });
    await act(async () => void fireEvent.click(build()));
    expect(api.notes).toHaveBeenCalledWith("x".repeat(20));
    const card = screen.getByRole("region", { name: "Architecture Defense Card" });
    expect(card.textContent).toContain("Defense Card");
    expect([...card.querySelectorAll("ol > li")].map((li) => li.textContent)).toEqual(["Why Kafka?Replay.", "How do you shard?"]);
  });

  it("a chosen file goes under its own name with the notes; a file over 5 MB is refused before any request", async () => {
    const { api, notes, build, chooseFile } = mountCard();
    fireEvent.input(notes, { target: { value: "two regions" } });
    chooseFile(new File([new Uint8Array(5 * 1024 * 1024 + 1)], "big.png", { type: "image/png" }));
    await act(async () => void fireEvent.click(build()));
    expect(screen.getByRole("alert").textContent).toBe(TOO_LARGE);
    expect(api.file).not.toHaveBeenCalled();
    const small = new File(["a,b"], "design.md", { type: "text/markdown" });
    chooseFile(small);
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => void fireEvent.click(build()));
    expect(api.file).toHaveBeenCalledWith(small, "design.md", "two regions");
  });

  it("notes longer than a file allows block sending until they are shortened", () => {
    const { notes, build, chooseFile } = mountCard();
    fireEvent.input(notes, { target: { value: "n".repeat(6000) } });
    chooseFile(new File(["x"], "a.txt"));
    expect(build().disabled).toBe(true);
    expect(screen.getByRole("alert").textContent).toContain("5,000");
    fireEvent.input(notes, { target: { value: "n".repeat(5000) } });
    expect(build().disabled).toBe(false);
  });

  it("Capture diagram sends the picture as architecture.png; a capture failure shows its own text", async () => {
    const picture = new Blob(["png"], { type: "image/png" });
    const { api } = mountCard({ capture: vi.fn(async () => picture) });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Capture diagram" })));
    expect(api.file).toHaveBeenLastCalledWith(picture, "architecture.png", "");
    cleanup();
    mountCard({ capture: () => Promise.reject("Screenshot failed: the display went away") });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Capture diagram" })));
    expect(screen.getByRole("alert").textContent).toBe("Screenshot failed: the display went away");
  });

  it("a picture captured beside notes longer than a file allows waits as the chosen file until they fit", async () => {
    const picture = new Blob(["png"], { type: "image/png" });
    const { api, notes, build } = mountCard({ capture: vi.fn(async () => picture) });
    fireEvent.input(notes, { target: { value: "n".repeat(30000) } });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Capture diagram" })));
    expect(api.file).not.toHaveBeenCalled();
    expect(screen.getByRole("alert").textContent).toContain("5,000");
    expect(document.querySelector(".velto-dropzone")!.textContent).toContain("architecture.png");
    expect(build().disabled).toBe(true);
    fireEvent.input(notes, { target: { value: "n".repeat(5000) } });
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => void fireEvent.click(build()));
    expect(api.file).toHaveBeenCalledOnce();
    const [sent, name, sentNotes] = vi.mocked(api.file).mock.calls[0]!;
    expect([await sent.text(), name, sentNotes]).toEqual(["png", "architecture.png", "n".repeat(5000)]);
  });

  it("keeps the last card and shows the server's text when a later request fails", async () => {
    const { notes, build } = mountCard({ notes: vi.fn().mockResolvedValueOnce(RESULT).mockRejectedValueOnce(new Error("Analysis limit reached.")) });
    fireEvent.input(notes, { target: { value: "x".repeat(30) } });
    await act(async () => void fireEvent.click(build()));
    await act(async () => void fireEvent.click(build()));
    expect(screen.getByRole("alert").textContent).toBe("Analysis limit reached.");
    expect(screen.getByRole("region", { name: "Architecture Defense Card" })).toBeTruthy();
  });

  it("reads a malformed reply as empty sections", () => {
    expect(defenseResult({ spofs: "no", follow_ups: [null, { question: 3 }] })).toEqual({ spofs: [], bottlenecks: [], trade_offs: [], follow_ups: [] });
  });
});

describe("capture without the window", () => {
  it("hides the window, captures, then shows it again, also when the capture fails", async () => {
    shell.answer("capture_screen", { pngBase64: btoa("PNGDATA"), width: 1, height: 1 });
    const blob = await captureWithoutWindow();
    expect(await blob.text()).toBe("PNGDATA");
    const order = shell.calls.map((c) => c.cmd).filter((c) => /hide|show|capture_screen/.test(c));
    expect(order).toEqual(["plugin:window|hide", "capture_screen", "plugin:window|show"]);
    shell.reject("capture_screen", "Screenshot failed: gone");
    await expect(captureWithoutWindow()).rejects.toBe("Screenshot failed: gone");
    expect(shell.calls.at(-1)!.cmd).toBe("plugin:window|show");
  });
});

describe("phone companion", () => {
  it.each([
    ["http://app.velto.test", "482913", "http://app.velto.test/companion#482913"],
    ["http://app.velto.test/", "482913", "http://app.velto.test/companion#482913"],
    ["https://velto.test/app//", "a b/c", "https://velto.test/app/companion#a%20b%2Fc"],
  ])("link for %s and %s", (base, code, link) => {
    expect(companionLink(base, code)).toBe(link);
  });

  function Harness({ api }: { api: CompanionApi }) {
    const state = useCompanion(api);
    return <PhoneCompanion state={state} webBase="http://web.test/" disabled={false} />;
  }

  it("opening twice creates one link; Stop sharing forgets it and closes; the next open creates a new one", async () => {
    const api = { start: vi.fn(async () => ({ code: "c1" })), stop: vi.fn(async () => null) };
    render(<Harness api={api} />);
    const toggle = screen.getByRole("button", { name: "Phone companion" });
    await act(async () => void fireEvent.click(toggle));
    await screen.findByRole("img", { name: "QR code for the phone link" });
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Close" })));
    await act(async () => void fireEvent.click(toggle));
    expect(api.start).toHaveBeenCalledTimes(1);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Stop sharing" })));
    expect(api.stop).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Follow on your phone" })).toBeNull());
    await act(async () => void fireEvent.click(toggle));
    expect(api.start).toHaveBeenCalledTimes(2);
  });

  it("a failed start says so and offers Try again; Escape closes", async () => {
    const api = { start: vi.fn().mockRejectedValueOnce(new Error("")).mockResolvedValueOnce({ code: "c2" }), stop: vi.fn() };
    render(<Harness api={api} />);
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Phone companion" })));
    expect((await screen.findByRole("alert")).textContent).toBe("Couldn't create a phone link.");
    expect(screen.getByRole("status").textContent).toBe("No link yet");
    await act(async () => void fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    await screen.findByRole("img", { name: "QR code for the phone link" });
    expect(screen.queryByRole("alert")).toBeNull();
    await act(async () => void fireEvent.keyDown(window, { key: "Escape" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

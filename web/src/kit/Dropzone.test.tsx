import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell } from "../../test/fake-shell";
import { Dropzone, NO_FILE_DROPPED, type DropzoneProps } from "./Dropzone";

afterEach(() => {
  cleanup();
  uninstallFakeShell();
});

function show(props: Partial<DropzoneProps> = {}) {
  const onFile = vi.fn();
  const view = render(<Dropzone accept=".pdf" hint="PDF, up to 10 MB" onFile={onFile} {...props} />);
  const zone = view.container.querySelector<HTMLElement>(".velto-dropzone")!;
  const input = view.container.querySelector<HTMLInputElement>("input[type=file]")!;
  const opened = vi.fn();
  input.addEventListener("click", opened);
  return { zone, input, onFile, opened, view };
}

// A drag event carrying files, as the webview delivers one. Where the test DOM has no "on<type>"
// property, Preact listens under the handler's own spelling ("DragEnter"), so the event goes by that.
const SPELLING: Record<string, string> = { dragenter: "DragEnter", dragover: "DragOver", dragleave: "DragLeave", drop: "Drop" };
function drag(target: Element, type: string, files: File[] = [], types = ["Files"]) {
  const name = `on${type}` in target ? type : SPELLING[type]!;
  const event = new Event(name, { bubbles: true, cancelable: true });
  Object.defineProperty(event, "dataTransfer", { value: { types, files, dropEffect: "none" } });
  fireEvent(target, event);
  return event;
}

const pick = (input: HTMLInputElement, file: File) => {
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
};

describe("Dropzone", () => {
  it.each([
    ["Enter", {}, 1],
    [" ", {}, 1],
    ["Enter", { busy: true }, 0],
    [" ", { disabled: true }, 0],
    ["a", {}, 0],
  ])("key %j with %j opens the chooser %d time(s)", (key, props, times) => {
    const { zone, opened } = show(props);
    fireEvent.keyDown(zone, { key });
    expect(opened).toHaveBeenCalledTimes(times);
  });

  it("is focusable unless busy or disabled; a click opens the chooser", () => {
    const { zone, opened } = show();
    expect(zone.tabIndex).toBe(0);
    fireEvent.click(zone);
    expect(opened).toHaveBeenCalledTimes(1);
    expect(show({ busy: true }).zone.tabIndex).toBe(-1);
  });

  it("hands over the same file chosen twice, and none when the chooser is cancelled", () => {
    const { input, onFile } = show();
    const file = new File(["x"], "cv.pdf");
    pick(input, file);
    expect(input.value).toBe("");
    pick(input, file);
    fireEvent(input, new Event("cancel"));
    expect(onFile.mock.calls).toEqual([[file], [file], [null]]);
  });

  it("says 'Drop it here' through child crossings and hands over the first dropped file only", () => {
    const { zone, onFile } = show();
    const child = zone.querySelector(".velto-dropzone-prompt")!;
    const over = () => !!screen.queryByText("Drop it here");
    drag(zone, "dragenter");
    drag(child, "dragenter");
    drag(zone, "dragleave");
    expect(over()).toBe(true);
    expect(drag(zone, "dragover").defaultPrevented).toBe(true);
    drag(child, "dragleave");
    expect(over()).toBe(false);

    drag(zone, "dragenter");
    const first = new File(["a"], "a.pdf");
    drag(zone, "drop", [first, new File(["b"], "b.pdf")]);
    expect(over()).toBe(false);
    expect(onFile.mock.calls).toEqual([[first]]);
  });

  // WebKitGTK's view of a file dragged from a file manager, before and at the drop.
  it.each([
    ["a file named by its URI until the drop", ["text/uri-list", "text/html"], true],
    ["plain text", ["text/plain"], false],
  ])("a drag of %s is taken: %s", (_name, types, taken) => {
    const { zone } = show();
    drag(zone, "dragenter", [], types);
    expect(!!screen.queryByText("Drop it here")).toBe(taken);
    expect(drag(zone, "dragover", [], types).defaultPrevented).toBe(taken);
  });

  // The shell reads a file named only by its URI; its refusals are shown in the prompt's place.
  it.each([
    ["reads the dragged file", { name: "cv.md", size: 5, data: btoa("# CV\n") }, null],
    ["finds no local file", "No file came with that drop.", NO_FILE_DROPPED],
    ["refuses a folder", "Only a file can be dropped here.", "Only a file can be dropped here."],
    ["names a file too large to read", { name: "scans.pdf", size: 70 * 1024 * 1024 }, null],
  ])("a URI-only drop in the program, when the shell %s", async (_name, answer, shown) => {
    const shell = installFakeShell();
    if (typeof answer === "string") shell.reject("plugin:drop|take_file", answer);
    else shell.answer("plugin:drop|take_file", answer);
    const { zone, onFile } = show();
    drag(zone, "dragenter", [], ["text/uri-list"]);
    drag(zone, "drop", [], ["text/uri-list"]);
    if (shown) {
      await screen.findByText(shown);
      expect(onFile).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(onFile).toHaveBeenCalledTimes(1));
      const file: File = onFile.mock.calls[0]![0];
      const sent = answer as { name: string; size: number; data?: string };
      // A file the shell would not read keeps its real size, so the page's size limit refuses it.
      expect([file.name, file.size]).toEqual([sent.name, sent.size]);
      if (sent.data) expect(await file.text()).toBe(atob(sent.data));
    }
    expect(shell.callsOf("plugin:drop|take_file")).toHaveLength(1);
  });

  it("a drop that brings no file says so outside the program, until a file is chosen", () => {
    const { zone, input, onFile } = show();
    drag(zone, "dragenter", [], ["text/uri-list", "text/html"]);
    drag(zone, "drop", [], ["text/uri-list", "text/html"]);
    expect(screen.getByText(NO_FILE_DROPPED)).toBeTruthy();
    expect(onFile).not.toHaveBeenCalled();
    const file = new File(["x"], "cv.pdf");
    pick(input, file);
    expect(screen.queryByText(NO_FILE_DROPPED)).toBeNull();
    expect(onFile.mock.calls).toEqual([[file]]);
  });

  it("takes nothing dragged over it while busy, and shows the upload ring", () => {
    const { zone, onFile } = show({ busy: true, progress: 0.426 });
    drag(zone, "dragenter");
    drag(zone, "drop", [new File(["a"], "a.pdf")]);
    expect(onFile).not.toHaveBeenCalled();
    const ring = screen.getByRole("progressbar", { name: "Uploading" });
    expect(ring.getAttribute("aria-valuenow")).toBe("43");
    cleanup();
    show({ busy: true });
    expect(screen.getByRole("progressbar", { name: "Uploading" }).hasAttribute("aria-valuenow")).toBe(false);
  });

  it("names the chosen file", () => {
    show({ file: { name: "resume.pdf" } });
    expect(screen.getByText("resume.pdf").textContent).toBe("resume.pdf (chosen; choose another file)");
  });
});

import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError, type Document } from "../api";
import { DocumentsStep } from "./DocumentsStep";

const RESUME = {
  id: "d-resume",
  title: "Resume",
  kind: "resume",
  filename: "resume.pdf",
  size_bytes: 48_000,
  created_at: "2024-03-01T10:00:00Z",
  status: "ready",
  text: "",
  editable: false,
} as unknown as Document;

// Every confirm dialog is answered yes.
const onConfirm = (e: Event) => (e as CustomEvent<{ resolve: (v: boolean) => void }>).detail.resolve(true);
beforeEach(() => window.addEventListener("velto:confirm", onConfirm));
afterEach(() => {
  window.removeEventListener("velto:confirm", onConfirm);
  cleanup();
});

function showStep() {
  const api = {
    uploadDocument: vi.fn(() => Promise.reject(new ApiError(413, "The file is too big for the server."))),
    createTextDocument: vi.fn(() => Promise.reject(new ApiError(500, "Storage is full."))),
    deleteDocument: vi.fn(() => Promise.reject(new ApiError(404, "Document not found."))),
    listStories: vi.fn(async () => []),
    listResumes: vi.fn(async () => []),
  };
  const onAdded = vi.fn(async () => {});
  const onDeleted = vi.fn(async () => {});
  render(<DocumentsStep docs={[RESUME]} sent={["d-resume"]} onToggle={() => {}} onAdded={onAdded} onDeleted={onDeleted} api={api as never} />);
  return { api, onAdded, onDeleted };
}

function choose(file: File) {
  const input = document.querySelector<HTMLInputElement>(".velto-dropzone-input")!;
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
}

const PASTED = "Ten years of security reviews, threat models and incident response.";

describe("the documents step after a refused request", () => {
  it.each<[string, () => void, string]>([
    ["an upload", () => choose(new File(["# notes"], "notes.md", { type: "text/markdown" })), "Upload failed: The file is too big for the server."],
    [
      "a pasted text",
      () => {
        fireEvent.click(screen.getByRole("button", { name: "Paste text instead" }));
        fireEvent.input(document.querySelector("#docs-paste-text")!, { target: { value: PASTED } });
        fireEvent.click(screen.getByRole("button", { name: "Save" }));
      },
      "Couldn't save: Storage is full.",
    ],
    ["a delete", () => fireEvent.click(screen.getByRole("button", { name: "Delete Resume" })), "Couldn't delete: Document not found."],
  ])("%s shows the backend's message and changes nothing", async (_name, act, text) => {
    const { onAdded, onDeleted } = showStep();
    act();
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect([onAdded.mock.calls.length, onDeleted.mock.calls.length]).toEqual([0, 0]);
  });

  it("a failed paste keeps the form open with the text", async () => {
    const { api } = showStep();
    fireEvent.click(screen.getByRole("button", { name: "Paste text instead" }));
    fireEvent.input(document.querySelector("#docs-paste-text")!, { target: { value: PASTED } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByRole("alert");
    expect(api.createTextDocument).toHaveBeenCalledWith({ title: "Resume", kind: "resume", text: PASTED });
    expect(document.querySelector<HTMLTextAreaElement>("#docs-paste-text")?.value).toBe(PASTED);
  });
});

describe("deleting from the documents step", () => {
  it("a document is deleted once: its Delete is disabled from the confirm to the reply", async () => {
    let done!: () => void;
    const { api, onDeleted } = showStep();
    api.deleteDocument.mockImplementation(() => new Promise<never>((resolve) => (done = resolve as () => void)));
    const button = screen.getByRole("button", { name: "Delete Resume" }) as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(api.deleteDocument).toHaveBeenCalledTimes(1));
    fireEvent.click(button);
    await new Promise((r) => setTimeout(r, 30));
    expect(api.deleteDocument).toHaveBeenCalledTimes(1);
    expect(button.disabled).toBe(true);
    done();
    await waitFor(() => expect(onDeleted).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(button.disabled).toBe(false));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

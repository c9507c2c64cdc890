// The setup screen's own failures (the document list, an interview from the tracker) and replies that
// land after the screen has moved on.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient, ApiError, type Document, type User } from "../api";
import { installFakeShell, uninstallFakeShell } from "../../test/fake-shell";
import SetupScreen from "./SetupScreen";

const USER = { id: "u1", email: "demo@velto.test", live_languages: ["en"], country: "GB" } as unknown as User;
const chrome = { onNavigate: () => {}, onNewSession: () => {} };

beforeEach(() => {
  localStorage.clear();
  const shell = installFakeShell();
  shell.answer("list_audio_devices", []);
  shell.answer("list_output_devices", []);
  shell.answer("list_audio_apps", []);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(globalThis, "fetch").mockRejectedValue(new TypeError("offline"));
  const quiet = { entitlements: {}, listWorkspaces: [], jobTracker: [], listStories: [], listResumes: [], preflight: { checks: [] }, listDocuments: [] };
  const api = apiClient as unknown as Record<string, () => Promise<unknown>>;
  for (const [name, value] of Object.entries(quiet)) vi.spyOn(api, name).mockResolvedValue(value);
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.restoreAllMocks();
});

const screenError = async () => (await screen.findByText((_t, el) => !!el?.classList.contains("setup-error"))).textContent;

describe("the setup screen's errors", () => {
  it.each<[string, Error, string]>([
    ["the backend's message", new ApiError(500, "Documents are resting."), "Documents are resting."],
    ["a failure without a message", new Error(""), "Couldn’t load documents."],
  ])("a failed document list shows %s", async (_name, err, text) => {
    vi.spyOn(apiClient, "listDocuments").mockRejectedValue(err);
    render(<SetupScreen user={USER} chrome={chrome} onSignedInAgain={() => {}} onStart={() => {}} />);
    expect(await screenError()).toBe(text);
  });

  it.each<[string, Error, string]>([
    ["the backend's message", new ApiError(404, "That interview is gone."), "That interview is gone."],
    ["a failure without a message", new Error(""), "Couldn't load that interview."],
  ])("an interview that fails to load shows %s", async (_name, err, text) => {
    const context = vi.spyOn(apiClient, "interviewSessionContext").mockRejectedValue(err);
    render(<SetupScreen user={USER} chrome={chrome} initialJobId="t-acme" onSignedInAgain={() => {}} onStart={() => {}} />);
    expect(await screenError()).toBe(text);
    expect(context.mock.calls[0]?.[0]).toBe("t-acme");
  });
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const doc = (id: string, title: string, kind: string, status = "ready") =>
  ({ id, title, kind, status, filename: null, size_bytes: 1000, created_at: "2025-03-01T10:00:00Z" }) as unknown as Document;
const RESUME = doc("d-resume", "Resume", "resume");
const JOB = doc("d-job", "Job description", "job_description");
const NOTES = doc("d-notes", "Notes", "notes", "processing");

const PLATFORM = { id: "w-platform", name: "Platform lead", session_count: 0, role: "Platform lead", session_type: "meeting", document_ids: ["d-resume"] };
const tomorrow = new Date(Date.now() + 86_400_000).toISOString();
const ACME_ENTRY = { id: "t-acme", company: "Acme", title: "Senior Security Engineer", status: "interviewing", status_at: tomorrow, next_at: tomorrow };
const ACME_CONTEXT = {
  title: "Interview · Senior Security Engineer",
  role: "Senior Security Engineer",
  company: "Acme",
  documents: [{ kind: "job_description" }],
  document_ids: ["d-job"],
  resume_included: true,
};

const mount = (props: { initialJobId?: string } = {}) =>
  render(<SetupScreen user={USER} chrome={chrome} onSignedInAgain={() => {}} onStart={() => {}} {...props} />);

function chooseFile(name: string) {
  const input = document.querySelector<HTMLInputElement>(".velto-dropzone-input")!;
  Object.defineProperty(input, "files", { value: [new File(["# notes"], name, { type: "text/markdown" })], configurable: true });
  fireEvent.change(input);
}

const checkbox = (name: string) => screen.queryByRole("checkbox", { name }) as HTMLInputElement | null;
const role = () => (document.querySelector("#setup-role") as HTMLInputElement).value;

describe("replies that land after the setup has moved on", () => {
  it("a document list asked for before an upload, answering after it, is not used: the defaults and the upload stay listed and picked", async () => {
    const first = deferred<Document[]>();
    const lists = vi.spyOn(apiClient, "listDocuments").mockReturnValueOnce(first.promise).mockResolvedValue([RESUME, JOB, NOTES]);
    vi.spyOn(apiClient, "uploadDocument").mockResolvedValue(NOTES);
    mount();
    screen.getByText("Loading your documents…");
    chooseFile("notes.md");
    await waitFor(() => expect(checkbox("Use Notes")?.checked).toBe(true));
    first.resolve([RESUME, JOB]);
    await new Promise((r) => setTimeout(r, 50));
    expect(lists).toHaveBeenCalledTimes(2);
    expect(["Use Resume", "Use Job description", "Use Notes"].map((n) => checkbox(n)?.checked)).toEqual([true, true, true]);
    expect(screen.getByText("3 of 20 picked")).toBeTruthy();
  });

  // The stored setup waits for an interview still loading when the documents arrive: one that loads
  // holds over it; one that fails leaves nothing imported, so the stored setup applies.
  it.each<[string, boolean, { role: string; type: RegExp; picks: boolean[] }]>([
    ["loads: the interview holds", true, { role: "Senior Security Engineer", type: /^Interview/, picks: [false, true] }],
    ["fails: the stored setup applies", false, { role: "Platform lead", type: /^Professional meeting/, picks: [true, false] }],
  ])("an interview still loading when the documents arrive %s", async (_name, loads, want) => {
    localStorage.setItem("velto.workspaceId", "w-platform");
    const first = deferred<Document[]>();
    vi.spyOn(apiClient, "listDocuments").mockReturnValueOnce(first.promise).mockResolvedValue([RESUME, JOB]);
    const setups = vi.spyOn(apiClient, "listWorkspaces").mockResolvedValue([PLATFORM] as never);
    vi.spyOn(apiClient, "jobTracker").mockResolvedValue([ACME_ENTRY] as never);
    const interview = deferred<unknown>();
    vi.spyOn(apiClient, "interviewSessionContext").mockReturnValue(interview.promise as never);
    mount();
    fireEvent.click(await screen.findByRole("button", { name: /Acme · Senior Security Engineer/ }));
    first.resolve([RESUME, JOB]);
    await waitFor(() => expect(setups).toHaveBeenCalled());
    await waitFor(() => expect(checkbox("Use Resume")).toBeTruthy());
    if (loads) interview.resolve(ACME_CONTEXT);
    else interview.reject(new ApiError(404, "That interview is gone."));
    await waitFor(() => expect(screen.queryByText("Loading…")).toBeNull());
    await new Promise((r) => setTimeout(r, 50));
    expect(role()).toBe(want.role);
    expect(screen.getByRole("radio", { name: want.type }).getAttribute("aria-checked")).toBe("true");
    expect([checkbox("Use Resume")?.checked, checkbox("Use Job description")?.checked]).toEqual(want.picks);
    expect((document.querySelector("#workspace-select") as HTMLSelectElement).value).toBe("w-platform");
  });

  it("a document whose delete worked leaves the list even when the reload fails", async () => {
    const yes = (e: Event) => (e as CustomEvent<{ resolve: (v: boolean) => void }>).detail.resolve(true);
    window.addEventListener("velto:confirm", yes);
    try {
      vi.spyOn(apiClient, "listDocuments").mockResolvedValueOnce([RESUME, JOB]).mockRejectedValue(new ApiError(503, "Documents are resting."));
      const remove = vi.spyOn(apiClient, "deleteDocument").mockResolvedValue(undefined as never);
      mount();
      await waitFor(() => expect(checkbox("Use Job description")?.checked).toBe(true));
      fireEvent.click(screen.getByRole("button", { name: "Delete Job description" }));
      expect(await screenError()).toBe("Documents are resting.");
      expect(remove).toHaveBeenCalledTimes(1);
      expect(checkbox("Use Job description")).toBeNull();
      expect(screen.queryByRole("button", { name: "Delete Job description" })).toBeNull();
      expect(screen.getByText("1 of 20 picked")).toBeTruthy();
    } finally {
      window.removeEventListener("velto:confirm", yes);
    }
  });

  it("the stored saved setup is not applied over an interview used while the documents load", async () => {
    localStorage.setItem("velto.workspaceId", "w-platform");
    const first = deferred<Document[]>();
    vi.spyOn(apiClient, "listDocuments").mockReturnValueOnce(first.promise).mockResolvedValue([RESUME, JOB]);
    const setups = vi.spyOn(apiClient, "listWorkspaces").mockResolvedValue([PLATFORM] as never);
    vi.spyOn(apiClient, "jobTracker").mockResolvedValue([ACME_ENTRY] as never);
    vi.spyOn(apiClient, "interviewSessionContext").mockResolvedValue(ACME_CONTEXT as never);
    mount();
    fireEvent.click(await screen.findByRole("button", { name: /Acme · Senior Security Engineer/ }));
    await screen.findByText("Loaded: The job post.");
    first.resolve([RESUME, JOB]);
    await waitFor(() => expect(setups).toHaveBeenCalled());
    await new Promise((r) => setTimeout(r, 50));
    expect(role()).toBe("Senior Security Engineer");
    expect(screen.getByRole("radio", { name: /^Interview/ }).getAttribute("aria-checked")).toBe("true");
    expect([checkbox("Use Job description")?.checked, checkbox("Use Resume")?.checked]).toEqual([true, false]);
  });

  it("a failed document list shows no loading line; the next list that loads clears the error", async () => {
    vi.spyOn(apiClient, "listDocuments").mockRejectedValueOnce(new ApiError(503, "Documents are resting.")).mockResolvedValue([RESUME, NOTES]);
    vi.spyOn(apiClient, "uploadDocument").mockResolvedValue(NOTES);
    mount();
    expect(await screenError()).toBe("Documents are resting.");
    expect(screen.queryByText("Loading your documents…")).toBeNull();
    chooseFile("notes.md");
    await waitFor(() => expect(checkbox("Use Notes")?.checked).toBe(true));
    expect(document.querySelector(".setup-error")).toBeNull();
  });
});

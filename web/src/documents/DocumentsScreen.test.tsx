// The documents screen against the stand-in backend, through its own client.
import { configure, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, uninstallFakeShell } from "../../test/fake-shell";
import { useStandIn } from "../../test/stand-in";
import { toastStore } from "../kit/toasts";
import DocumentsScreen from "./DocumentsScreen";

// Real HTTP to the stand-in: a busy machine may need more than the default second.
configure({ asyncUtilTimeout: 5000 });

const t = useStandIn();
const chrome = { onNavigate: () => {}, onNewSession: () => {} };

beforeEach(() => {
  for (const toast of toastStore.snapshot()) toastStore.dismiss(toast.id);
});

async function renderDocuments() {
  const view = render(<DocumentsScreen chrome={chrome} api={t.api} />);
  await screen.findByText(/^Your documents · \d+$/);
  return view;
}

const titles = () => [...document.querySelectorAll(".documents-row-title")].map((e) => e.textContent);
const writes = () => t.backend.requests().filter((r) => r.method !== "GET");
const toasts = () => toastStore.snapshot().map((t) => t.message);
const row = (title: string) => within(screen.getByText(title, { selector: ".documents-row-title" }).closest("li")!);

function confirms(answer: boolean) {
  const asked: string[] = [];
  const on = (e: Event) => {
    const d = (e as CustomEvent<{ title: string; resolve: (v: boolean) => void }>).detail;
    asked.push(d.title);
    d.resolve(answer);
  };
  window.addEventListener("velto:confirm", on);
  return { asked, stop: () => window.removeEventListener("velto:confirm", on) };
}

// A chosen file as the drop zone's chooser hands it over; `size` stands in for a large file's bytes.
function choose(file: File, size?: number) {
  if (size !== undefined) Object.defineProperty(file, "size", { value: size });
  const input = document.querySelector<HTMLInputElement>(".velto-dropzone-input")!;
  Object.defineProperty(input, "files", { value: [file], configurable: true });
  fireEvent.change(input);
}

describe("loading", () => {
  it("lists the backend's documents with their kind, size, date and status", async () => {
    t.backend.state.data.documents.push({
      id: "d-odd",
      title: "Scan",
      kind: "other",
      filename: "scan.pdf",
      size_bytes: 1_572_864,
      created_at: "2024-03-05T10:00:00Z",
      status: "failed",
      text: "",
      editable: false,
    });
    await renderDocuments();
    expect(screen.getByText("Your documents · 3")).toBeTruthy();
    expect(titles()).toEqual(["Resume", "Job description", "Scan"]);
    const resume = row("Resume");
    expect(resume.getByText(/^Resume · resume\.pdf · 47 KB · /)).toBeTruthy();
    expect(resume.getByText("Ready")).toBeTruthy();
    expect(row("Scan").getByText(/^Other · scan\.pdf · 1\.5 MB · /)).toBeTruthy();
    expect(row("Scan").getByText("Couldn’t read it")).toBeTruthy();
    expect(screen.getByText("Resume", { selector: ".documents-row-title" }).title).toBe("resume.pdf");
  });

  it("a failed load offers Retry in the list's place", async () => {
    t.backend.fault({ method: "GET", path: "/v1/documents", status: 500, body: { detail: "Documents are resting." }, times: null });
    render(<DocumentsScreen chrome={chrome} api={t.api} />);
    await screen.findByText("Documents are resting.");
    t.backend.clearFaults();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("Your documents · 2");
  });

  it("a document added after a failed load keeps the error and Retry until a load succeeds", async () => {
    t.backend.fault({ method: "GET", path: "/v1/documents", status: 500, body: { detail: "Documents are resting." }, times: null });
    render(<DocumentsScreen chrome={chrome} api={t.api} />);
    await screen.findByText("Documents are resting.");
    choose(new File(["# Prep notes"], "prep.md", { type: "text/markdown" }));
    await waitFor(() => expect(toasts()).toContain("Added prep.md"));
    expect(screen.getByText("Documents are resting.")).toBeTruthy();
    expect(screen.getByText("Your documents")).toBeTruthy();
    expect(titles()).toEqual([]);
    t.backend.clearFaults();
    fireEvent.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("Your documents · 3");
    expect(screen.queryByText("Documents are resting.")).toBeNull();
  });

  it("an empty account is invited to add its resume", async () => {
    t.backend.state.data.documents = [];
    await renderDocuments();
    expect(screen.getByText("No documents yet")).toBeTruthy();
    expect(screen.getByText("Add your resume and paste the job description so answers are specific to you.")).toBeTruthy();
  });
});

describe("adding a file", () => {
  it("a file of exactly 10 MB goes up as the chosen kind and lands on top", async () => {
    await renderDocuments();
    fireEvent.click(screen.getByRole("radio", { name: "Notes" }));
    expect(screen.getByText("It's saved as notes.")).toBeTruthy();
    choose(new File(["# Prep notes"], "prep.md", { type: "text/markdown" }), 10_485_760);
    await waitFor(() => expect(titles()[0]).toBe("prep"));
    const form = writes()[0]!.form!;
    expect(form).toEqual([
      { name: "file", filename: "prep.md", type: "text/markdown", size: 12 },
      { name: "kind", value: "notes" },
    ]);
    expect(toasts()).toContain("Added prep.md");
    expect(screen.getByText("Your documents · 3")).toBeTruthy();
  });

  it("one byte more is refused before any request", async () => {
    await renderDocuments();
    choose(new File(["x"], "big.pdf"), 10_485_761);
    await screen.findByText("That file is over 10 MB.");
    expect(writes()).toEqual([]);
  });

  it("a dropped file too large for the program to read gets the same size refusal", async () => {
    const shell = installFakeShell();
    try {
      shell.answer("plugin:drop|take_file", { name: "scans.pdf", size: 70 * 1024 * 1024 });
      await renderDocuments();
      const zone = document.querySelector(".velto-dropzone")!;
      const drop = new Event("Drop", { bubbles: true, cancelable: true });
      Object.defineProperty(drop, "dataTransfer", { value: { types: ["text/uri-list"], files: [], dropEffect: "none" } });
      fireEvent(zone, drop);
      await screen.findByText("That file is over 10 MB.");
      expect(zone.textContent).not.toContain("too large");
      expect(writes()).toEqual([]);
    } finally {
      uninstallFakeShell();
    }
  });

  it("a file the backend will not read shows its reason and keeps the list", async () => {
    await renderDocuments();
    choose(new File(["MZ"], "setup.exe"));
    await screen.findByText("Velto reads PDF, DOCX, TXT and MD files.");
    expect(titles()).toEqual(["Resume", "Job description"]);
  });
});

describe("pasting text", () => {
  const content = () => screen.getByLabelText("Content") as HTMLTextAreaElement;
  const save = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;

  it("Save waits for 20 characters that are not blanks", async () => {
    await renderDocuments();
    fireEvent.input(content(), { target: { value: `   ${"a".repeat(19)}   ` } });
    expect(save().disabled).toBe(true);
    fireEvent.input(content(), { target: { value: "a".repeat(20) } });
    expect(save().disabled).toBe(false);
  });

  it("a blank title takes the kind's label, the content goes as typed, and only the content clears", async () => {
    await renderDocuments();
    const typed = "  Team: platform security.\n\tOn-call every fourth week.  ";
    fireEvent.input(screen.getByLabelText("Title"), { target: { value: "   " } });
    fireEvent.change(screen.getByLabelText("Type"), { target: { value: "other" } });
    fireEvent.input(content(), { target: { value: typed } });
    fireEvent.click(save());
    await waitFor(() => expect(titles()[0]).toBe("Other"));
    expect(writes()[0]!.json).toEqual({ title: "Other", kind: "other", text: typed });
    expect(content().value).toBe("");
    expect((screen.getByLabelText("Type") as HTMLSelectElement).value).toBe("other");
    expect(toasts()).toContain("Saved to Documents");
  });

  it("a failed save says why and keeps what was typed", async () => {
    t.backend.fault({ method: "POST", path: "/v1/documents/text", status: 503, body: { detail: "Reading is paused." } });
    await renderDocuments();
    fireEvent.input(content(), { target: { value: "A long enough job post for the test." } });
    fireEvent.click(save());
    await screen.findByText("Reading is paused.");
    expect(content().value).toBe("A long enough job post for the test.");
    expect(titles()).toEqual(["Resume", "Job description"]);
  });
});

describe("showing and finding", () => {
  it("offers a kind only while it has documents; a search finds titles in any case", async () => {
    t.backend.state.data.documents.push({
      id: "d-cv",
      title: "my cv 2024",
      kind: "resume",
      filename: null,
      size_bytes: 0,
      created_at: "2024-01-01T00:00:00Z",
      status: "processing",
      text: "x",
      editable: true,
    });
    await renderDocuments();
    const show = screen.getByRole("radiogroup", { name: "Show" });
    expect(within(show).getAllByRole("radio").map((r) => r.textContent)).toEqual(["All 3", "Resume 2", "Job description 1"]);
    fireEvent.input(screen.getByRole("searchbox", { name: "Search documents" }), { target: { value: "CV" } });
    expect(titles()).toEqual(["my cv 2024"]);
    expect(row("my cv 2024").getByText("Reading…")).toBeTruthy();
    fireEvent.input(screen.getByRole("searchbox", { name: "Search documents" }), { target: { value: "nothing like it" } });
    expect(screen.getByText("No documents match.")).toBeTruthy();
  });

  it("deleting the last document of the kind shown goes back to all", async () => {
    const c = confirms(true);
    try {
      await renderDocuments();
      fireEvent.click(within(screen.getByRole("radiogroup", { name: "Show" })).getByRole("radio", { name: "Job description 1" }));
      expect(titles()).toEqual(["Job description"]);
      fireEvent.click(screen.getByRole("button", { name: "Delete Job description" }));
      await waitFor(() => expect(titles()).toEqual(["Resume"]));
      const show = screen.getByRole("radiogroup", { name: "Show" });
      expect(within(show).getByRole("radio", { name: "All 1" }).getAttribute("aria-checked")).toBe("true");
    } finally {
      c.stop();
    }
  });
});

describe("deleting", () => {
  it.each([
    [true, ["Job description"], ["DELETE /v1/documents/d-resume"]],
    [false, ["Resume", "Job description"], []],
  ])("answering %s to the confirmation", async (answer, left, sent) => {
    const c = confirms(answer);
    try {
      await renderDocuments();
      fireEvent.click(screen.getByRole("button", { name: "Delete Resume" }));
      await waitFor(() => expect(c.asked).toEqual(["Delete “Resume”?"]));
      await waitFor(() => expect(titles()).toEqual(left));
      expect(writes().map((r) => `${r.method} ${r.path}`)).toEqual(sent);
    } finally {
      c.stop();
    }
  });

  it("a second press while the delete runs sends nothing more", async () => {
    const c = confirms(true);
    t.backend.fault({ method: "DELETE", path: "/v1/documents/d-resume", delayMs: 300 });
    try {
      await renderDocuments();
      fireEvent.click(screen.getByRole("button", { name: "Delete Resume" }));
      await waitFor(() => expect(c.asked).toHaveLength(1));
      await new Promise((r) => setTimeout(r, 50));
      fireEvent.click(screen.getByRole("button", { name: "Delete Resume" }));
      await waitFor(() => expect(titles()).toEqual(["Job description"]));
      await new Promise((r) => setTimeout(r, 100));
      expect(writes().map((r) => `${r.method} ${r.path}`)).toEqual(["DELETE /v1/documents/d-resume"]);
      expect(c.asked).toHaveLength(1);
      expect(document.querySelector(".velto-notice")).toBeNull();
    } finally {
      c.stop();
    }
  });

  it("a failed delete keeps the row and says why", async () => {
    const c = confirms(true);
    t.backend.fault({ method: "DELETE", path: "/v1/documents/d-resume", status: 500, body: { detail: "Locked for review." } });
    try {
      await renderDocuments();
      fireEvent.click(screen.getByRole("button", { name: "Delete Resume" }));
      await screen.findByText("Locked for review.");
      expect(titles()).toEqual(["Resume", "Job description"]);
    } finally {
      c.stop();
    }
  });
});

describe("editing", () => {
  const dialog = () => within(screen.getByRole("dialog", { name: "Edit document" }));
  const patch = () => writes().find((r) => r.method === "PATCH");

  it("a file whose text is not stored changes only its title and type", async () => {
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Resume" }));
    await dialog().findByText(/only the title and type can be changed/);
    expect(dialog().queryByLabelText("Content")).toBeNull();
    fireEvent.input(dialog().getByLabelText("Title"), { target: { value: "Resume 2024" } });
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(titles()).toEqual(["Resume 2024", "Job description"]));
    expect(patch()!.json).toEqual({ title: "Resume 2024", kind: "resume" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("stored text can be edited; a blank title keeps the old one", async () => {
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    const text = (await dialog().findByLabelText("Content")) as HTMLTextAreaElement;
    expect(text.value).toBe("Acme is hiring a Senior Security Engineer to lead product security reviews.");
    fireEvent.input(dialog().getByLabelText("Title"), { target: { value: "  " } });
    fireEvent.change(dialog().getByLabelText("Type"), { target: { value: "notes" } });
    fireEvent.input(text, { target: { value: "Acme hires a security lead." } });
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(patch()).toBeTruthy());
    expect(patch()!.json).toEqual({ title: "Job description", kind: "notes", text: "Acme hires a security lead." });
    await waitFor(() => expect(row("Job description").getByText(/^Notes · /)).toBeTruthy());
  });

  it("blanked text is not sent; a refused save stays open with the reason", async () => {
    t.backend.fault({ method: "PATCH", path: "/v1/documents/d-job", status: 409, body: { detail: "Someone else is editing it." } });
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    fireEvent.input(await dialog().findByLabelText("Content"), { target: { value: "   " } });
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    await dialog().findByText("Someone else is editing it.");
    expect(patch()!.json).toEqual({ title: "Job description", kind: "job_description" });
    expect(titles()).toEqual(["Resume", "Job description"]);
  });

  it("opening another document shows its skeleton, never the last one's form", async () => {
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    fireEvent.input(await dialog().findByLabelText("Content"), { target: { value: "Acme hires a security lead." } });
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    t.backend.fault({ method: "GET", path: "/v1/documents/d-resume/text", delayMs: 300 });
    // A plain click, outside act(): the sheet's first paint is checked before its effects run.
    screen.getByRole("button", { name: "Edit Resume" }).click();
    await Promise.resolve();
    await Promise.resolve();
    const sheet = screen.getByRole("dialog", { name: "Edit document" });
    expect(sheet.querySelector("input")).toBeNull();
    expect(sheet.textContent).not.toContain("Saving…");
    expect(within(sheet).queryByRole("button", { name: "Save changes" })).toBeNull();
    await dialog().findByText(/only the title and type can be changed/);
    expect((dialog().getByLabelText("Title") as HTMLInputElement).value).toBe("Resume");
    expect(dialog().getByRole("button", { name: "Save changes" }).textContent).toBe("Save changes");
  });

  it("reopening a document after Cancel starts on its skeleton, never on the discarded edits", async () => {
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    fireEvent.input(await dialog().findByLabelText("Title"), { target: { value: "Discarded title" } });
    fireEvent.click(dialog().getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    t.backend.fault({ method: "GET", path: "/v1/documents/d-job/text", delayMs: 300 });
    // A plain click, outside act(): the sheet's first paint is checked before its effects run.
    screen.getByRole("button", { name: "Edit Job description" }).click();
    await Promise.resolve();
    await Promise.resolve();
    expect(screen.getByRole("dialog", { name: "Edit document" }).querySelector("input")).toBeNull();
    expect(((await dialog().findByLabelText("Title")) as HTMLInputElement).value).toBe("Job description");
  });

  it.each([
    ["goes through: the row changes, the other sheet stays open with its edits", undefined, "Job post"],
    ["fails: the reason shows on the screen, not in the other document's form", 409, "Job description"],
  ])("a save that lands after Cancel and Edit of another document %s", async (_name, status, rowTitle) => {
    t.backend.fault({ method: "PATCH", path: "/v1/documents/d-job", delayMs: 600, ...(status ? { status, body: { detail: "Someone else is editing it." } } : {}) });
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    fireEvent.input(await dialog().findByLabelText("Title"), { target: { value: "Job post" } });
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    fireEvent.click(dialog().getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Edit Resume" }));
    fireEvent.input(await dialog().findByLabelText("Title"), { target: { value: "Resume 2025" } });
    await waitFor(() => expect(t.backend.requests().some((r) => r.method === "PATCH")).toBe(true));
    if (status) await screen.findByText("Someone else is editing it.");
    else await waitFor(() => expect(titles()).toContain("Job post"));
    await new Promise((r) => setTimeout(r, 50));
    expect(titles()).toEqual(["Resume", rowTitle]);
    // Still open, not on its way out.
    expect(document.querySelector(".velto-modal.is-leaving")).toBeNull();
    expect((dialog().getByLabelText("Title") as HTMLInputElement).value).toBe("Resume 2025");
    expect(dialog().queryByRole("alert")).toBeNull();
    expect(dialog().getByRole("button", { name: "Save changes" }).textContent).toBe("Save changes");
  });

  it.each([
    ["goes through: the sheet shows what it saved, and saving again keeps it", undefined, "Job post", "Acme hires a security lead."],
    ["fails: the reason shows on the screen, and the sheet what the document still holds", 409, "Job description", "Acme is hiring a Senior Security Engineer to lead product security reviews."],
  ])("a save that lands after Cancel and Edit of the same document %s", async (_name, status, title, text) => {
    t.backend.fault({ method: "PATCH", path: "/v1/documents/d-job", delayMs: 600, ...(status ? { status, body: { detail: "Someone else is editing it." } } : {}) });
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    fireEvent.input(await dialog().findByLabelText("Title"), { target: { value: "Job post" } });
    fireEvent.input(dialog().getByLabelText("Content"), { target: { value: "Acme hires a security lead." } });
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    fireEvent.click(dialog().getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Edit Job description" }));
    if (status) await screen.findByText("Someone else is editing it.");
    else await waitFor(() => expect(titles()).toContain("Job post"));
    expect(((await dialog().findByLabelText("Title")) as HTMLInputElement).value).toBe(title);
    expect((dialog().getByLabelText("Content") as HTMLTextAreaElement).value).toBe(text);
    expect(dialog().queryByRole("alert")).toBeNull();
    fireEvent.click(dialog().getByRole("button", { name: "Save changes" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const patches = writes().filter((r) => r.method === "PATCH");
    expect(patches.map((r) => (r.json as { title: string }).title)).toEqual(["Job post", title]);
    expect(titles()).toEqual(["Resume", title]);
  });

  it("a text that cannot be opened leaves title and type editable", async () => {
    t.backend.fault({ method: "GET", path: "/v1/documents/d-resume/text", status: 500, body: { detail: "The text store is down." } });
    await renderDocuments();
    fireEvent.click(screen.getByRole("button", { name: "Edit Resume" }));
    await dialog().findByText("The text store is down.");
    expect((dialog().getByLabelText("Title") as HTMLInputElement).value).toBe("Resume");
    expect(dialog().queryByLabelText("Content")).toBeNull();
    fireEvent.click(dialog().getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(writes()).toEqual([]);
  });
});

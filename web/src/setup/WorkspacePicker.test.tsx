import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError, type SetupChoices } from "../api";
import type { Workspace } from "./documents";
import { WorkspacePicker } from "./WorkspacePicker";

afterEach(cleanup);

const ACME: Workspace = {
  id: "w-acme",
  name: "Acme",
  company: "Acme",
  session_count: 2,
  role: "Engineer",
  session_type: "interview",
  language: "en",
  answer_language: null,
  length: "auto",
  style: "natural",
  auto_answer: true,
  notes: null,
  document_ids: ["d1"],
};

// The current choices differ from the saved role, so "Update" is offered.
const CHOICES: SetupChoices = {
  role: "Lead",
  sessionType: "interview",
  language: "en",
  answerLanguage: null,
  length: "auto",
  style: "natural",
  autoAnswer: true,
  notes: null,
  documentIds: ["d1"],
};

const refuse = (text: string) => vi.fn(() => Promise.reject(new ApiError(500, text)));

function showPicker() {
  const api = {
    createWorkspace: refuse("The name is taken."),
    updateWorkspace: refuse("That setup is locked."),
    deleteWorkspace: refuse("That setup is in use."),
  };
  const onChoose = vi.fn();
  const reload = vi.fn(async () => [ACME]);
  render(<WorkspacePicker list={[ACME]} selectedId="w-acme" choices={CHOICES} onChoose={onChoose} reload={reload} api={api as never} />);
  return { api, onChoose, reload };
}

const status = () => screen.findByRole("status");
const enabled = (name: string) => {
  const b = screen.getByRole("button", { name });
  return !(b as HTMLButtonElement).disabled && b.getAttribute("aria-disabled") !== "true";
};

describe("the saved-setup picker after a refused request", () => {
  it("a failed save shows the error in the status line and keeps the name field", async () => {
    const { api, onChoose, reload } = showPicker();
    fireEvent.click(screen.getByRole("button", { name: "Save as new setup" }));
    fireEvent.input(screen.getByLabelText("Name of the new setup"), { target: { value: "Lead prep" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect((await status()).textContent).toBe("The name is taken.");
    expect(api.createWorkspace).toHaveBeenCalledWith(CHOICES, "Lead prep");
    expect([reload.mock.calls.length, onChoose.mock.calls.length]).toEqual([0, 0]);
    expect((screen.getByLabelText("Name of the new setup") as HTMLInputElement).value).toBe("Lead prep");
    await waitFor(() => expect(enabled("Save")).toBe(true));
  });

  it("a failed update shows the error and leaves the buttons usable", async () => {
    const { api } = showPicker();
    fireEvent.click(screen.getByRole("button", { name: "Update “Acme”" }));
    expect((await status()).textContent).toBe("That setup is locked.");
    expect(api.updateWorkspace).toHaveBeenCalledWith("w-acme", CHOICES, { name: "Acme", company: "Acme" });
    await waitFor(() => expect(enabled("Update “Acme”")).toBe(true));
    expect(screen.queryByText("Setup updated.")).toBeNull();
  });

  it("a failed delete shows the error, keeps the setup chosen and the question open", async () => {
    const { api, onChoose } = showPicker();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(screen.getByText("Delete “Acme”? Documents and past sessions stay.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect((await status()).textContent).toBe("That setup is in use.");
    expect(api.deleteWorkspace).toHaveBeenCalledWith("w-acme");
    expect(onChoose).not.toHaveBeenCalled();
    expect((screen.getByLabelText("Saved setup") as HTMLSelectElement).value).toBe("w-acme");
    await waitFor(() => expect(enabled("Keep")).toBe(true));
  });
});

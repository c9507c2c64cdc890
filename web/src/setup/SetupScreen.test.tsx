// The setup screen's own failures: the document list and an interview from the tracker.
import { cleanup, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { apiClient, ApiError, type User } from "../api";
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

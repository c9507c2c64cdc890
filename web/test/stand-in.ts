// A screen's tests against the stand-in backend: one server for the test file, reset before each test,
// a REST client pointed at it and signed in, and the fake shell.
import { cleanup } from "@testing-library/preact";
import { afterEach, beforeEach, vi } from "vitest";
import { setAuthToken } from "../src/api";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "./fake-shell";
import { useStandInServer, type StandInServer } from "./stand-in-server";

/** `api` is signed in with the stand-in's demo account. */
export interface StandIn extends StandInServer {
  shell: FakeShell;
}

export function useStandIn(): StandIn {
  const t = useStandInServer() as StandIn;
  beforeEach(() => {
    localStorage.clear();
    t.shell = installFakeShell();
    setAuthToken(t.backend.signIn());
  });
  afterEach(async () => {
    cleanup();
    // Requests of the screen just left land before the next test resets the backend.
    await (window as unknown as { happyDOM?: { waitUntilComplete(): Promise<void> } }).happyDOM?.waitUntilComplete();
    uninstallFakeShell();
    setAuthToken(null);
    vi.restoreAllMocks();
  });
  return t;
}

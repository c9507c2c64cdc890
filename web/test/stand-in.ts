// A screen's tests against the stand-in backend: one server for the test file, reset before each test,
// a REST client pointed at it and signed in, and the fake shell.
import { cleanup } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";
import { startFakeBackend, type FakeBackend } from "../../test/fake-backend/server.mjs";
import { clientContext, setAuthToken, type ApiClient } from "../src/api";
import { createApiClient } from "../src/api/endpoints";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "./fake-shell";

export interface StandIn {
  backend: FakeBackend;
  /** A client of the stand-in, signed in with its demo account. */
  api: ApiClient;
  shell: FakeShell;
}

export function useStandIn(): StandIn {
  const t = {} as StandIn;
  beforeAll(async () => {
    t.backend = await startFakeBackend({ port: 0 });
  });
  afterAll(async () => {
    await t.backend.stop();
  });
  beforeEach(() => {
    t.backend.reset();
    localStorage.clear();
    t.shell = installFakeShell();
    t.api = createApiClient(clientContext(t.backend.url));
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

// The stand-in backend for one test file: one server, reset before each test, and a REST client of it.
// Free of the DOM, so node-environment tests use it too.
import { afterAll, beforeAll, beforeEach } from "vitest";
import { startFakeBackend, type FakeBackend } from "../../test/fake-backend/server.mjs";
import { clientContext, type ApiClient } from "../src/api";
import { createApiClient } from "../src/api/endpoints";

export interface StandInServer {
  backend: FakeBackend;
  api: ApiClient;
}

export function useStandInServer(): StandInServer {
  const t = {} as StandInServer;
  beforeAll(async () => {
    t.backend = await startFakeBackend({ port: 0 });
    t.api = createApiClient(clientContext(t.backend.url));
  });
  afterAll(async () => {
    await t.backend.stop();
  });
  beforeEach(() => {
    t.backend.reset();
  });
  return t;
}

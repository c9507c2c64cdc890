// The server address chosen at page load, and changing it with saveApiUrl.
import { describe, expect, it, vi } from "vitest";

async function loadPage(stored: string | null, clearToken: () => Promise<unknown> = async () => null) {
  vi.resetModules();
  const log: string[] = [];
  const config = await import("./config");
  config.configureApiHost({
    getItem: (key) => (key === "velto.apiUrl" ? stored : null),
    setItem: (key, value) => void log.push(`set ${key}=${value}`),
    removeItem: (key) => void log.push(`remove ${key}`),
    clearToken: async () => {
      log.push("clear start");
      await clearToken();
      log.push("clear done");
    },
    reload: () => void log.push("reload"),
  });
  const client = await import("./client");
  return { client, log };
}

const later = () => new Promise((r) => setTimeout(r, 20));

describe("server selected at page load", () => {
  it.each([
    [null, "default"],
    ["http://192.168.1.5:8000", "default"],
    ["https://velto-api.fly.dev", "default"],
    ["http://localhost:8000/", "http://localhost:8000"],
    ["http://localhost:9000/", "http://localhost:9000"],
    ["https://api.example.com//", "https://api.example.com"],
  ])("stored %j", async (stored, expected) => {
    const { client } = await loadPage(stored);
    const base = expected === "default" ? client.DEFAULT_API_URL : expected;
    expect(client.DEFAULT_API_URL).not.toMatch(/\/$/);
    expect(client.apiBaseUrl).toBe(base);
    expect(client.isCustomServer).toBe(base !== client.DEFAULT_API_URL);
  });
});

describe("saveApiUrl", () => {
  it("keeps the token when the server stays the same", async () => {
    const { client, log } = await loadPage(null);
    await client.saveApiUrl(`${client.DEFAULT_API_URL}/`);
    await client.saveApiUrl(null);
    await client.saveApiUrl("https://velto-api.fly.dev"); // retired: still the default server
    expect(log).toEqual([
      `set velto.apiUrl=${client.DEFAULT_API_URL}/`,
      "reload",
      "remove velto.apiUrl",
      "reload",
      "set velto.apiUrl=https://velto-api.fly.dev",
      "reload",
    ]);
  });

  it("deletes the stored token, and waits for it, before storing and reloading", async () => {
    const { client, log } = await loadPage(null, later);
    await client.saveApiUrl("https://api.example.com");
    expect(log).toEqual(["clear start", "clear done", "set velto.apiUrl=https://api.example.com", "reload"]);
  });

  it("going back to the built-in server from a custom one also deletes the token", async () => {
    const { client, log } = await loadPage("https://api.example.com", later);
    await client.saveApiUrl("");
    expect(log).toEqual(["clear start", "clear done", "remove velto.apiUrl", "reload"]);
  });

  it("a failed delete blocks the change", async () => {
    const { client, log } = await loadPage(null, () => Promise.reject("The name org.freedesktop.secrets was not provided"));
    await expect(client.saveApiUrl("https://api.example.com")).rejects.toThrow(
      "The name org.freedesktop.secrets was not provided",
    );
    expect(log).toEqual(["clear start"]);
  });
});

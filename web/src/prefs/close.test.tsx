import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import {
  CONFIRM_QUIT_EVENT,
  CloseDialog,
  billingUrl,
  closeDecision,
  mentorShareUrl,
  reportProblemUrl,
  requestClose,
  trayTarget,
  webLink,
} from "./close";
import { CLOSE_REQUESTED_EVENT } from "../native/native";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
});

// Lets pending effects (the focus trap) and promise callbacks run.
const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));
const dialog = () => screen.queryByRole("dialog", { name: "Close Velto?" });
const outcome = () => {
  if (shell.callsOf("quit_app").length) return "quit";
  if (shell.callsOf("plugin:window|hide").length) return "hide";
  return dialog() ? "dialog" : "nothing";
};

describe("close request", () => {
  const cases: Array<[string | null, boolean, string]> = [
    [null, false, "dialog"],
    ["ask", false, "dialog"],
    ["tray", false, "hide"],
    ["quit", false, "quit"],
    ["garbage", false, "dialog"],
    ["ask", true, "dialog"],
    ["tray", true, "dialog"],
    ["quit", true, "dialog"],
    ["garbage", true, "dialog"],
  ];

  it.each(cases)("action %s, live %s → %s (pure rule)", (action, live, expected) => {
    const decision = closeDecision(action ?? "ask", live);
    expect(decision === "ask" ? "dialog" : decision).toBe(expected);
  });

  for (const source of ["window", "requestClose"] as const) {
    it.each(cases)(`${source}: action %s, live %s → %s`, async (action, live, expected) => {
      if (action !== null) localStorage.setItem("velto.closeAction", action);
      render(<CloseDialog liveActive={live} />);
      await flush();
      if (source === "window") shell.fire(CLOSE_REQUESTED_EVENT);
      else requestClose();
      await flush();
      expect(outcome()).toBe(expected);
      expect(!!screen.queryByText(/A live session is running/)).toBe(expected === "dialog" && live);
    });
  }

  it("reads the live flag at the time of the request", async () => {
    localStorage.setItem("velto.closeAction", "quit");
    const view = render(<CloseDialog liveActive={true} />);
    await flush();
    view.rerender(<CloseDialog liveActive={false} />);
    requestClose();
    await flush();
    expect(outcome()).toBe("quit");
  });

  it("remembers a choice only when ticked, and the box is unticked on every opening", async () => {
    render(<CloseDialog liveActive={true} />);
    await flush();
    requestClose();
    await flush();
    expect(document.activeElement?.textContent).toContain("Hide to tray");
    const box = () => screen.getByRole("checkbox", { name: /Remember my choice/ }) as HTMLInputElement;
    fireEvent.click(box());
    expect(box().checked).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(dialog()).toBeNull();
    requestClose();
    await flush();
    expect(box().checked).toBe(false);
    fireEvent.click(box());
    fireEvent.click(screen.getByRole("button", { name: /Hide to tray/ }));
    await flush();
    expect(localStorage.getItem("velto.closeAction")).toBe("tray");
    expect(shell.callsOf("plugin:window|hide")).toHaveLength(1);
  });

  it("a stored tray choice hides at once once the live screen is gone", async () => {
    localStorage.setItem("velto.closeAction", "tray");
    const view = render(<CloseDialog liveActive={false} />);
    await flush();
    requestClose();
    await flush();
    expect(dialog()).toBeNull();
    expect(shell.callsOf("plugin:window|hide")).toHaveLength(1);
    view.unmount();
    requestClose();
    expect(shell.callsOf("plugin:window|hide")).toHaveLength(1);
  });

  it("Escape closes the dialog without acting", async () => {
    render(<CloseDialog liveActive={false} />);
    await flush();
    requestClose();
    await flush();
    fireEvent.keyDown(document, { key: "Escape" });
    await flush();
    expect(dialog()).toBeNull();
    expect(shell.callsOf("quit_app")).toHaveLength(0);
    expect(shell.callsOf("plugin:window|hide")).toHaveLength(0);
  });
});

describe("confirm quit from the tray", () => {
  it.each([
    [false, "quit"],
    [true, "dialog"],
  ])("live %s → %s, whatever the stored action", async (live, expected) => {
    localStorage.setItem("velto.closeAction", "tray");
    render(<CloseDialog liveActive={live} />);
    await flush();
    shell.fire(CONFIRM_QUIT_EVENT);
    await flush();
    expect(outcome()).toBe(expected);
    expect(shell.callsOf("quit_app")[0] ?? null).toEqual(expected === "quit" ? {} : null);
  });
});

describe("tray routing", () => {
  const items = ["new-session", "history", "settings", "web"] as const;
  const routes = ["boot", "login", "live", "home", "setup", "documents", "history", "settings"];
  const expected = (route: string, item: (typeof items)[number]) => {
    if (item === "web") return "web";
    if (["boot", "login", "live"].includes(route)) return null;
    return item === "new-session" ? "setup" : item;
  };
  it.each(routes.flatMap((r) => items.map((i) => [r, i] as const)))("on %s, %s", (route, item) => {
    expect(trayTarget(route, item)).toBe(expected(route, item));
  });
});

describe("web links", () => {
  it.each([
    ["https://app.velto.io", "/", "tray", "https://app.velto.io/?utm_source=velto-desktop&utm_campaign=tray"],
    ["https://app.velto.io/", "/jobs/tracker", "home-upcoming", "https://app.velto.io/jobs/tracker?utm_source=velto-desktop&utm_campaign=home-upcoming"],
    // An absolute path replaces the base's own path; a relative one goes under it.
    ["https://example.com/velto", "/", "settings", "https://example.com/?utm_source=velto-desktop&utm_campaign=settings"],
    ["https://example.com/velto", "pricing", "home-promo", "https://example.com/velto/pricing?utm_source=velto-desktop&utm_campaign=home-promo"],
    // Existing parameters stay; the campaign ones go last, replacing any of the same name.
    ["https://app.velto.io", "/x?utm_campaign=x&a=1", "report", "https://app.velto.io/x?a=1&utm_source=velto-desktop&utm_campaign=report"],
    // A path that leaves the web app's origin falls back to the base.
    ["https://app.velto.io", "https://evil.example/phish", "home-due-today", "https://app.velto.io/?utm_source=velto-desktop&utm_campaign=home-due-today"],
    ["https://app.velto.io", "//evil.example/x", "home-due-today", "https://app.velto.io/?utm_source=velto-desktop&utm_campaign=home-due-today"],
    ["https://app.velto.io", "javascript:alert(1)", "home-promo", "https://app.velto.io/?utm_source=velto-desktop&utm_campaign=home-promo"],
  ])("%s + %s (%s)", (base, path, campaign, url) => {
    expect(webLink(base, path, campaign)).toBe(url);
  });

  it("report, mentor and billing links", () => {
    expect(reportProblemUrl("https://app.velto.io")).toBe(
      "https://app.velto.io/contact?topic=report&utm_source=velto-desktop&utm_campaign=report",
    );
    expect(mentorShareUrl("https://app.velto.io", "a b/c")).toBe(
      "https://app.velto.io/sessions/a%20b%2Fc?utm_source=velto-desktop&utm_campaign=history#mentor",
    );
    expect(billingUrl(undefined, "https://app.velto.io/")).toBe("https://app.velto.io/billing");
    expect(billingUrl("pack 10", "https://app.velto.io")).toBe("https://app.velto.io/billing?pack=pack%2010");
  });
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { useEffect } from "preact/hooks";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, uninstallFakeShell, type FakeShell } from "../../test/fake-shell";
import { apiClient, currentAuthToken, setAuthToken } from "../api";
import { App, CLEAR_TOKEN_FAILED } from "./App";
import { AccountMenu } from "../prefs/chrome";
import { toastStore } from "../kit/toasts";

// Stub screens record their props; each renders the real header so the navigation keys are live.
const seen = vi.hoisted(() => ({ props: {} as Record<string, Record<string, unknown>>, mounts: {} as Record<string, number> }));

vi.mock("./screens", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./screens")>();
  const { AppHeader } = await import("../prefs/chrome");
  const stub = (name: string) => {
    function Stub(props: Record<string, unknown>) {
      seen.props[name] = props;
      useEffect(() => {
        seen.mounts[name] = (seen.mounts[name] ?? 0) + 1;
      }, []);
      const chrome = props.chrome as { onNavigate: () => void; onNewSession: () => void } | undefined;
      return (
        <div data-stub={name}>
          {chrome && <AppHeader onNavigate={chrome.onNavigate} onNewSession={chrome.onNewSession} />}
          {name}
        </div>
      );
    }
    return { Screen: Stub, prefetch: () => Promise.resolve() };
  };
  return {
    ...actual,
    queueIdlePrefetch: () => () => {},
    SCREENS: {
      setup: stub("setup"),
      live: stub("live"),
      history: stub("history"),
      settings: stub("settings"),
      documents: stub("documents"),
      onboarding: stub("onboarding"),
    },
  };
});

vi.mock("../account/SignInScreen", () => ({
  SignInScreen: () => <div data-stub="login">sign in</div>,
}));

const USER = { email: "ann@velto.test", name: "Ann Smith", email_verified: true, approval_pending: false, store_transcripts: true, country: null };

type Reply = { status: number; body?: unknown } | "offline";
let meReplies: Reply[] = [];
let meCalls: Array<string | null> = [];

function fakeFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const url = new URL(String(input));
  const headers = new Headers(init?.headers);
  if (url.pathname === "/v1/auth/me") {
    meCalls.push(headers.get("Authorization"));
    const reply = meReplies.length > 1 ? meReplies.shift()! : meReplies[0]!;
    if (reply === "offline") return Promise.reject(new TypeError("Failed to fetch"));
    return Promise.resolve(new Response(JSON.stringify(reply.body ?? { detail: "no" }), { status: reply.status }));
  }
  if (url.pathname === "/v1/auth/config") return Promise.resolve(new Response(JSON.stringify({ google: false })));
  return Promise.resolve(new Response(JSON.stringify({ detail: "Not found." }), { status: 404 }));
}

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
  localStorage.clear();
  localStorage.setItem("velto.desktop.onboarded", "finished");
  meReplies = [{ status: 200, body: USER }];
  meCalls = [];
  seen.props = {};
  seen.mounts = {};
  vi.stubGlobal("fetch", vi.fn(fakeFetch));
});
afterEach(() => {
  cleanup();
  uninstallFakeShell();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  setAuthToken(null);
  for (const t of toastStore.snapshot()) toastStore.dismiss(t.id);
});

const settle = () => act(() => new Promise<void>((r) => setTimeout(r, 5)));
const routeName = () => document.querySelector(".app-frame")?.getAttribute("data-route");

async function boot(token: string | null | { reject: string }) {
  if (token && typeof token === "object") shell.reject("load_token", token.reject);
  else shell.answer("load_token", token);
  render(<App />);
  for (let i = 0; i < 5 && routeName() === "boot"; i++) await settle();
  await settle();
}

describe("boot", () => {
  it.each([
    ["no token", null, null, "login", 0, 0],
    ["load_token rejects", { reject: "No Secret Service" }, null, "login", 0, 0],
    ["me answers", "tok", { status: 200, body: USER }, "home", 1, 0],
    ["me 401", "tok", { status: 401 }, "login", 1, 1],
    ["me 403", "tok", { status: 403 }, "login", 1, 1],
    ["offline", "tok", "offline", "home", 1, 0],
  ] as const)("%s", async (_name, token, reply, route, meCount, clears) => {
    if (reply) meReplies = [reply as Reply];
    await boot(token as string | null);
    expect(routeName()).toBe(route);
    expect(meCalls).toEqual(Array(meCount).fill("Bearer tok"));
    expect(shell.callsOf("clear_token")).toHaveLength(clears);
    if (clears) expect(currentAuthToken()).toBeNull();
    if (route === "home") expect(!!document.querySelector(".account-button")).toBe(reply !== "offline");
  });

  it("offline: focus, online and the 30 s timer retry until a user loads, then stop", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    meReplies = ["offline", "offline", "offline", "offline", { status: 200, body: USER }];
    await boot("tok");
    expect(routeName()).toBe("home");

    // Meanwhile the settings route shows the offline block.
    fireEvent.keyDown(window, { key: "4", ctrlKey: true });
    await settle();
    expect(screen.getByText("Velto can't reach your account right now. Check your internet connection.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await settle();
    expect(routeName()).toBe("home");

    window.dispatchEvent(new Event("focus"));
    await settle();
    window.dispatchEvent(new Event("online"));
    await settle();
    expect(meCalls).toHaveLength(3);
    vi.advanceTimersByTime(30_000);
    await settle();
    expect(meCalls).toHaveLength(4);
    vi.advanceTimersByTime(30_000);
    await settle();
    expect(meCalls).toHaveLength(5);
    expect(document.querySelector(".account-button")).toBeTruthy();

    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("online"));
    vi.advanceTimersByTime(90_000);
    await settle();
    expect(meCalls).toHaveLength(5);
  });

  it("the sign-in route expands the window; a stored always-on-top off is applied once", async () => {
    localStorage.setItem("velto.desktop.alwaysOnTop", "false");
    await boot(null);
    expect(shell.callsOf("plugin:window|set_size").at(-1)).toMatchObject({ width: 920, height: 680 });
    expect(shell.callsOf("plugin:window|set_always_on_top")).toEqual([{ value: false }]);
  });

  it("a sign-out whose clear_token fails still signs out and says so", async () => {
    shell.reject("clear_token", "Secret Service unavailable");
    meReplies = [{ status: 401 }];
    await boot("tok");
    expect(routeName()).toBe("login");
    expect(toastStore.snapshot().map((t) => t.message)).toEqual([CLEAR_TOKEN_FAILED]);
  });
});

describe("unauthorized replies", () => {
  it("on home: to login, with the stored token deleted once", async () => {
    await boot("tok");
    meReplies = [{ status: 401 }];
    await act(async () => void (await apiClient.me().catch(() => null)));
    await settle();
    expect(routeName()).toBe("login");
    expect(shell.callsOf("clear_token")).toHaveLength(1);
  });

  it("on live: the flag is set and the screen stays; leaving clears it", async () => {
    await boot("tok");
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    await settle();
    expect(routeName()).toBe("setup");
    const onStart = seen.props.setup!.onStart as (s: unknown, l: unknown) => void;
    act(() => onStart({ id: "s1" }, { systemAudio: true, micDeviceId: "mic" }));
    await settle();
    expect(routeName()).toBe("live");
    expect(localStorage.getItem("velto.lastLaunch")).toBe('{"sessionId":"s1","systemAudio":true,"micDeviceId":"mic"}');

    meReplies = [{ status: 401 }];
    await act(async () => void (await apiClient.me().catch(() => null)));
    await settle();
    expect(routeName()).toBe("live");
    expect(seen.props.live!.signInExpired).toBe(true);
    expect(shell.callsOf("clear_token")).toHaveLength(0);

    act(() => (seen.props.live!.onExit as () => void)());
    await settle();
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    await settle();
    act(() => (seen.props.setup!.onStart as (s: unknown, l: unknown) => void)({ id: "s2" }, {}));
    await settle();
    expect(seen.props.live!.signInExpired).toBe(false);
  });

  it("a second live session mounts a fresh live screen", async () => {
    await boot("tok");
    fireEvent.keyDown(window, { key: "n", ctrlKey: true });
    await settle();
    const onStart = seen.props.setup!.onStart as (s: unknown, l: unknown) => void;
    act(() => onStart({ id: "s1" }, {}));
    await settle();
    act(() => onStart({ id: "s2" }, {}));
    await settle();
    expect(seen.mounts.live).toBe(2);
    expect((seen.props.live!.session as { id: string }).id).toBe("s2");
  });
});

describe("resuming a session from history", () => {
  const resume = async (session: Record<string, unknown>) => {
    await boot("tok");
    fireEvent.keyDown(window, { key: "3", ctrlKey: true });
    await settle();
    const done = (seen.props.history!.onResume as (s: unknown) => Promise<void>)(session);
    await settle();
    return { done };
  };

  it("a video interview opens in the browser only once the user agrees", async () => {
    let { done } = await resume({ id: "v 1/x", type: "interview", video: true });
    await screen.findByRole("heading", { name: "Rejoin in your browser?" });
    screen.getByText("Video interviews run in the browser, with your camera. Velto opens this one there, where it left off.");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await done;
    expect(shell.callsOf("plugin:opener|open_url")).toHaveLength(0);

    done = (seen.props.history!.onResume as (s: unknown) => Promise<void>)({ id: "v 1/x", type: "interview", video: true });
    fireEvent.click(await screen.findByRole("button", { name: "Open in browser" }));
    await done;
    expect(shell.callsOf("plugin:opener|open_url")).toEqual([{ url: "http://localhost:5173/live/v%201%2Fx", with: null }]);
    expect(shell.callsOf("list_audio_apps")).toHaveLength(0);
    expect(routeName()).toBe("history");
  });

  it("any other session is rebuilt from the running applications and goes live", async () => {
    await (await resume({ id: "s1", type: "meeting" })).done;
    await settle();
    expect(shell.callsOf("list_audio_apps")).toHaveLength(1);
    expect(routeName()).toBe("live");
  });
});

describe("the tour and the shell's shortcut actions", () => {
  it("a first sign-in opens the tour over home; Set up a session routes to setup; it does not come back", async () => {
    localStorage.removeItem("velto.desktop.onboarded");
    await boot("tok");
    expect(seen.mounts.onboarding).toBe(1);
    expect(seen.props.onboarding).toBeTruthy();
    // Home never showed its web-app card under the tour: no view of it was counted.
    expect(localStorage.getItem("velto.desktop.promo.seen")).toBeNull();
    expect(document.querySelector(".home-promo")).toBeNull();
    localStorage.setItem("velto.desktop.onboarded", "finished");
    act(() => (seen.props.onboarding!.onDone as (t: string) => void)("start"));
    await settle();
    expect(routeName()).toBe("setup");
    fireEvent.keyDown(window, { key: "1", ctrlKey: true });
    await settle();
    expect(routeName()).toBe("home");
    expect(seen.mounts.onboarding).toBe(1);
  });

  it("a tour ended on home closes and leaves home in place", async () => {
    localStorage.removeItem("velto.desktop.onboarded");
    await boot("tok");
    expect(document.querySelector("[data-stub=onboarding]")).not.toBeNull();
    localStorage.setItem("velto.desktop.onboarded", "skipped");
    act(() => (seen.props.onboarding!.onDone as (t: string) => void)("home"));
    await settle();
    expect(document.querySelector("[data-stub=onboarding]")).toBeNull();
    expect(routeName()).toBe("home");
  });

  it("the shortcuts are registered from the start; three actions are the shell's own", async () => {
    await boot(null);
    expect(routeName()).toBe("login");
    expect(shell.callsOf("plugin:global-shortcut|register")).toHaveLength(9);
    const press = (action: string) => window.dispatchEvent(new CustomEvent("velto:shortcut", { detail: action }));
    press("toggleWindow");
    await settle();
    expect(shell.window.visible).toBe(false);
    press("moreTransparent");
    press("moreTransparent");
    press("lessTransparent");
    expect(JSON.parse(localStorage.getItem("velto.glass")!).opacity).toBe(0.9);
    press("answer"); // the live screen's: nothing here
    expect(shell.window.visible).toBe(false);
  });
});

describe("navigation keys", () => {
  const press = (init: KeyboardEventInit, prevent = false) => {
    const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    if (prevent) e.preventDefault();
    window.dispatchEvent(e);
  };

  it.each([
    ["Ctrl+2", { key: "2", ctrlKey: true }, false, null, "documents"],
    ["Meta+2", { key: "2", metaKey: true }, false, null, "documents"],
    ["Ctrl+N", { key: "N", ctrlKey: true }, false, null, "setup"],
    ["Ctrl+3", { key: "3", ctrlKey: true }, false, null, "history"],
    ["Ctrl+Shift+2", { key: "2", ctrlKey: true, shiftKey: true }, false, null, "home"],
    ["Alt+Ctrl+2", { key: "2", ctrlKey: true, altKey: true }, false, null, "home"],
    ["plain 2", { key: "2" }, false, null, "home"],
    ["Ctrl+2 under a confirm dialog", { key: "2", ctrlKey: true }, false, "alertdialog", "home"],
    ["Ctrl+2 with an open menu", { key: "2", ctrlKey: true }, false, "menu", "home"],
    ["Ctrl+2 already handled", { key: "2", ctrlKey: true }, true, null, "home"],
  ] as const)("%s", async (_name, init, prevented, role, route) => {
    await boot("tok");
    expect(routeName()).toBe("home");
    const blocker = role ? document.body.appendChild(Object.assign(document.createElement("div"), {})) : null;
    blocker?.setAttribute("role", role!);
    press(init, prevented);
    await settle();
    blocker?.remove();
    expect(routeName()).toBe(route);
  });

  it("work as soon as the next screen's header is drawn", async () => {
    await boot("tok");
    press({ key: "2", ctrlKey: true });
    // The new screen is in the page; nothing has run after it yet (no act(), no timer).
    for (let i = 0; i < 3; i++) await Promise.resolve();
    expect(document.querySelector('[data-stub="documents"] .app-header')).not.toBeNull();
    press({ key: "1", ctrlKey: true });
    await settle();
    expect(routeName()).toBe("home");
  });
});

describe("the account menu", () => {
  it.each([
    ["ann-marie smith", "AM"],
    [null, "AB"],
  ] as const)("initials of %s", (name, initials) => {
    render(
      <AccountMenu account={{ name, email: name ? "x@y.z" : "a.b@c.d", onBilling: () => {}, onWeb: () => {}, onSignOut: () => {} }} />,
    );
    const button = screen.getByRole("button", { name: "Account" });
    expect(button.textContent).toBe(initials);
    expect(button.getAttribute("title")).toBe(`Signed in as ${name ? "x@y.z" : "a.b@c.d"}`);
  });
});

// The settings screen against the stand-in backend (through its own client) and the fake shell.
import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useStandIn } from "../../test/stand-in";
import { setAuthToken, type ApiClient, type Entitlements, type User } from "../api";
import { PlanSection } from "./PlanSection";
import SettingsScreen, { topmostVisible } from "./SettingsScreen";

// Real HTTP to the stand-in: a busy machine may need more than the default second.
configure({ asyncUtilTimeout: 5000 });

const t = useStandIn();

const LINUX = { platform: "linux", temporaryCapture: false, windows: [{ label: "main", requested: false, mode: "off", error: null }] };
const chrome = { onNavigate: () => {}, onNewSession: () => {} };

beforeEach(() => {
  document.documentElement.className = "";
  t.shell.answer("window_privacy_status", LINUX).answer("set_window_privacy", LINUX);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const demoUser = (): User => ({ ...(t.backend.state.data.users.get("demo@velto.test").user as User) });

function renderSettings(user: User = demoUser()) {
  const calls = { onUser: vi.fn(), onSignOut: vi.fn(), onReplayTour: vi.fn() };
  const view = render(<SettingsScreen user={user} chrome={chrome} {...calls} api={t.api} />);
  return { ...calls, ...view };
}

const section = (id: string) => within(document.getElementById(id)!);
const paths = () => t.backend.requests().map((r) => `${r.method} ${r.path}${r.query}`);

// Within the calling describe, answers every confirmation with `yes` and keeps the titles asked.
function answerConfirms(yes: boolean) {
  const asked: string[] = [];
  const on = (e: Event) => {
    const d = (e as CustomEvent<{ title: string; resolve: (v: boolean) => void }>).detail;
    asked.push(d.title);
    d.resolve(yes);
  };
  beforeEach(() => {
    asked.length = 0;
    window.addEventListener("velto:confirm", on);
  });
  afterEach(() => window.removeEventListener("velto:confirm", on));
  return asked;
}

describe("the page", () => {
  it("shows the six sections in order with an index, and the administrator block after them", async () => {
    renderSettings();
    const index = screen.getByRole("navigation", { name: "Settings sections" });
    expect(within(index).getAllByRole("link").map((a) => a.textContent)).toEqual([
      "Plan & credits",
      "Account & privacy",
      "Window privacy",
      "Appearance",
      "Shortcuts",
      "About Velto",
    ]);
    expect([...document.querySelectorAll(".settings-main > section")].map((s) => s.id)).toEqual([
      "settings-plan",
      "settings-account",
      "settings-window",
      "settings-appearance",
      "settings-shortcuts",
      "settings-about",
    ]);
    await screen.findByText("Advanced (admin)");
  });

  it("choosing an entry marks it current and scrolls its section to the top", () => {
    const scrolled: string[] = [];
    vi.spyOn(HTMLElement.prototype, "scrollIntoView").mockImplementation(function (this: HTMLElement) {
      scrolled.push(this.id);
    });
    renderSettings();
    const link = screen.getByRole("link", { name: "Shortcuts" });
    fireEvent.click(link);
    expect(link.getAttribute("aria-current")).toBe("location");
    expect(screen.getByRole("link", { name: "Plan & credits" }).getAttribute("aria-current")).toBeNull();
    expect(scrolled).toEqual(["settings-shortcuts"]);
  });

  it("while scrolling, the current section is the first in page order among those in view", () => {
    expect(topmostVisible(new Set(["settings-about", "settings-shortcuts"]))).toBe("settings-shortcuts");
    expect(topmostVisible(new Set(["settings-window"]))).toBe("settings-window");
    expect(topmostVisible(new Set())).toBeNull();
  });
});

describe("plan", () => {
  const plan = (credits: Entitlements["credits"], limits: Partial<Entitlements["limits"]> = {}): Entitlements => ({
    label: "Starter",
    credits,
    limits: { max_session_minutes: 60, live_minutes: 120, mock_minutes: null, screenshots: 50, ...limits },
    usage: { live_minutes: 41.4, mock_minutes: 15.6, screenshots: 3 },
  });
  const renderPlan = (value: Entitlements) =>
    render(<PlanSection api={{ entitlements: () => Promise.resolve(value) } as unknown as ApiClient} />);

  it("with credits: minutes and resume credits, never the usage lines", async () => {
    const { container } = renderPlan(plan({ interview_minutes_left: 4.96, resume: null, welcome_missed: false }));
    await screen.findByText("Credits");
    expect(screen.getByText("5 min left")).toBeTruthy();
    expect(screen.getByText("Unlimited")).toBeTruthy();
    expect(container.textContent).toContain("Each session can run up to 60 minutes.");
    expect(container.textContent).not.toContain("used");
  });

  it("without credits: the plan and its usage, a missing limit read as unlimited", async () => {
    const { container } = renderPlan(plan(null));
    await screen.findByText("Plan & usage");
    expect([...container.querySelectorAll(".settings-usage li")].map((li) => li.textContent)).toEqual([
      "41 / 120 live minutes used",
      "16 mock interview minutes used (unlimited)",
      "3 / 50 screenshots used",
    ]);
    expect(container.textContent).toContain("Plan: Starter");
    expect(container.textContent).toContain("Sessions can run up to 60 minutes.");
  });

  it("the demo account's credits; a failed load offers Retry; the buttons open billing", async () => {
    t.backend.fault({ method: "GET", path: "/v1/entitlements", status: 500, body: { detail: "Plans are resting." } });
    renderSettings();
    const plan = section("settings-plan");
    await plan.findByText("Plans are resting.");
    fireEvent.click(plan.getByRole("button", { name: "Retry" }));
    await plan.findByText("95 min left");
    expect(plan.getByText("2 left")).toBeTruthy();
    fireEvent.click(plan.getByRole("button", { name: "Buy credits" }));
    expect(t.shell.lastArgs("plugin:opener|open_url")?.url).toBe("http://localhost:5173/billing");
  });
});

describe("account", () => {
  it("the transcripts switch saves through the backend and hands the new user back", async () => {
    const { onUser } = renderSettings();
    const account = section("settings-account");
    expect(account.getByText("Signed in as demo@velto.test")).toBeTruthy();
    const sw = account.getByRole("switch", { name: "Store transcripts" });
    expect(sw.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(sw);
    await waitFor(() => expect(onUser).toHaveBeenCalledWith(expect.objectContaining({ store_transcripts: false })));
    expect(t.backend.requests().find((r) => r.path === "/v1/auth/me/privacy")?.json).toEqual({ store_transcripts: false });
  });

  it("a refused privacy change shows why and keeps the switch as it was", async () => {
    t.backend.fault({ method: "PATCH", path: "/v1/auth/me/privacy", status: 503, body: { detail: "Try again soon." } });
    const { onUser } = renderSettings();
    const sw = section("settings-account").getByRole("switch", { name: "Store transcripts" });
    fireEvent.click(sw);
    await screen.findByText("Try again soon.");
    expect(onUser).not.toHaveBeenCalled();
    expect(sw.getAttribute("aria-checked")).toBe("true");
  });

  describe("sign out everywhere", () => {
    const asked = answerConfirms(true);

    it("asks, signs every token out at the backend, then signs out here", async () => {
      const { onSignOut } = renderSettings();
      fireEvent.click(section("settings-account").getByRole("button", { name: "Sign out everywhere" }));
      await waitFor(() => expect(onSignOut).toHaveBeenCalledTimes(1));
      expect(asked).toContain("Sign out everywhere?");
      await expect(t.api.me()).rejects.toMatchObject({ status: 401 });
    });

    it("a failure leaves the user signed in and says why", async () => {
      t.backend.fault({ method: "POST", path: "/v1/auth/logout-all", status: 500, body: { detail: "Couldn't reach the sign-in service." } });
      const { onSignOut } = renderSettings();
      fireEvent.click(section("settings-account").getByRole("button", { name: "Sign out everywhere" }));
      await screen.findByText("Couldn't reach the sign-in service.");
      expect(onSignOut).not.toHaveBeenCalled();
      await expect(t.api.me()).resolves.toMatchObject({ email: "demo@velto.test" });
    });
  });
});

describe("appearance", () => {
  const appearance = () => section("settings-appearance");
  const radio = (group: string, name: string) =>
    within(appearance().getByRole("radiogroup", { name: group })).getByRole("radio", { name });

  it("every choice shows at once, is stored, and reads back after the page starts again", () => {
    const first = renderSettings();
    fireEvent.change(appearance().getByLabelText("Theme"), { target: { value: "dark" } });
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    fireEvent.click(radio("Text size", "Large"));
    expect(document.documentElement.style.fontSize).toBe("18px");
    fireEvent.click(radio("Density", "Compact"));
    expect(document.documentElement.dataset.density).toBe("compact");
    fireEvent.click(radio("Animations", "Off"));
    expect(document.documentElement.dataset.motion).toBe("off");
    expect(appearance().getByText("No animation at all.")).toBeTruthy();
    fireEvent.change(appearance().getByLabelText("When closing the window"), { target: { value: "tray" } });
    first.unmount();

    expect(localStorage.getItem("velto.theme")).toBe("dark");
    expect(JSON.parse(localStorage.getItem("velto.design")!)).toMatchObject({ textSize: "lg", motion: "off", density: "compact" });
    expect(localStorage.getItem("velto.closeAction")).toBe("tray");

    renderSettings();
    expect((appearance().getByLabelText("Theme") as HTMLSelectElement).value).toBe("dark");
    expect(radio("Text size", "Large").getAttribute("aria-checked")).toBe("true");
    expect((appearance().getByLabelText("When closing the window") as HTMLSelectElement).value).toBe("tray");
  });

  it("the accent swatches move with the arrows and wrap at either end", () => {
    renderSettings();
    const cobalt = radio("Accent colour", "Cobalt");
    expect(cobalt.getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(cobalt, { key: "ArrowLeft" });
    expect(radio("Accent colour", "Amber").getAttribute("aria-checked")).toBe("true");
    expect(document.activeElement).toBe(radio("Accent colour", "Amber"));
    fireEvent.keyDown(radio("Accent colour", "Amber"), { key: "ArrowRight" });
    expect(radio("Accent colour", "Cobalt").getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(radio("Accent colour", "Cobalt"), { key: "ArrowDown" });
    expect(JSON.parse(localStorage.getItem("velto.design")!).accent).toBe("night");
    // The root carries the chosen palette's 600 shade.
    expect(document.documentElement.style.getPropertyValue("--accent-600")).toBe("84 64 150");
  });

  it("full motion on a device that asks for less says it plays as Gentle", () => {
    vi.stubGlobal("matchMedia", (q: string) => ({
      matches: q.includes("reduced-motion"),
      media: q,
      addEventListener: () => {},
      removeEventListener: () => {},
    }));
    localStorage.setItem("velto.design", JSON.stringify({ motion: "full" }));
    renderSettings();
    expect(appearance().getByText(/Your device asks for less motion, so this plays as Gentle\./)).toBeTruthy();
    fireEvent.click(radio("Animations", "Gentle"));
    expect(appearance().queryByText(/plays as Gentle/)).toBeNull();
  });

  it("the turn chime is stored as on or off and plays once when switched on", () => {
    let tones = 0;
    class FakeContext {
      currentTime = 0;
      destination = {};
      resume = () => Promise.resolve();
      createOscillator = () => {
        tones++;
        return { type: "", frequency: { value: 0 }, connect: (n: unknown) => n, start() {}, stop() {} };
      };
      createGain = () => ({
        gain: { setValueAtTime() {}, linearRampToValueAtTime() {}, exponentialRampToValueAtTime() {} },
        connect: (n: unknown) => n,
      });
    }
    vi.stubGlobal("AudioContext", FakeContext);
    renderSettings();
    fireEvent.click(radio("Turn chime in practice interviews", "On"));
    expect(localStorage.getItem("velto.turnCue")).toBe("on");
    expect(tones).toBe(2);
    fireEvent.click(radio("Turn chime in practice interviews", "Off"));
    expect(localStorage.getItem("velto.turnCue")).toBe("off");
    expect(tones).toBe(2);
  });

  it("transparency reaches the window", () => {
    renderSettings();
    fireEvent.click(appearance().getByLabelText("Blur what's behind"));
    expect(t.shell.lastArgs("plugin:window|set_effects")).toEqual({ effects: ["acrylic"] });
  });

  it("holds the listed controls only: the window's place and a session's size belong to the live screen", () => {
    renderSettings();
    expect(appearance().getByText("Accent colour", { selector: ".settings-control-label" })).toBeTruthy();
    expect(appearance().queryByRole("switch", { name: "Always on top" })).toBeNull();
    expect(appearance().queryByText(/Always on top|Window size in a session/)).toBeNull();
  });
});

describe("window privacy", () => {
  it("the choice goes to the native side and the status is the Linux one", async () => {
    renderSettings();
    const panel = section("settings-window");
    fireEvent.click(panel.getByLabelText(/Privacy shield/));
    await waitFor(() => expect(t.shell.lastArgs("set_window_privacy")).toMatchObject({ shield: true, hideFromTaskbar: false }));
    await panel.findByText("Capture exclusion cannot be verified on this platform. The sharing tool may still show Velto.");
    expect(JSON.parse(localStorage.getItem("velto.windowPrivacy")!)).toMatchObject({ shield: true, chosen: true });
  });
});

describe("about", () => {
  it("names the shell's version and Linux; the tour comes back; the web links open", async () => {
    localStorage.setItem("velto.desktop.onboarded", "finished");
    const { onReplayTour } = renderSettings();
    const about = section("settings-about");
    await about.findByText("Velto 0.1.66 for Linux. Updates install by themselves.");
    fireEvent.click(about.getByRole("button", { name: "Show the welcome tour again" }));
    expect(localStorage.getItem("velto.desktop.onboarded")).toBeNull();
    expect(onReplayTour).toHaveBeenCalledTimes(1);
    fireEvent.click(about.getByRole("button", { name: "Velto on the web" }));
    fireEvent.click(about.getByRole("button", { name: "Report a problem" }));
    expect(t.shell.callsOf("plugin:opener|open_url").map((a) => a.url)).toEqual([
      "http://localhost:5173/?utm_source=velto-desktop&utm_campaign=settings",
      "http://localhost:5173/contact?topic=report&utm_source=velto-desktop&utm_campaign=report",
    ]);
  });

  it("without a version it says only the platform", async () => {
    t.shell.reject("plugin:app|version", "no version");
    renderSettings();
    await act(() => new Promise((r) => setTimeout(r, 10)));
    expect(section("settings-about").getByText("Velto for Linux.")).toBeTruthy();
  });
});

describe("administrators only", () => {
  const asked = answerConfirms(true);
  const SECRET = "sk-live-0123456789abcdef";

  it("a member sees no administrator block and makes no administrator call beyond the status", async () => {
    setAuthToken(t.backend.signIn("member@velto.test"));
    const member = { ...(t.backend.state.data.users.get("member@velto.test").user as User) };
    renderSettings(member);
    await section("settings-plan").findByText("95 min left");
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(screen.queryByText("Advanced (admin)")).toBeNull();
    expect(paths().filter((p) => p.includes("/v1/admin/"))).toEqual(["GET /v1/admin/status"]);
  });

  it("the backend refuses every administrator call from a member, whatever the page does", async () => {
    setAuthToken(t.backend.signIn("member@velto.test"));
    const fields = { llm_provider: "mock", stt_provider: "mock", deepseek_base_url: "", deepseek_model: "", deepseek_reasoning_model: "", deepgram_model: "" };
    for (const call of [
      () => t.api.getAdminConfig(),
      () => t.api.updateAdminConfig(fields, { deepseek: SECRET }),
      () => t.api.getLatency(7),
      () => t.api.getFeedbackReport(30),
      () => t.api.getCosts(30),
    ]) {
      await expect(call()).rejects.toMatchObject({ status: 403, message: "Administrators only." });
    }
    expect(t.backend.state.adminConfig.deepseek_api_key_set).toBe(true);
    setAuthToken(t.backend.signIn());
    expect(await t.api.getAdminConfig()).toMatchObject({ llm_provider: "deepseek", deepseek_api_key_set: true });
  });

  it("a failed status call hides the block", async () => {
    t.backend.fault({ method: "GET", path: "/v1/admin/status", status: 500 });
    renderSettings();
    await section("settings-plan").findByText("95 min left");
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(screen.queryByText("Advanced (admin)")).toBeNull();
    expect(paths().filter((p) => p.includes("/v1/admin/"))).toEqual(["GET /v1/admin/status"]);
  });

  it("a stored key is never shown; a typed one is sent once, then gone from the form, the console and storage", async () => {
    const log = vi.fn();
    for (const m of ["log", "info", "warn", "error", "debug"] as const) vi.spyOn(console, m).mockImplementation(log);
    renderSettings();
    const key = (await screen.findByLabelText("DeepSeek API key")) as HTMLInputElement;
    expect(key.type).toBe("password");
    expect(key.value).toBe("");
    expect(key.placeholder).toBe("•••••••• (unchanged)");
    expect(screen.getByText("A key is set. Enter a new one to rotate it.")).toBeTruthy();
    expect((screen.getByLabelText("Deepgram API key") as HTMLInputElement).placeholder).toBe("Paste API key");

    fireEvent.input(key, { target: { value: `  ${SECRET}  ` } });
    fireEvent.input(screen.getByLabelText("DeepSeek model"), { target: { value: "deepseek-v4" } });
    fireEvent.click(screen.getByRole("button", { name: "Save advanced settings" }));
    await screen.findByText("Saved");

    const put = t.backend.requests().filter((r) => r.method === "PUT" && r.path === "/v1/admin/config");
    expect(put.map((r) => r.json)).toEqual([
      {
        llm_provider: "deepseek",
        stt_provider: "deepgram",
        deepseek_base_url: "https://api.deepseek.com",
        deepseek_model: "deepseek-v4",
        deepseek_reasoning_model: "deepseek-reasoner",
        deepgram_model: "nova-3",
        deepseek_api_key: SECRET,
      },
    ]);
    expect((screen.getByLabelText("DeepSeek API key") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("DeepSeek model") as HTMLInputElement).value).toBe("deepseek-v4");
    expect(JSON.stringify(log.mock.calls)).not.toContain(SECRET);
    const stored = [localStorage, sessionStorage].flatMap((s) => Object.keys(s).map((k) => s.getItem(k)));
    expect(stored.join(" ")).not.toContain(SECRET);
    expect(document.body.innerHTML).not.toContain(SECRET);
  });

  it("a save with blank key fields sends neither key", async () => {
    renderSettings();
    const key = await screen.findByLabelText("Deepgram API key");
    fireEvent.input(key, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "Save advanced settings" }));
    await screen.findByText("Saved");
    const body = t.backend.requests().find((r) => r.method === "PUT")!.json as Record<string, unknown>;
    expect(Object.keys(body).filter((k) => k.endsWith("_api_key"))).toEqual([]);
  });

  it("Clear asks, then sends only that key as empty text and keeps the other settings as stored", async () => {
    renderSettings();
    await screen.findByLabelText("DeepSeek API key");
    // An unsaved edit is not sent along with the removal.
    fireEvent.input(screen.getByLabelText("Deepgram model"), { target: { value: "nova-9" } });
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Clear" })).toBeNull());
    expect(asked).toEqual(["Remove this key?"]);
    const body = t.backend.requests().find((r) => r.method === "PUT")!.json as Record<string, unknown>;
    expect(body).toMatchObject({ deepseek_api_key: "", deepgram_model: "nova-3", llm_provider: "deepseek" });
    expect("deepgram_api_key" in body).toBe(false);
    expect(t.backend.state.adminConfig.deepseek_api_key_set).toBe(false);
    expect(screen.getAllByText("No key set — enter one to enable this provider.")).toHaveLength(2);
    expect((screen.getByLabelText("Deepgram model") as HTMLInputElement).value).toBe("nova-9");
  });

  it("without a config secret on the server the key fields are closed", async () => {
    t.backend.state.adminConfig.secrets_editable = false;
    renderSettings();
    const key = (await screen.findByLabelText("DeepSeek API key")) as HTMLInputElement;
    expect(key.disabled).toBe(true);
    expect(screen.getByText("VELTO_CONFIG_SECRET")).toBeTruthy();
  });

  it("a failed config load shows the error with Retry", async () => {
    t.backend.fault({ method: "GET", path: "/v1/admin/config", status: 500, body: { detail: "Config store offline." } });
    renderSettings();
    await screen.findByText("Config store offline.");
    fireEvent.click(within(screen.getByText("Config store offline.").closest(".velto-notice")!).getByRole("button", { name: "Retry" }));
    await screen.findByLabelText("DeepSeek API key");
  });

  it("the reports load their default periods and reload on a new one", async () => {
    renderSettings();
    const latency = within(await screen.findByRole("region", { name: "Latency" }));
    await latency.findByText("Speech end → first AI word");
    expect(latency.getByText(/ · 12 sessions\./)).toBeTruthy();
    // The leg without samples has no row.
    expect(latency.queryByText("Speech start → first words shown")).toBeNull();
    expect(latency.getByRole("row", { name: /Speech end → first AI word/ }).textContent).toContain("1.24 s2.81 s230");
    expect(latency.getByRole("row", { name: /Speech end → final transcript/ }).textContent).toContain("320 ms780 ms240");

    const ratings = within(screen.getByRole("region", { name: "Answer ratings" }));
    await ratings.findByText(/ · 46 rated\./);
    // A placeholder shown while the report loaded stays its minimum time after the line arrives.
    await ratings.findByText("Answers rated");
    const tiles = screen.getByRole("region", { name: "Answer ratings" }).querySelectorAll(".settings-tile-value");
    expect([...tiles].map((t) => t.textContent)).toEqual(["87%", "21%"]);
    expect([...document.querySelectorAll(".settings-bar-label")].map((e) => e.textContent)).toEqual([
      "Too long",
      "Too generic",
      "Inappropriate or harmful",
    ]);
    expect((document.querySelector(".settings-bar-fill") as HTMLElement).style.width).toBe("100%");

    const costs = within(screen.getByRole("region", { name: "Costs" }));
    await costs.findByText("$12.40");
    expect(costs.getByText("$0.0040")).toBeTruthy();
    expect(costs.getByRole("row", { name: /qwen-2.5-72b/ }).textContent).toBe("openrouter · qwen-2.5-72b (backup)39,000 / 7000% low— +3 unpriced");
    expect(costs.getByRole("row", { name: /deepseek-chat/ }).textContent).toContain("64% healthy");
    expect(costs.getByRole("row", { name: /deepseek-reasoner/ }).textContent).toContain("15% low");
    expect(within(costs.getByRole("table", { name: "Top users" })).getAllByRole("row")).toHaveLength(6);
    expect(costs.getByText("u-3")).toBeTruthy();

    expect(paths().filter((p) => /latency|feedback|costs/.test(p))).toEqual([
      "GET /v1/admin/latency?days=7",
      "GET /v1/admin/feedback?days=30",
      "GET /v1/admin/costs?days=30",
    ]);
    fireEvent.change(latency.getByLabelText("Latency: period"), { target: { value: "1" } });
    await latency.findByText("No live sessions with timing data in this period yet.");
    fireEvent.change(costs.getByLabelText("Costs: period"), { target: { value: "7" } });
    await costs.findByText("No usage in this period yet.");
    expect(paths()).toContain("GET /v1/admin/latency?days=1");
  });

  it("a failed report shows its error with Retry and leaves the others working", async () => {
    t.backend.fault({ method: "GET", path: "/v1/admin/costs", status: 502, body: { detail: "Billing data is late." } });
    renderSettings();
    const costs = within(await screen.findByRole("region", { name: "Costs" }));
    await costs.findByText("Billing data is late.");
    await within(screen.getByRole("region", { name: "Latency" })).findByText("Speech end → first AI word");
    fireEvent.click(costs.getByRole("button", { name: "Retry" }));
    await costs.findByText("$12.40");
  });
});

// A fake of the page-side shell API (window.__VELTO__) for Vitest and for Chromium.
//
// It records every invoke with its arguments, answers from scripts (values, functions, delays,
// rejections), keeps a small simulated window for the plugin:window commands, and lets the test push
// channel messages and events. In Vitest: `const shell = installFakeShell()`. In Chromium: the bundle
// built by web/e2e/fake-shell-bundle.mjs installs it before page scripts and exposes it as
// `window.__VELTO_FAKE__`.

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  // Date.now() when the call was made (the fake clock under fake timers).
  at: number;
}

type Answer = {
  value?: unknown;
  error?: string;
  delayMs?: number;
  fn?: (args: Record<string, unknown>) => unknown;
  sticky?: boolean;
};

export interface FakeWindowState {
  innerPosition: { x: number; y: number };
  outerPosition: { x: number; y: number };
  innerSize: { width: number; height: number };
  outerSize: { width: number; height: number };
  scaleFactor: number;
  monitor: {
    name: string | null;
    scaleFactor: number;
    position: { x: number; y: number };
    size: { width: number; height: number };
    workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
  } | null;
  maximized: boolean;
  minimized: boolean;
  visible: boolean;
  focused: boolean;
  alwaysOnTop: boolean;
  effects: string[];
}

export class FakeChannel<T = unknown> {
  static nextId = 1;
  readonly id: number;
  onmessage: ((message: T) => void) | null = null;
  constructor() {
    this.id = FakeChannel.nextId++;
  }
  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

type Handler = (event: { event: string; payload: unknown }) => void;

export function defaultWindow(): FakeWindowState {
  return {
    innerPosition: { x: 100, y: 100 },
    outerPosition: { x: 100, y: 72 },
    innerSize: { width: 620, height: 640 },
    outerSize: { width: 620, height: 668 },
    scaleFactor: 1,
    monitor: {
      name: "Fake-1",
      scaleFactor: 1,
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
    },
    maximized: false,
    minimized: false,
    visible: true,
    focused: true,
    alwaysOnTop: true,
    effects: [],
  };
}

// A call held back by `hold`, settled by the test in any order.
export interface HeldCall extends FakeCall {
  resolve(value?: unknown): void;
  reject(text: string): void;
}

export class FakeShell {
  readonly calls: FakeCall[] = [];
  readonly held: HeldCall[] = [];
  readonly emitted: Array<{ target: string | null; event: string; payload: unknown }> = [];
  readonly channels: FakeChannel[] = [];
  window: FakeWindowState = defaultWindow();
  label: string;
  webviewLabel: string;
  private answers = new Map<string, Answer[]>();
  private holding = new Set<string>();
  private listeners = new Map<string, Set<Handler>>();

  constructor(label = "main") {
    this.label = label;
    this.webviewLabel = label;
  }

  // ---- Scripting ----

  // Every later call of `cmd` resolves with `value` (or with `fn(args)` when a function is given).
  answer(cmd: string, value: unknown, options: { delayMs?: number } = {}): this {
    const entry: Answer =
      typeof value === "function" ? { fn: value as Answer["fn"], ...options } : { value, ...options };
    this.answers.set(cmd, [{ ...entry, sticky: true }]);
    return this;
  }

  // The next call only; queued before any standing answer.
  answerOnce(cmd: string, value: unknown, options: { delayMs?: number } = {}): this {
    const entry: Answer =
      typeof value === "function" ? { fn: value as Answer["fn"], ...options } : { value, ...options };
    this.queue(cmd, entry);
    return this;
  }

  // Every later call of `cmd` rejects with `text` (a plain string, as the real shell does).
  reject(cmd: string, text: string, options: { delayMs?: number } = {}): this {
    this.answers.set(cmd, [{ error: text, ...options, sticky: true }]);
    return this;
  }

  rejectOnce(cmd: string, text: string, options: { delayMs?: number } = {}): this {
    this.queue(cmd, { error: text, ...options });
    return this;
  }

  private queue(cmd: string, entry: Answer) {
    const list = this.answers.get(cmd) ?? [];
    const sticky = list.findIndex((a) => a.sticky);
    if (sticky === -1) list.push(entry);
    else list.splice(sticky, 0, entry);
    this.answers.set(cmd, list);
  }

  // Later calls of `cmd` wait until the test settles them through `held` (resolve, reject), so
  // answers can arrive late and out of order. `release` stops holding new calls.
  hold(cmd: string): this {
    this.holding.add(cmd);
    return this;
  }

  release(cmd: string): this {
    this.holding.delete(cmd);
    return this;
  }

  heldOf(cmd: string): HeldCall[] {
    return this.held.filter((c) => c.cmd === cmd);
  }

  // The simulated window gains or loses the focus; the page hears "focus" or "blur".
  setFocused(focused: boolean): void {
    this.window.focused = focused;
    if (typeof window !== "undefined") window.dispatchEvent(new Event(focused ? "focus" : "blur"));
  }

  // The page becomes visible or hidden (the window shown, hidden or minimised).
  setVisible(visible: boolean): void {
    if (typeof document === "undefined") return;
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (visible ? "visible" : "hidden") });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => !visible });
    document.dispatchEvent(new Event("visibilitychange"));
  }

  callsOf(cmd: string): Array<Record<string, unknown>> {
    return this.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  lastArgs(cmd: string): Record<string, unknown> | undefined {
    return this.callsOf(cmd).at(-1);
  }

  // The arguments as the native side receives them (channels as "__CHANNEL__:<id>").
  wireArgs(cmd: string): Array<Record<string, unknown>> {
    return this.callsOf(cmd).map((a) => JSON.parse(JSON.stringify(a)));
  }

  // The last channel passed to `cmd`.
  channelOf(cmd: string): FakeChannel | undefined {
    const args = this.lastArgs(cmd);
    if (!args) return undefined;
    return Object.values(args).find((v): v is FakeChannel => v instanceof FakeChannel);
  }

  // Delivers messages on a channel, in order.
  push(channel: FakeChannel | number | string, ...messages: unknown[]): void {
    const ch =
      typeof channel === "object"
        ? channel
        : typeof channel === "number"
          ? this.channels.find((c) => c.id === channel)
          : this.channelOf(channel);
    if (!ch) throw new Error(`no channel ${String(channel)}`);
    for (const m of messages) ch.onmessage?.(m);
  }

  // Delivers an event to this page's listeners, as from the native side or another window.
  fire(event: string, payload: unknown = null): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  reset(): void {
    this.calls.length = 0;
    this.emitted.length = 0;
    this.channels.length = 0;
    this.answers.clear();
    this.listeners.clear();
    this.holding.clear();
    this.held.length = 0;
    this.window = defaultWindow();
  }

  // ---- The page-side API ----

  api() {
    const shell = this;
    class Channel extends FakeChannel {
      constructor() {
        super();
        shell.channels.push(this);
      }
    }
    // The same shape as the native shell's window.__VELTO__ (web/src/native/native-api.d.ts).
    return {
      invoke: (cmd: string, args: Record<string, unknown>) => this.invoke(cmd, args),
      Channel,
      event: {
        listen: (event: string, handler: Handler) => {
          const set = this.listeners.get(event) ?? new Set<Handler>();
          set.add(handler);
          this.listeners.set(event, set);
          return Promise.resolve(() => {
            set.delete(handler);
            return Promise.resolve();
          });
        },
        emit: (event: string, payload?: unknown) => {
          this.emitted.push({ target: null, event, payload: payload ?? null });
          this.fire(event, payload ?? null);
          return Promise.resolve();
        },
        emitTo: (target: string, event: string, payload?: unknown) => {
          this.emitted.push({ target, event, payload: payload ?? null });
          if (target === this.label) this.fire(event, payload ?? null);
          return Promise.resolve();
        },
      },
      get label() {
        return { window: shell.label, webview: shell.webviewLabel };
      },
      shell: true as const,
    };
  }

  private invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args: args ?? {}, at: Date.now() });
    if (this.holding.has(cmd)) {
      return new Promise((resolve, reject) => {
        this.held.push({ cmd, args: args ?? {}, at: Date.now(), resolve: (v) => resolve(clone(v ?? null)), reject: (t) => reject(t) });
      });
    }
    const list = this.answers.get(cmd);
    const entry = list?.[0];
    if (entry && !entry.sticky) list!.shift();
    const settle = (): Promise<unknown> => {
      if (entry) {
        if (entry.error !== undefined) return Promise.reject(entry.error);
        try {
          return Promise.resolve(entry.fn ? entry.fn(args) : clone(entry.value));
        } catch (e) {
          return Promise.reject(typeof e === "string" ? e : String(e));
        }
      }
      return this.builtIn(cmd, args);
    };
    if (entry?.delayMs) return new Promise((r) => setTimeout(r, entry.delayMs)).then(settle);
    return settle();
  }

  // Unscripted commands: the simulated window answers its own commands; anything else gives null.
  private builtIn(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const w = this.window;
    const ok = (v: unknown) => Promise.resolve(clone(v));
    switch (cmd) {
      case "plugin:window|inner_position":
        return ok(w.innerPosition);
      case "plugin:window|outer_position":
        return ok(w.outerPosition);
      case "plugin:window|inner_size":
        return ok(w.innerSize);
      case "plugin:window|outer_size":
        return ok(w.outerSize);
      case "plugin:window|scale_factor":
        return ok(w.scaleFactor);
      case "plugin:window|current_monitor":
        return ok(w.monitor);
      case "plugin:window|is_maximized":
        return ok(w.maximized);
      case "plugin:window|is_minimized":
        return ok(w.minimized);
      case "plugin:window|is_visible":
        return ok(w.visible);
      case "plugin:window|is_focused":
        return ok(w.focused);
      case "plugin:window|is_always_on_top":
        return ok(w.alwaysOnTop);
      case "plugin:window|set_size": {
        const f = args.unit === "logical" ? w.scaleFactor : 1;
        const width = Math.round(Number(args.width) * f);
        const height = Math.round(Number(args.height) * f);
        const dw = w.outerSize.width - w.innerSize.width;
        const dh = w.outerSize.height - w.innerSize.height;
        w.innerSize = { width, height };
        w.outerSize = { width: width + dw, height: height + dh };
        return ok(null);
      }
      case "plugin:window|set_position": {
        const f = args.unit === "logical" ? w.scaleFactor : 1;
        const x = Math.round(Number(args.x) * f);
        const y = Math.round(Number(args.y) * f);
        const dx = w.innerPosition.x - w.outerPosition.x;
        const dy = w.innerPosition.y - w.outerPosition.y;
        w.outerPosition = { x, y };
        w.innerPosition = { x: x + dx, y: y + dy };
        return ok(null);
      }
      case "plugin:window|set_always_on_top":
        w.alwaysOnTop = args.value === true;
        return ok(null);
      case "plugin:window|set_effects":
        w.effects = Array.isArray(args.effects) ? (args.effects as string[]) : [];
        return ok(null);
      case "plugin:window|show":
        w.visible = true;
        return ok(null);
      case "plugin:window|hide":
        w.visible = false;
        return ok(null);
      case "plugin:window|set_focus":
        w.focused = true;
        return ok(null);
      case "plugin:window|minimize":
        w.minimized = true;
        return ok(null);
      case "plugin:window|unminimize":
        w.minimized = false;
        return ok(null);
      case "plugin:window|unmaximize":
        w.maximized = false;
        return ok(null);
      case "plugin:window|toggle_maximize":
        w.maximized = !w.maximized;
        return ok(null);
      case "plugin:app|version":
        return ok("0.1.66");
      default:
        return ok(null);
    }
  }
}

function clone<T>(v: T): T {
  return v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T);
}

// Installs a fresh fake as `__VELTO__` on `target` (globalThis by default) and returns it.
export function installFakeShell(options: { label?: string; target?: object } = {}): FakeShell {
  const shell = new FakeShell(options.label ?? "main");
  const api = shell.api();
  const targets = options.target ? [options.target] : [globalThis, typeof window === "undefined" ? globalThis : window];
  for (const t of targets as Array<{ __VELTO__?: unknown; __VELTO_FAKE__?: unknown }>) {
    t.__VELTO__ = api;
    t.__VELTO_FAKE__ = shell;
  }
  return shell;
}

export function uninstallFakeShell(target?: object): void {
  const targets = target ? [target] : [globalThis, typeof window === "undefined" ? globalThis : window];
  for (const t of targets as Array<{ __VELTO__?: unknown; __VELTO_FAKE__?: unknown }>) {
    delete t.__VELTO__;
    delete t.__VELTO_FAKE__;
  }
}

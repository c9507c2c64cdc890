// The page-side shell API that the native shell injects into every page before the page's own scripts
// (window.__VELTO__). Only the web bridge module talks to it; tests inject a fake with the same shape.

/** A streamed command's ordered messages, delivered to `onmessage`. Pass it as an argument value. */
export interface VeltoChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  /** Stops delivery to this page (the native side notices on its next send). */
  close(): void;
  /** Serialised form sent to the native side: "__CHANNEL__:<id>". */
  toJSON(): string;
}

export interface VeltoEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

export interface VeltoNative {
  /**
   * Calls an app command ("start_capture") or a plugin command ("plugin:window|set_size") with a JSON
   * object of arguments. Resolves with the command's JSON value; rejects with one plain string, e.g.
   * "Command plugin:window|set_title not allowed by ACL" or "invalid args `shield` for command …".
   */
  invoke<T = unknown>(command: string, args?: Record<string, unknown> | ArrayBuffer | Uint8Array): Promise<T>;
  Channel: new <T = unknown>(onmessage?: (message: T) => void) => VeltoChannel<T>;
  event: {
    /** Event names: letters, digits, "-", "/", ":" and "_". */
    listen<T = unknown>(event: string, handler: (e: VeltoEvent<T>) => void): Promise<UnlistenFn>;
    unlisten(event: string, id: number): Promise<void>;
    /** To every page of every window. */
    emit(event: string, payload?: unknown): Promise<void>;
    /** To the pages of the window with this label. */
    emitTo(target: string, event: string, payload?: unknown): Promise<void>;
  };
  /** The calling page's window and webview labels ("main" or "region"). */
  readonly label: { readonly window: string; readonly webview: string };
  readonly shell: true;
}

/** Physical pixels unless `unit: "logical"` is given. */
export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}
export type Unit = "physical" | "logical";

/**
 * The shell's plugin commands a page may call (the grant allows them for "main" and "region"): the
 * argument object and the result of each. Window commands act on the calling window unless `label`
 * names another. Anything else outside the grant rejects with "Command <name> not allowed by ACL".
 */
export interface PluginCommands {
  "plugin:window|current_monitor": [{ label?: string }, Monitor | null];
  "plugin:window|primary_monitor": [{}, Monitor | null];
  "plugin:window|available_monitors": [{}, Monitor[]];
  "plugin:window|monitor_from_point": [{ x: number; y: number }, Monitor | null];
  "plugin:window|cursor_position": [{}, PhysicalPosition];
  "plugin:window|get_all_windows": [{}, string[]];
  "plugin:window|inner_position": [{ label?: string }, PhysicalPosition];
  "plugin:window|outer_position": [{ label?: string }, PhysicalPosition];
  "plugin:window|inner_size": [{ label?: string }, PhysicalSize];
  "plugin:window|outer_size": [{ label?: string }, PhysicalSize];
  "plugin:window|scale_factor": [{ label?: string }, number];
  "plugin:window|theme": [{ label?: string }, "dark" | "light"];
  "plugin:window|title": [{ label?: string }, string];
  "plugin:window|is_always_on_top": [{ label?: string }, boolean];
  "plugin:window|is_focused": [{ label?: string }, boolean];
  "plugin:window|is_fullscreen": [{ label?: string }, boolean];
  "plugin:window|is_maximized": [{ label?: string }, boolean];
  "plugin:window|is_minimized": [{ label?: string }, boolean];
  "plugin:window|is_visible": [{ label?: string }, boolean];
  "plugin:window|is_decorated": [{ label?: string }, boolean];
  "plugin:window|is_resizable": [{ label?: string }, boolean];
  "plugin:window|close": [{ label?: string }, null];
  "plugin:window|hide": [{ label?: string }, null];
  "plugin:window|show": [{ label?: string }, null];
  "plugin:window|set_focus": [{ label?: string }, null];
  "plugin:window|minimize": [{ label?: string }, null];
  "plugin:window|unminimize": [{ label?: string }, null];
  "plugin:window|unmaximize": [{ label?: string }, null];
  "plugin:window|toggle_maximize": [{ label?: string }, null];
  "plugin:window|start_dragging": [{ label?: string }, null];
  "plugin:window|set_always_on_top": [{ label?: string; value: boolean }, null];
  /** Accepted and ignored on this platform: the page draws its own translucency. */
  "plugin:window|set_effects": [{ label?: string; effects?: unknown }, null];
  "plugin:window|set_size": [{ label?: string; width: number; height: number; unit?: Unit }, null];
  "plugin:window|set_position": [{ label?: string; x: number; y: number; unit?: Unit }, null];
  "plugin:app|name": [{}, string];
  "plugin:app|identifier": [{}, string];
  "plugin:app|version": [{}, string];
  /** One accelerator per call, e.g. "CommandOrControl+Shift+Space"; presses arrive on `handler`. */
  "plugin:global-shortcut|register": [{ shortcuts: string[]; handler: VeltoChannel<ShortcutMessage> }, null];
  "plugin:global-shortcut|unregister": [{ shortcuts: string[] }, null];
  "plugin:global-shortcut|unregister_all": [{}, null];
  "plugin:global-shortcut|is_registered": [{ shortcut: string }, boolean];
  /** Only "mailto:", "tel:", "http://" and "https://" URLs; `with` must be absent or null. */
  "plugin:opener|open_url": [{ url: string; with?: null }, null];
  "plugin:clipboard-manager|write_text": [{ text: string; label?: string }, null];
  "plugin:drop|take_file": [{}, { name: string; size: number; data?: string }];
}

export interface ShortcutMessage {
  shortcut: string;
  id: number;
  state: "Pressed" | "Released";
}

/**
 * Events the shell sends to a window's own page while the page listens to them:
 * "shell://close-requested" (null; while listened, closing the window is left to the page),
 * "shell://resized" (PhysicalSize), "shell://moved" (PhysicalPosition), "shell://focus", "shell://blur".
 */
export type ShellWindowEvent =
  | "shell://close-requested"
  | "shell://resized"
  | "shell://moved"
  | "shell://focus"
  | "shell://blur";

declare global {
  interface Window {
    readonly __VELTO__?: VeltoNative;
  }
}

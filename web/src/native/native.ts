// The one module that touches the page-side shell API. Every other module reaches the native side
// through the functions below (or through the command wrappers of bridge.ts, which use them).
//
// The shell injects, at document start and before any page script, one global object
// `window.__VELTO__` (its declaration is native-api.d.ts):
//
//   invoke(cmd, args)           → Promise. `args` is a JSON object of camelCase keys ({} when the
//                                 command takes none). Resolves with the command's JSON result (null
//                                 for none); rejects with ONE plain string, never an Error.
//   new Channel()               → an object passed as an invoke argument. The shell delivers the
//                                 command's streamed messages, in the order sent, to `onmessage`.
//                                 It serialises (toJSON) as "__CHANNEL__:<id>".
//   event.listen(event, handler) → Promise<unlisten>. handler({event, payload}) for every emit of that
//                                 event reaching this webview (from the native side or another window).
//   event.emit(event, payload)  → Promise<void>, to every window.
//   event.emitTo(target, event, payload) → Promise<void>, to the window with label `target`.
//   label.window, label.webview → the calling window's and webview's labels ("main", "region").
//
// Plugin commands are invoked by name "plugin:<plugin>|<command>", always for the calling window.
// Positions and sizes the shell returns are physical pixels. Argument and result shapes:
//
//   plugin:window|inner_position, outer_position  {}  → {x, y}
//   plugin:window|inner_size, outer_size           {}  → {width, height}
//   plugin:window|scale_factor                     {}  → number
//   plugin:window|current_monitor                  {}  → Monitor | null
//        Monitor = {name, scaleFactor, position:{x,y}, size:{width,height},
//                   workArea:{position:{x,y}, size:{width,height}}}
//   plugin:window|is_maximized, is_minimized, is_visible, is_focused, is_always_on_top {} → boolean
//   plugin:window|set_size      {width, height, unit: "logical"|"physical"}  (inner size)
//   plugin:window|set_position  {x, y, unit: "logical"|"physical"}           (outer position)
//   plugin:window|set_always_on_top {value: boolean}
//   plugin:window|set_effects   {effects: string[]}   ([] clears every effect)
//   plugin:window|show, hide, set_focus, minimize, unminimize, unmaximize, toggle_maximize,
//                 start_dragging, close  {}
//   plugin:opener|open_url                  {url, with: null}
//   plugin:clipboard-manager|write_text     {text, label: string|null}
//   plugin:global-shortcut|register         {shortcuts: string[], handler: Channel}
//        handler messages: {shortcut, id, state: "Pressed"|"Released"}
//   plugin:global-shortcut|unregister       {shortcuts: string[]}
//   plugin:global-shortcut|unregister_all   {}
//   plugin:global-shortcut|is_registered    {shortcut}  → boolean
//   plugin:app|version                      {}  → string
//   plugin:drop|take_file                   {}  → {name, size, data?: Base64} (the first local file of
//        the last drag from another program into this window, once; no data when it is over the shell's
//        read guard; rejects when there is none)
//
// Events the shell itself emits to a window: CLOSE_REQUESTED_EVENT (payload null) when the user asks
// to close it; the shell does not close the window, the page decides.

import type { VeltoNative } from "./native-api";

export type Unit = "logical" | "physical";

export interface Position {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  scaleFactor: number;
  position: Position;
  size: Size;
  workArea: { position: Position; size: Size };
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface ShellChannel<T = unknown> {
  onmessage: ((message: T) => void) | null;
}

export const CLOSE_REQUESTED_EVENT = "shell://close-requested";

const MISSING = "The Velto shell is not available in this page.";

// Read on every use: tests install the fake after this module has loaded.
function api(): VeltoNative | undefined {
  return (globalThis as { __VELTO__?: VeltoNative }).__VELTO__;
}

export function hasShell(): boolean {
  return api() !== undefined;
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const shell = api();
  if (!shell) return Promise.reject(MISSING);
  try {
    return shell.invoke(cmd, args ?? {}) as Promise<T>;
  } catch (e) {
    return Promise.reject(typeof e === "string" ? e : String((e as Error)?.message ?? e));
  }
}

// A new channel whose ordered messages go to `onMessage`; pass it as an invoke argument.
export function createChannel<T>(onMessage: (message: T) => void): ShellChannel<T> {
  const shell = api();
  // Without a shell the invoke that carries the channel rejects, so a plain holder is enough.
  const channel = (shell ? new shell.Channel<T>() : { onmessage: null }) as ShellChannel<T>;
  channel.onmessage = onMessage;
  return channel;
}

export function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  const shell = api();
  if (!shell) return Promise.reject(MISSING);
  return shell.event.listen<T>(event, handler).then((unlisten) => () => void unlisten());
}

export function emit(event: string, payload?: unknown): Promise<void> {
  const shell = api();
  if (!shell) return Promise.reject(MISSING);
  return shell.event.emit(event, payload ?? null);
}

export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  const shell = api();
  if (!shell) return Promise.reject(MISSING);
  return shell.event.emitTo(target, event, payload ?? null);
}

export function windowLabel(): string | null {
  return api()?.label.window ?? null;
}

const win = (cmd: string) => `plugin:window|${cmd}`;

// The calling window.
export const currentWindow = {
  innerPosition: () => invoke<Position>(win("inner_position")),
  outerPosition: () => invoke<Position>(win("outer_position")),
  innerSize: () => invoke<Size>(win("inner_size")),
  outerSize: () => invoke<Size>(win("outer_size")),
  scaleFactor: () => invoke<number>(win("scale_factor")),
  currentMonitor: () => invoke<Monitor | null>(win("current_monitor")),
  isMaximized: () => invoke<boolean>(win("is_maximized")),
  isMinimized: () => invoke<boolean>(win("is_minimized")),
  isVisible: () => invoke<boolean>(win("is_visible")),
  isFocused: () => invoke<boolean>(win("is_focused")),
  isAlwaysOnTop: () => invoke<boolean>(win("is_always_on_top")),
  setSize: (width: number, height: number, unit: Unit) =>
    invoke<null>(win("set_size"), { width, height, unit }),
  setPosition: (x: number, y: number, unit: Unit) =>
    invoke<null>(win("set_position"), { x, y, unit }),
  setAlwaysOnTop: (value: boolean) => invoke<null>(win("set_always_on_top"), { value }),
  setEffects: (effects: string[]) => invoke<null>(win("set_effects"), { effects }),
  show: () => invoke<null>(win("show")),
  hide: () => invoke<null>(win("hide")),
  setFocus: () => invoke<null>(win("set_focus")),
  minimize: () => invoke<null>(win("minimize")),
  unminimize: () => invoke<null>(win("unminimize")),
  unmaximize: () => invoke<null>(win("unmaximize")),
  toggleMaximize: () => invoke<null>(win("toggle_maximize")),
  startDragging: () => invoke<null>(win("start_dragging")),
  close: () => invoke<null>(win("close")),
  onCloseRequested: (handler: () => void) => listen<null>(CLOSE_REQUESTED_EVENT, () => handler()),
};

export type WindowApi = typeof currentWindow;

export function openUrl(url: string): Promise<null> {
  return invoke<null>("plugin:opener|open_url", { url, with: null });
}

export const clipboard = {
  writeText: (text: string, label?: string) =>
    invoke<null>("plugin:clipboard-manager|write_text", { text, label: label ?? null }),
};

export interface ShortcutMessage {
  shortcut: string;
  id: number;
  state: "Pressed" | "Released";
}

export const globalShortcut = {
  register: (shortcuts: string[], handler: (message: ShortcutMessage) => void) =>
    invoke<null>("plugin:global-shortcut|register", { shortcuts, handler: createChannel(handler) }),
  unregister: (shortcuts: string[]) => invoke<null>("plugin:global-shortcut|unregister", { shortcuts }),
  unregisterAll: () => invoke<null>("plugin:global-shortcut|unregister_all"),
  isRegistered: (shortcut: string) => invoke<boolean>("plugin:global-shortcut|is_registered", { shortcut }),
};

export const app = {
  getVersion: () => invoke<string>("plugin:app|version"),
};

// A file dragged in from another program: the webview names it only by its URI, so the shell reads it.
export async function takeDroppedFile(): Promise<File> {
  const got = await invoke<{ name: string; size: number; data?: string }>("plugin:drop|take_file");
  if (typeof got.data !== "string") {
    // Too large for the shell to read: an empty file that reports the real size, which every drop zone's
    // owner refuses by its size limit before sending anything.
    const unread = new File([], got.name);
    Object.defineProperty(unread, "size", { value: got.size });
    return unread;
  }
  const raw = atob(got.data);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return new File([bytes], got.name);
}

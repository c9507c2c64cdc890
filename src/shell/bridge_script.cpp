/*
 * Builds the script that gives a page its promise-based calls, channels and events. invoke posts a
 * JSON text with the key, the command and either arguments or a byte array; the reply is a JSON
 * array whose first element is 1 for a result, and otherwise its second element becomes the
 * rejection. Channels and listeners draw ids from one counter, so the two kinds cannot collide
 * within a page. listen stores its callback before telling the native side, so an event arriving
 * early still finds it, and removes it again if that call fails.
 */
#include "shell/bridge_script.hpp"

#include "shell/command.hpp"

namespace shell {

namespace {

// window.__VELTO__: invoke, Channel, event, label. Deliveries from the native side arrive through the
// frozen window.__VELTO_IPC__ (c: channel messages in order, e: an event).
constexpr const char* kScript = R"JS((function () {
  "use strict";
  if (window.__VELTO__) return;
  const KEY = __KEY__;
  const LABEL = Object.freeze({ window: __WINDOW__, webview: __WEBVIEW__ });
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.velto;
  const post = handler ? handler.postMessage.bind(handler) : null;
  const channels = new Map();
  const listeners = new Map();
  let nextId = Math.floor(Math.random() * 1e6) * 1000 + 1;

  function text(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }

  // Not async: one promise hop fewer per call. Every failure still comes back as a rejection.
  function invoke(cmd, args) {
    try {
      if (!post) throw "the shell bridge is not available";
      let msg;
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        const bytes = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        msg = JSON.stringify({ k: KEY, c: String(cmd), b: Array.from(bytes) });
      } else {
        msg = JSON.stringify({ k: KEY, c: String(cmd), a: args === undefined ? {} : args });
      }
      return post(msg).then(settle, failed);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function failed(e) {
    throw text(e);
  }

  function settle(reply) {
    const r = JSON.parse(reply);
    if (r[0] === 1) return r[1];
    throw r[1];
  }

  class Channel {
    constructor(onmessage) {
      Object.defineProperty(this, "id", { value: nextId++, enumerable: true });
      this.onmessage = typeof onmessage === "function" ? onmessage : () => {};
      channels.set(this.id, this);
    }
    close() { channels.delete(this.id); }
    toJSON() { return "__CHANNEL__:" + this.id; }
  }

  async function listen(event, handler) {
    const id = nextId++;
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Map()));
    set.set(id, handler);
    try {
      await invoke("plugin:event|listen", { event, handler: id });
    } catch (e) {
      set.delete(id);
      throw e;
    }
    return () => unlisten(event, id);
  }

  function unlisten(event, id) {
    const set = listeners.get(event);
    if (!set || !set.delete(id)) return Promise.resolve();
    return invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  }

  const event = Object.freeze({
    listen,
    unlisten,
    emit: (name, payload) => invoke("plugin:event|emit", { event: name, payload: payload === undefined ? null : payload }),
    emitTo: (target, name, payload) =>
      invoke("plugin:event|emit_to", { target, event: name, payload: payload === undefined ? null : payload }),
  });

  function deliverChannel(id, messages) {
    const ch = channels.get(id);
    if (!ch) return;
    for (const m of messages) {
      try { ch.onmessage(m); } catch (e) { setTimeout(() => { throw e; }); }
    }
  }

  function deliverEvent(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const [id, h] of Array.from(set)) {
      try { h({ event: name, id, payload }); } catch (e) { setTimeout(() => { throw e; }); }
    }
  }

  Object.defineProperty(window, "__VELTO_IPC__", {
    value: Object.freeze({ c: deliverChannel, e: deliverEvent }),
  });
  Object.defineProperty(window, "__VELTO__", {
    value: Object.freeze({ invoke, Channel, event, label: LABEL, shell: true }),
    enumerable: true,
  });
})();
)JS";

// Replaces the first match and leaves the text alone when there is none, which suffices because
// each placeholder stands once in the template. The search starts at the beginning each time, so a
// value already inserted must not contain a placeholder that is filled in later.
void replace(std::string& s, std::string_view what, const std::string& with) {
  auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

// Fills a fresh copy of the template for one webview. The script returns at once if
// window.__VELTO__ already exists, so running it twice in a page keeps the first set of channels
// and listeners. Deliveries catch a callback's exception and rethrow it from a timer, so the
// remaining messages or listeners are still served.
std::string bridge_script(std::string_view invoke_key, std::string_view window_label, std::string_view webview_label) {
  std::string s = kScript;
  // The placeholders stand unquoted in the script because dump() supplies the quotes and escapes:
  // main becomes "main", and a"b becomes "a\"b". Without that, a quote or backslash in a value
  // would break the script's syntax. Text that is not valid UTF-8 makes dump() throw.
  replace(s, "__KEY__", Json(std::string(invoke_key)).dump());
  replace(s, "__WINDOW__", Json(std::string(window_label)).dump());
  replace(s, "__WEBVIEW__", Json(std::string(webview_label)).dump());
  return s;
}

}  // namespace shell

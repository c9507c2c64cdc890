/*
 * Builds and runs a GTK program whose windows show web pages served from the context's assets, and
 * routes the pages' calls to plugins or to the program's handler. Builder::build prepares the
 * environment, the random source, the App and its plugins in that order; App::run then sets up the
 * web context, hands window creation to the main thread and stays in the main loop. Calls pass
 * gate_command first, while events travel the other way as JavaScript evaluated in the windows.
 * exit stores a code and quits the loop, and the closing steps follow in run. A headless App has
 * no windows and no loop.
 */
#include "shell/app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "shell/assets.hpp"
#include "shell/bridge_script.hpp"
#include "shell/compositing.hpp"
#include "shell/downloads.hpp"
#include "shell/page_channel.hpp"
#include "shell/plugins.hpp"
#include "shell/web_memory.hpp"
#include "shell/window.hpp"

namespace shell {

// Both stay null in a headless app, because run returns before creating them. A null `loop`
// therefore tells exit and window_destroyed that there is nothing to quit.
struct App::Platform {
  WebKitWebContext* web_context = nullptr;
  GMainLoop* loop = nullptr;
  ~Platform() {
    if (loop) g_main_loop_unref(loop);
    if (web_context) g_object_unref(web_context);
  }
};

namespace {

// Windows show the installed icon named by the program's id (the desktop entry's), else the built-in one.
void set_default_window_icon(const Context& ctx) {
  const std::string id(ctx.config.identifier);
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), id.c_str())) {
    gtk_window_set_default_icon_name(id.c_str());
    return;
  }
  const auto& icon = ctx.default_icon;
  // The pixbuf below reads width times height times 4 bytes, so a 32x32 icon needs 4096. With less
  // data no default icon is set.
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < size_t(icon.width) * size_t(icon.height) * 4) return;
  // The pixels are not copied, so they have to outlive the pixbuf, which GTK keeps. This is why
  // build passes the app's own context.
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  // GTK holds its own reference by now.
  g_object_unref(pixbuf);
}

std::string random_key() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // 16 bytes make 32 hex digits, and sodium_bin2hex adds a terminator, hence the extra place.
  char hex[sizeof b * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, b, sizeof b);
  return hex;
}

// Just composes the path; the directory is not created here.
std::filesystem::path under(const char* base, std::string_view id) { return std::filesystem::path(base) / std::string(id); }

void serve_scheme(WebKitURISchemeRequest* req, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* path = webkit_uri_scheme_request_get_path(req);
  // An empty or missing path is served as "/".
  auto res = serve_asset(app->context().assets, app->context().config.csp, path && *path ? path : "/");
  // The body moves to the heap and belongs to the GBytes, because WebKit can still be reading the
  // stream after this function has returned. The deleter runs with the last reference.
  auto* body = new std::string(std::move(res.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(resp, guint(res.status), nullptr);
  webkit_uri_scheme_response_set_content_type(resp, res.mime_type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (auto& [k, v] : res.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, resp);
  // The request and the response keep the references they need, so these calls drop just the local
  // ones.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

App::App(unsigned workers) : runtime_(std::make_unique<Runtime>(workers)), platform_(std::make_unique<Platform>()), invoke_key_(random_key()) {}

App::~App() {
  // Windows go first: their GTK objects refer to the web context.
  auto ws = windows_;
  // Goes over a copy, since window_destroyed erases from windows_ and would upset a loop over the
  // list itself.
  for (auto& w : ws) w->close();
  windows_.clear();
  plugins_.clear();
  platform_.reset();
}

std::filesystem::path App::config_dir() const { return under(g_get_user_config_dir(), ctx_.config.identifier); }
std::filesystem::path App::data_dir() const { return under(g_get_user_data_dir(), ctx_.config.identifier); }
std::filesystem::path App::cache_dir() const { return under(g_get_user_cache_dir(), ctx_.config.identifier); }

bool App::has_plugin(std::string_view name) const {
  return std::any_of(plugins_.begin(), plugins_.end(), [&](auto& p) { return p->name() == name; });
}

// The first plugin with the name decides: if it lacks the command, no later plugin is asked.
bool App::has_command(std::string_view plugin, std::string_view command) const {
  for (auto& p : plugins_)
    if (p->name() == plugin) return p->has_command(command);
  return false;
}

_WebKitWebContext* App::web_context() const { return platform_->web_context; }

std::vector<std::string_view> App::plugin_names() const {
  std::vector<std::string_view> out;
  for (auto& p : plugins_) out.push_back(p->name());
  return out;
}

Plugin* App::plugin(std::string_view name) {
  for (auto& p : plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

Window* App::get_window(std::string_view label) {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

// Borrowed pointers: window_destroyed gives up the list's reference, so do not keep them across a
// return to the main loop.
std::vector<Window*> App::windows() {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

Window& App::create_window(const WindowConfig& config) {
  if (headless_) throw CommandError("windows are not available");
  // Labels are the key for get_window, for event targets and for finding the caller of a command,
  // so they have to be unique.
  if (get_window(config.label)) throw CommandError("a window with label `" + std::string(config.label) + "` already exists");
  auto w = std::make_shared<Window>(*this, config);
  // Listed before the plugins hear of it, so that get_window already finds it inside
  // window_created.
  windows_.push_back(w);
  for (auto& p : plugins_) p->window_created(*this, *w);
  w->load_page();
  // Tested after the plugins' window_created calls, so a start_hidden set there still keeps the
  // window from being shown.
  if (config.visible && !w->start_hidden) w->show();
  return *w;
}

void App::window_event(Window& w, WindowEvent ev) {
  // Plugins come first, in the order they were added, and the program's own handler last.
  for (auto& p : plugins_) p->window_event(*this, w, ev);
  if (on_window_event_) on_window_event_(*this, w, ev);
}

void App::window_destroyed(Window& w) {
  // Sent while the window is still in the list, so handlers can look it up by its label.
  window_event(w, WindowEvent::Destroyed);
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == &w; });
  // A window that is no longer listed, as after the destructor has cleared the list, has nothing
  // left to release.
  if (it == windows_.end()) return;
  auto keep = *it;
  windows_.erase(it);
  // Freed after the signal that reported the destruction has returned.
  runtime_->run_on_main([keep] {});
  // The last window gone ends the program, as closing a single-window program does.
  if (windows_.empty() && platform_->loop) exit(0);
}

// An empty target means every window, which is how emit broadcasts.
void App::eval_in(std::string_view target, const std::string& js) {
  for (auto& w : windows_)
    if (target.empty() || w->label() == target) w->eval(js);
}

void App::emit(std::string_view event, const Json& payload) { emit_to({}, event, payload); }

void App::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  // The leading test makes this do nothing in a page without the bridge object. Event "tick" with
  // payload 3 becomes a call of e("tick",3). The replace handler substitutes invalid UTF-8, where
  // the default would throw.
  std::string js = "window.__VELTO_IPC__&&window.__VELTO_IPC__.e(" +
                   Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
                   payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  // The JSON is finished on the calling thread, and windows_ is read in the main-thread task.
  // `target` is copied because the caller's view may be gone by then.
  runtime_->run_on_main([this, target = std::string(target), js = std::move(js)] { eval_in(target, js); });
}

void App::exit(int code) {
  // The first request decides the code (closing the windows on the way out asks again).
  if (exit_requested_.exchange(true)) return;
  exit_code_.store(code);
  runtime_->run_on_main([this] {
    // Without a loop, as in a headless app, the stored code is the whole effect.
    if (platform_->loop) g_main_loop_quit(platform_->loop);
  });
}

// A missing handler counts as "not handled", which call answers with a rejection.
bool App::dispatch_app_command(Invocation& inv) { return invoke_handler_ && invoke_handler_(inv); }

void App::handle_call(Window& caller, Invocation inv) { call(caller.label(), std::move(inv)); }

void App::call(std::string_view window_label, Invocation inv) {
  // The gate comes before any dispatch, so plugins and the handler see just the calls it let
  // through for this window label.
  auto d = gate_command(ctx_.capabilities, *this, inv.command, window_label);
  switch (d.kind) {
    case GateDecision::Reject:
      inv.responder->reject(d.error);
      return;
    case GateDecision::Plugin: {
      Window* caller = get_window(window_label);
      // Plugins need the window itself, not just its label, and it may have closed since the call
      // was made.
      if (!caller) {
        inv.responder->reject("window not found");
        return;
      }
      // Relies on the gate naming a registered plugin for this kind of decision.
      plugin(d.plugin)->invoke(*this, *caller, d.command, std::move(inv));
      return;
    }
    case GateDecision::App: {
      // Responder and name are taken first because the handler gets `inv` by reference and may
      // move from it, while a refusal still needs both.
      auto responder = inv.responder;
      auto name = inv.command;
      if (!dispatch_app_command(inv)) responder->reject("Command " + name + " not found");
      return;
    }
  }
}

int App::run(RunEventHandler on_event) {
  runtime_->set_main_thread();
  // There is no loop to wait in, so this returns the code stored so far, without the events and
  // the plugins' exiting calls.
  if (headless_) return exit_code_.load();
  auto& pf = *platform_;

  // One web context for every window: persistent website data, the app's scheme as a secure origin.
  auto data = data_dir(), cache = cache_dir();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  // Bounded so that a long session's garbage is collected long before it costs hundreds of megabytes.
  WebKitMemoryPressureSettings* pressure = web_memory_pressure_settings(web_memory_bound());
  // Both are construct-time properties, hence g_object_new. The context keeps what it needs of
  // them, so the local settings and manager are released right after.
  pf.web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                   "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  // The model with the least caching.
  webkit_web_context_set_cache_model(pf.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // `this` is handed over as a bare pointer, so the App must outlive the requests of this context.
  webkit_web_context_register_uri_scheme(pf.web_context, std::string(kScheme).c_str(), serve_scheme, this, nullptr);
  auto* security = webkit_web_context_get_security_manager(pf.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
  handle_downloads(pf.web_context);
  if (automation) {
    webkit_web_context_set_automation_allowed(pf.web_context, TRUE);
    g_signal_connect(pf.web_context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* app = static_cast<App*>(data);
                       auto* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, std::string(app->context().config.product_name).c_str());
                       const auto& v = app->context().package.version;
                       webkit_application_info_set_version(info, guint64(v.major), guint64(v.minor), guint64(v.patch));
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       // An automation session gets the first existing window's view instead of a
                       // new one, or null when no window is open.
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* a = static_cast<App*>(d);
                                          auto ws = a->windows();
                                          return ws.empty() ? nullptr : ws.front()->web_view();
                                        }),
                                        app);
                     }),
                     this);
  }

  pf.loop = g_main_loop_new(nullptr, FALSE);
  // GLib runs this callback from the main loop and not inside the signal handler, so exit may
  // allocate and take locks. Continuing keeps the source in place until run removes it by id.
  guint sig_term = g_unix_signal_add(SIGTERM, +[](gpointer d) -> gboolean {
    static_cast<App*>(d)->exit(0);
    return G_SOURCE_CONTINUE;
  }, this);
  guint sig_int = g_unix_signal_add(SIGINT, +[](gpointer d) -> gboolean {
    static_cast<App*>(d)->exit(0);
    return G_SOURCE_CONTINUE;
  }, this);

  bool failed = false;
  // The task refers to on_event and failed by reference, so it has to run before this function
  // returns.
  runtime_->run_on_main([this, &on_event, &failed] {
    // Ready: the configured windows, then the setup hook.
    std::optional<std::string> error;
    try {
      for (const auto& wc : ctx_.config.windows) create_window(wc);
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The hook can fail by returning a text or by throwing, and both end in the same branch. It is
    // skipped when a window could not be created.
    if (!error && setup_) {
      try {
        error = setup_(*this);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (error) {
      std::fprintf(stderr, "Failed to setup app: %s\n", error->c_str());
      // Suppresses ExitRequested and Exit below, since the handler was not told Ready either. The
      // plugins' exiting calls still happen.
      failed = true;
      exit(1);
      return;
    }
    if (on_event) on_event(*this, RunEvent::Ready);
  });
  g_main_loop_run(pf.loop);
  if (on_event && !failed) on_event(*this, RunEvent::ExitRequested);
  // The plugins are told before the remaining windows are closed.
  for (auto& p : plugins_) p->exiting(*this);
  g_source_remove(sig_term);
  g_source_remove(sig_int);
  // Close the windows and let their last main-thread work finish.
  auto ws = windows_;
  // A copy again, for the same reason as in the destructor.
  for (auto& w : ws) w->close();
  // The loop has ended, so work posted by the closing windows is run by hand. FALSE makes the call
  // return instead of waiting once nothing is ready.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (on_event && !failed) on_event(*this, RunEvent::Exit);
  return exit_code_.load();
}

// ---- Builder

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> p) {
  plugins_.push_back(std::move(p));
  return *this;
}
Builder& Builder::on_window_event(App::WindowEventHandler h) {
  on_window_event_ = std::move(h);
  return *this;
}
Builder& Builder::setup(App::SetupHook h) {
  setup_ = std::move(h);
  return *this;
}
Builder& Builder::invoke_handler(App::InvokeHandler h) {
  invoke_handler_ = std::move(h);
  return *this;
}
Builder& Builder::worker_threads(unsigned n) {
  workers_ = n;
  return *this;
}

std::unique_ptr<App> Builder::build(Context ctx, bool headless) {
  // Before the runtime's threads start: it changes the environment.
  if (!headless) {
    choose_compositing();
    choose_heap_size();
  }
  // Has to precede the App, whose constructor draws its random key. A result of 1 means already
  // initialised and is fine.
  if (sodium_init() < 0) throw std::runtime_error("the secure random source is unavailable");
  std::unique_ptr<App> app(new App(workers_));
  app->ctx_ = std::move(ctx);
  app->headless_ = headless;
  app->on_window_event_ = std::move(on_window_event_);
  app->setup_ = std::move(setup_);
  app->invoke_handler_ = std::move(invoke_handler_);
  for (auto& s : states_) s(app->states_);
  // The core plugins are always there, ahead of the program's own.
  app->plugins_.push_back(window_plugin());
  app->plugins_.push_back(webview_plugin());
  app->plugins_.push_back(event_plugin());
  app->plugins_.push_back(app_plugin());
  for (auto& p : plugins_) app->plugins_.push_back(std::move(p));
  // The plugins and handlers have been moved into the app, so a builder serves for one build.
  plugins_.clear();
  // A headless app has its plugins listed, but their initialize is not called and GTK is not
  // started.
  if (headless) return app;
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  set_default_window_icon(app->ctx_);
  // Runs last, with GTK ready and the list complete, so a plugin can look up the others here.
  for (auto& p : app->plugins_) p->initialize(*app);
  return app;
}

}  // namespace shell

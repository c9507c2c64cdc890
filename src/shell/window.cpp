/*
 * Wraps a GTK top-level window around one WebKit view and carries the traffic between its page and
 * the app. A page's call enters through on_message, which checks it and passes it on as an
 * Invocation; answers and channel batches go back to the page on the main thread. Signal handlers
 * connected in the constructor turn GTK events into app events and, where the page has registered
 * a listener, into page events. Geometry is reported in physical pixels, GTK's logical units times
 * the scale factor. A generation counter, raised at each committed load, ties a channel to the
 * page that opened it.
 */
#include "shell/window.hpp"

#include <cmath>
#include <cstring>

#include "shell/app.hpp"
#include "shell/bridge_script.hpp"
#include "shell/media_access.hpp"
#include "shell/page_channel.hpp"

namespace shell {

// Expects the physical pixels that monitor_of() fills in; a reader wanting logical units divides
// by scaleFactor.
Json to_json(const Monitor& m) {
  return Json{{"name", m.name},
              {"position", {{"x", m.position.x}, {"y", m.position.y}}},
              {"size", {{"width", m.size.width}, {"height", m.size.height}}},
              {"workArea",
               {{"position", {{"x", m.work_position.x}, {"y", m.work_position.y}}},
                {"size", {{"width", m.work_size.width}, {"height", m.work_size.height}}}}},
              {"scaleFactor", m.scale_factor}};
}

namespace {

// GDK reports logical units. A monitor of 1920x1080 units at scale 2 becomes 3840x2160, and its
// origin is multiplied by the same factor. The work area is the part left free by panels and
// docks. A monitor without a model gets an empty name.
Monitor monitor_of(GdkMonitor* mon) {
  Monitor m;
  const char* model = gdk_monitor_get_model(mon);
  m.name = model ? model : "";
  int s = gdk_monitor_get_scale_factor(mon);
  m.scale_factor = s;
  GdkRectangle g, w;
  gdk_monitor_get_geometry(mon, &g);
  gdk_monitor_get_workarea(mon, &w);
  m.position = {g.x * s, g.y * s};
  m.size = {g.width * s, g.height * s};
  m.work_position = {w.x * s, w.y * s};
  m.work_size = {w.width * s, w.height * s};
  return m;
}

// Followed by a decimal id: "__CHANNEL__:7" stands for channel 7.
constexpr const char* kChannelPrefix = "__CHANNEL__:";

// A page asks for a command: {"k": key, "c": name, "a": args} or {"k", "c", "b": [bytes]}.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* win = static_cast<Window*>(data);
  // The constructor stores this pointer on the view before any page is loaded.
  App& app = *static_cast<App*>(g_object_get_data(G_OBJECT(win->web_view()), "velto-app"));
  JSCContext* jsc = jsc_value_get_context(value);
  // The answer may come long after this handler has returned, so the context and the reply need
  // references of their own. Returning TRUE tells WebKit that the reply is taken care of, now or
  // later.
  g_object_ref(jsc);
  webkit_script_message_reply_ref(reply);
  Runtime* rt = &app.runtime();
  // The reply goes back on the main thread; the references are released there as well.
  struct Pending {
    JSCContext* jsc;
    WebKitScriptMessageReply* reply;
  };
  // The deleter runs when the last holder lets go, be it the responder or a queued answer. That
  // may happen on any thread, so the deleter itself picks where to release; the raw pointer in the
  // closure is deleted once on either path.
  auto pending = std::shared_ptr<Pending>(new Pending{jsc, reply}, [rt](Pending* p) {
    auto release = [p] {
      webkit_script_message_reply_unref(p->reply);
      g_object_unref(p->jsc);
      delete p;
    };
    // Most calls end on the main thread: release at once rather than queue one more main-loop task.
    if (rt->is_main_thread())
      release();
    else
      rt->run_on_main(std::move(release));
  });
  // The answer is a string holding a two-element JSON array: success with {"a":2} gives
  // [1,{"a":2}], failure gives [0,...]. The json argument is pasted in unescaped, so it must
  // already be valid JSON text.
  auto responder = std::make_shared<Responder>([rt, pending](bool ok, std::string json) {
    auto reply = [pending, text = std::string(ok ? "[1," : "[0,") + json + "]"] {
      JSCValue* v = jsc_value_new_string(pending->jsc, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, v);
      g_object_unref(v);
    };
    // A sync command answers at once; answers from other threads go through the main queue.
    if (rt->is_main_thread())
      reply();
    else
      rt->run_on_main(std::move(reply));
  });

  char* raw = jsc_value_to_string(value);
  // With exceptions off, bad input becomes a discarded value that fails is_object() below; an
  // exception must not travel up through the C code that called this handler.
  Json msg = Json::parse(raw ? raw : "", nullptr, false);
  g_free(raw);
  // The key must equal the one given to the bridge script. Each contains() stands before its
  // lookup because operator[] on a mutable object would insert a missing member. A refused call is
  // still answered, so the page is not left waiting.
  if (!msg.is_object() || !msg.contains("k") || msg["k"] != app.invoke_key() || !msg.contains("c") ||
      !msg["c"].is_string()) {
    responder->reject("invalid call");
    return TRUE;
  }
  Invocation inv;
  inv.command = msg["c"].get<std::string>();
  // When both are present, "b" wins and "a" is ignored. With neither, the arguments are an empty
  // object.
  if (msg.contains("b")) {
    inv.bytes_payload = true;
    inv.args = msg["b"];
  } else {
    inv.args = msg.value("a", Json::object());
  }
  inv.window_label = win->label();
  inv.webview_label = win->label();
  inv.responder = responder;
  inv.app = &app;
  // Channels can outlive the window, so they hold it weakly. This needs the Window to be owned by
  // a shared_ptr; otherwise the weak pointer is empty and nothing is delivered. The generation is
  // taken now, while the calling page is the current one.
  std::weak_ptr<Window> weak = win->weak_from_this();
  unsigned gen = win->page_generation();
  inv.channel_reader = [rt, weak, gen](const Json& v) -> ChannelPtr {
    std::string s = v.is_string() ? v.get<std::string>() : std::string();
    if (!s.starts_with(kChannelPrefix)) throw std::invalid_argument("invalid type: expected a channel");
    auto id = s.substr(std::strlen(kChannelPrefix));
    // Fifteen digits keep the id exact as a double: the largest, 999999999999999, lies below 2^53
    // (9007199254740992), so neither std::stod below nor the page's number type rounds it.
    if (id.empty() || id.size() > 15 || id.find_first_not_of("0123456789") != std::string::npos)
      throw std::invalid_argument("invalid channel id");
    return std::make_shared<QueuedChannel>(*rt, [weak, gen, id](std::vector<std::string>& batch) {
      auto w = weak.lock();
      // False reports that the receiver is gone: the window was destroyed, or another page has
      // been committed since the channel was opened.
      if (!w || w->page_generation() != gen) return false;
      // Each entry must be JSON text already. The batch {"1", "{}"} is joined to [1,{}] and
      // crosses to the page in one call.
      std::string messages = "[";
      for (size_t i = 0; i < batch.size(); ++i) {
        if (i) messages += ',';
        messages += batch[i];
      }
      messages += ']';
      w->deliver_channel(std::stod(id), messages);
      return true;
    });
  };
  app.handle_call(*win, std::move(inv));
  return TRUE;
}

bool is_app_uri(const char* uri) { return uri && g_str_has_prefix(uri, "velto:"); }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Pages stay on the app's own origin (object URLs included, for downloads); other addresses open in
  // the browser through the opener.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // This cast holds for these two decision types only; a response decision is another class,
    // which is why the type is tested first.
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    auto* req = webkit_navigation_action_get_request(nav);
    const char* uri = webkit_uri_request_get_uri(req);
    // A request for a new window is refused whatever its address. Within the window, velto:,
    // about: and blob: pass, while an https: link is ignored. Returning TRUE means the decision
    // was made here; FALSE leaves it to WebKit's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
        (!is_app_uri(uri) && !g_str_has_prefix(uri, "about:") && !g_str_has_prefix(uri, "blob:"))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* req, gpointer) {
  // The camera and microphone go to the app's own pages (the camera preview); any other request, and
  // any request from another page, gets WebKit's own answer: no.
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(req)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(req);
    // The address is that of the page now in the view; with none, grants_user_media() gets an
    // empty string. TRUE on both paths tells WebKit that the request has been answered.
    const char* uri = webkit_web_view_get_uri(view);
    if (grants_user_media(uri ? uri : "", webkit_user_media_permission_is_for_audio_device(media),
                          webkit_user_media_permission_is_for_video_device(media),
                          webkit_user_media_permission_is_for_display_device(media))) {
      webkit_permission_request_allow(req);
      return TRUE;
    }
  }
  webkit_permission_request_deny(req);
  return TRUE;
}

}  // namespace

// Builds the window and its view but neither loads nor shows anything: load_page() and show() do
// that. The content manager gets its scripts and message handler before the view exists, so the
// first page already finds them.
Window::Window(App& app, const WindowConfig& c) : app_(app), label_(c.label), url_(c.url) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // GTK holds a reference of its own to a top-level window and drops it on destroy. This one keeps
  // window_ a valid pointer after close(), until the destructor releases it.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, std::string(c.title).c_str());
  gtk_window_set_default_size(window_, int(c.width), int(c.height));
  // A missing side counts as 0, meaning no minimum: a min_width of 400 alone gives 400x0.
  if (c.min_width || c.min_height) {
    GdkGeometry g{};
    g.min_width = int(c.min_width.value_or(0));
    g.min_height = int(c.min_height.value_or(0));
    gtk_window_set_geometry_hints(window_, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  if (c.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_, c.resizable);
  gtk_window_set_decorated(window_, c.decorations);
  gtk_window_set_accept_focus(window_, c.focusable);
  gtk_window_set_focus_on_map(window_, c.focus && c.focusable);
  gtk_window_set_deletable(window_, c.closable);
  set_always_on_top(c.always_on_top);
  set_skip_taskbar(c.skip_taskbar);
  content_protected_ = c.content_protected;
  if (c.maximized) gtk_window_maximize(window_);
  if (c.fullscreen) gtk_window_fullscreen(window_);

  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  // Transparent only where a compositor can show what lies behind; otherwise it would be black.
  bool transparent = c.transparent && screen_shows_through();
  if (transparent) {
    // The visual has to be chosen before the window is realized. Transparency needs three things
    // together: this visual, no theme background painted by GTK (app-paintable), and the view's
    // clear background colour set further down.
    gtk_widget_set_visual(GTK_WIDGET(window_), gdk_screen_get_rgba_visual(screen));
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  ucm_ = webkit_user_content_manager_new();
  // Injected at document start, the bridge is in place before the page's own scripts run; frames
  // inside the page do not get it. The label is passed twice because window and web view share
  // one.
  auto* script = webkit_user_script_new(bridge_script(app.invoke_key(), label_, label_).c_str(),
                                        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                        nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm_, script);
  webkit_user_script_unref(script);
  for (const auto& extra : app.init_scripts()) {
    auto* s = webkit_user_script_new(extra.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm_, s);
    webkit_user_script_unref(s);
  }
  // Connected before the handler is registered, so that no message can arrive with nobody
  // listening. The part after "::" limits the signal to this handler's name.
  g_signal_connect(ucm_, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                   G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm_, kBridgeHandler, nullptr);

  // The interviewer speaks without waiting for a click; the page still copes with a refusal.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // These properties can be set only at construction, hence g_object_new with all of them instead
  // of setters afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                       "user-content-manager", ucm_, "website-policies", policies,
                                       "is-controlled-by-automation", gboolean(app.automation), nullptr));
  g_object_unref(policies);
  g_object_set_data(G_OBJECT(view_), "velto-app", &app);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // Test builds: a generated camera, so the preview has frames under Xvfb.
  if (app.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  if (transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // The container takes over the view's floating reference. view_ is therefore a borrowed pointer,
  // valid as long as the window has not been destroyed.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer d) {
                     auto* w = static_cast<Window*>(d);
                     // At commit the new document replaces the old one. Raising the generation
                     // makes the old page's channels report false, and the old page's listeners
                     // are forgotten. A reload after the web process has died passes through here
                     // too.
                     if (ev == WEBKIT_LOAD_COMMITTED) {
                       ++w->generation_;
                       w->listened_.clear();
                     }
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                     webkit_web_view_reload(v);
                   }),
                   this);

  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                     auto* w = static_cast<Window*>(d);
                     // The app hears of the request first, whether or not the page listens. With
                     // no listener, FALSE lets GTK destroy the window, which leads to the
                     // "destroy" handler below.
                     w->app_.window_event(*w, WindowEvent::CloseRequested);
                     // The page decides (hide, quit or close) when it listens to the request.
                     if (w->page_listens("shell://close-requested")) {
                       w->app_.emit_to(w->label_, "shell://close-requested", nullptr);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* w = static_cast<Window*>(d);
                     // The destructor clears window_ before destroying the widget, so its own
                     // teardown is not reported to the app as a closed window.
                     if (!w->window_) return;
                     w->app_.window_destroyed(*w);
                     w->view_ = nullptr;  // destroyed with its window
                   }),
                   this);
  // One handler serves both signals and tells them apart by ev->in. FALSE lets GTK go on with its
  // own focus handling.
  auto focus = +[](GtkWidget*, GdkEventFocus* ev, gpointer d) -> gboolean {
    auto* w = static_cast<Window*>(d);
    w->app_.window_event(*w, ev->in ? WindowEvent::Focused : WindowEvent::Unfocused);
    const char* name = ev->in ? "shell://focus" : "shell://blur";
    if (w->page_listens(name)) w->app_.emit_to(w->label_, name, nullptr);
    return FALSE;
  };
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(focus), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure*, gpointer d) -> gboolean {
                     auto* w = static_cast<Window*>(d);
                     // A configure event does not say whether the size or the position changed, so
                     // both are reported each time.
                     w->app_.window_event(*w, WindowEvent::Resized);
                     w->app_.window_event(*w, WindowEvent::Moved);
                     if (w->page_listens("shell://resized")) {
                       auto s = w->inner_size();
                       w->app_.emit_to(w->label_, "shell://resized", Json{{"width", s.width}, {"height", s.height}});
                     }
                     if (w->page_listens("shell://moved")) {
                       auto p = w->outer_position();
                       w->app_.emit_to(w->label_, "shell://moved", Json{{"x", p.x}, {"y", p.y}});
                     }
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* ev, gpointer d) -> gboolean {
                     // is_minimized() and is_fullscreen() read this cached state, so they change
                     // when the window manager confirms a request, not when it is made.
                     static_cast<Window*>(d)->state_ = ev->new_window_state;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer d) {
                     auto* w = static_cast<Window*>(d);
                     w->app_.window_event(*w, WindowEvent::ScaleFactorChanged);
                   }),
                   this);
  auto theme = +[](GObject*, GParamSpec*, gpointer d) {
    auto* w = static_cast<Window*>(d);
    w->app_.window_event(*w, WindowEvent::ThemeChanged);
  };
  // The settings object is shared by the whole process and outlives this window, so the destructor
  // must disconnect these two handlers itself.
  GtkSettings* gs = gtk_settings_get_default();
  g_signal_connect(gs, "notify::gtk-theme-name", G_CALLBACK(theme), this);
  g_signal_connect(gs, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(theme), this);
}

// Both are needed: a running compositor to blend the window, and a visual with an alpha channel to
// draw in. Without a default screen the answer is false.
bool Window::screen_shows_through() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
}

// Handlers are disconnected before anything is destroyed, so no signal can reach a half-destroyed
// object. After close() view_ is null already and is skipped, while window_ still has our
// reference to give back.
Window::~Window() {
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  if (ucm_) {
    g_signal_handlers_disconnect_by_data(ucm_, this);
    g_object_unref(ucm_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    GtkWindow* w = window_;
    window_ = nullptr;
    gtk_widget_destroy(GTK_WIDGET(w));
    g_object_unref(w);
  }
}

// One leading slash is dropped, so "/index.html" and "index.html" load the same address; an empty
// url loads the origin's root.
void Window::load_page() {
  std::string uri = std::string(kOrigin) + "/" + (url_.starts_with("/") ? url_.substr(1) : url_);
  webkit_web_view_load_uri(view_, uri.c_str());
}

// Destroys at once, without a delete-event: neither the app's CloseRequested nor the page's say
// applies here, but window_destroyed() is still called.
void Window::close() {
  if (!window_) return;
  gtk_widget_destroy(GTK_WIDGET(window_));
}

double Window::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

// The origin of the content, without the frame. At scale 2, with the frame's top at 20 and the
// content's top at 50, this gives y = 100 and outer_position() gives y = 40. Before the window is
// realized there is no GdkWindow, and GTK's own record of the position is used.
Position Window::inner_position() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  int x = 0, y = 0;
  if (gw)
    gdk_window_get_origin(gw, &x, &y);
  else
    gtk_window_get_position(window_, &x, &y);
  double s = scale_factor();
  return {int(std::lround(x * s)), int(std::lround(y * s))};
}

Position Window::outer_position() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  int x = 0, y = 0;
  if (gw) {
    GdkRectangle r;
    gdk_window_get_frame_extents(gw, &r);
    x = r.x;
    y = r.y;
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  double s = scale_factor();
  return {int(std::lround(x * s)), int(std::lround(y * s))};
}

Size Window::inner_size() const {
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  double s = scale_factor();
  return {int(std::lround(w * s)), int(std::lround(h * s))};
}

Size Window::outer_size() const {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  // An unrealized window has no frame to measure yet.
  if (!gw) return inner_size();
  GdkRectangle r;
  gdk_window_get_frame_extents(gw, &r);
  double s = scale_factor();
  return {int(std::lround(r.width * s)), int(std::lround(r.height * s))};
}

// GTK wants logical units: 1600 physical pixels at scale 2 become 800, while logical input is
// divided by 1. The floor of 1 is there because GTK refuses a zero or negative size.
void Window::set_size(double width, double height, bool physical) {
  double s = physical ? scale_factor() : 1;
  gtk_window_resize(window_, std::max(1, int(std::lround(width / s))), std::max(1, int(std::lround(height / s))));
}

void Window::set_position(double x, double y, bool physical) {
  double s = physical ? scale_factor() : 1;
  // Drops the centring the constructor may have asked for, so that the explicit position counts.
  gtk_window_set_position(window_, GTK_WIN_POS_NONE);
  gtk_window_move(window_, int(std::lround(x / s)), int(std::lround(y / s)));
}

std::optional<Monitor> Window::current_monitor() const {
  GdkDisplay* d = gdk_display_get_default();
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* m = nullptr;
  // Once realized, the window itself is looked up; before that, the point where GTK would place
  // it, in logical units. With no monitor found the result is empty.
  if (gw) {
    m = gdk_display_get_monitor_at_window(d, gw);
  } else {
    int x = 0, y = 0;
    gtk_window_get_position(window_, &x, &y);
    m = gdk_display_get_monitor_at_point(d, x, y);
  }
  if (!m) return std::nullopt;
  return monitor_of(m);
}

std::vector<Monitor> Window::monitors() {
  std::vector<Monitor> out;
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) out.push_back(monitor_of(gdk_display_get_monitor(d, i)));
  return out;
}

std::optional<Monitor> Window::primary_monitor() {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  // GDK may name no primary monitor; the first one then stands in, and the result is empty when
  // there are no monitors.
  if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  if (!m) return std::nullopt;
  return monitor_of(m);
}

void Window::show() {
  // The constructor adds the view without showing it, so showing the window alone would leave it
  // blank.
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}
void Window::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
void Window::set_focus() {
  // The current time stands for no particular user action, so a window manager may decline to move
  // the focus.
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}
void Window::minimize() { gtk_window_iconify(window_); }
void Window::unminimize() { gtk_window_deiconify(window_); }
void Window::maximize() { gtk_window_maximize(window_); }
void Window::unmaximize() { gtk_window_unmaximize(window_); }
void Window::toggle_maximize() { is_maximized() ? unmaximize() : maximize(); }
void Window::set_fullscreen(bool on) { on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_); }
void Window::set_decorations(bool on) { gtk_window_set_decorated(window_, on); }
void Window::set_always_on_top(bool on) {
  always_on_top_ = on;
  gtk_window_set_keep_above(window_, on);
}
void Window::set_skip_taskbar(bool on) {
  skip_taskbar_ = on;
  gtk_window_set_skip_taskbar_hint(window_, on);
  gtk_window_set_skip_pager_hint(window_, on);
}

// The window manager carries on the drag and needs the button, pointer position and time of the
// press. A call from the page usually has no GTK event at hand; then button 1 and the pointer's
// present position are used. Coordinates are relative to the root window, in logical units.
void Window::start_dragging() {
  GdkEvent* ev = gtk_get_current_event();
  gint button = 1;
  guint32 time = GDK_CURRENT_TIME;
  double rx = 0, ry = 0;
  if (ev) {
    guint b = 0;
    if (gdk_event_get_button(ev, &b)) button = gint(b);
    time = gdk_event_get_time(ev);
    gdk_event_get_root_coords(ev, &rx, &ry);
    gdk_event_free(ev);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    rx = x;
    ry = y;
  }
  gtk_window_begin_move_drag(window_, button, int(rx), int(ry), time);
}

bool Window::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool Window::is_minimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
bool Window::is_maximized() const { return gtk_window_is_maximized(window_); }
bool Window::is_fullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }
bool Window::is_focused() const { return gtk_window_is_active(window_); }
bool Window::is_decorated() const { return gtk_window_get_decorated(window_); }
bool Window::is_resizable() const { return gtk_window_get_resizable(window_); }
std::string Window::title() const {
  const char* t = gtk_window_get_title(window_);
  return t ? t : "";
}
std::string Window::theme() const {
  gboolean dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name, nullptr);
  // Either the preference or the theme's name is enough: "Adwaita-dark" counts as dark. The search
  // is case-sensitive, so just these two spellings match.
  bool is_dark = dark || (name && g_strrstr(name, "dark")) || (name && g_strrstr(name, "Dark"));
  g_free(name);
  return is_dark ? "dark" : "light";
}

void Window::eval(const std::string& js) {
  // view_ is null once the window has been destroyed; late scripts are then dropped silently. The
  // script's result and errors are not collected either.
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, js.c_str(), gssize(js.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Window::deliver_channel(double id, const std::string& messages) {
  if (!view_) return;
  // id and messages are passed as named arguments instead of being pasted into the source, so the
  // text needs no quoting for JavaScript. It must be valid UTF-8, as GVariant strings require. The
  // leading test makes the call do nothing in a page without the bridge.
  static constexpr const char* kDeliver = "window.__VELTO_IPC__&&window.__VELTO_IPC__.c(id,JSON.parse(messages))";
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert_value(&args, "id", g_variant_new_double(id));
  g_variant_dict_insert_value(&args, "messages", g_variant_new_string(messages.c_str()));
  webkit_web_view_call_async_javascript_function(view_, kDeliver, -1, g_variant_dict_end(&args), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
}

bool Window::page_listens(const std::string& event) const {
  // find() instead of operator[], so that asking about an event adds no entry.
  auto it = listened_.find(event);
  return it != listened_.end() && it->second > 0;
}

void Window::page_listen(const std::string& event, int delta) {
  int& n = listened_[event];
  // The floor of 0 covers a removal that arrives after a load has cleared the counts: 0 - 1 stays
  // 0, and the next listener makes it 1. At -1 that listener would go unnoticed.
  n = std::max(0, n + delta);
}

}  // namespace shell

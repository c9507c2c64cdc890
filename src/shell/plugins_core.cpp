// The core plugins: window, webview, event, app.
#include <gtk/gtk.h>

#include "shell/app.hpp"
#include "shell/plugins.hpp"
#include "shell/window.hpp"

namespace shell {

namespace {

Json pos_json(Position p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(Size s) { return Json{{"width", s.width}, {"height", s.height}}; }

// Picks the window a command acts on: the caller when `label` is missing or null, otherwise the
// window the app finds under that label. A label of another type or one that matches no window
// throws, so the pointer is never dereferenced when null.
Window& target(App& app, Window& caller, const Json& args) {
  const auto& l = arg(args, "label");
  if (l.is_null()) return caller;
  if (!l.is_string()) throw CommandError("invalid args `label`: expected a string");
  auto* w = app.get_window(l.get<std::string>());
  if (!w) throw CommandError("window not found");
  return *w;
}

// A missing unit counts as physical. Comparing JSON of another type with a string gives false, so
// a number, for example, falls through to the throw.
bool physical_unit(const Json& args) {
  const auto& u = arg(args, "unit");
  if (u.is_null()) return true;
  if (u == "physical") return true;
  if (u == "logical") return false;
  throw CommandError("invalid args `unit`: expected \"physical\" or \"logical\"");
}

Json monitor_or_null(const std::optional<Monitor>& m) { return m ? to_json(*m) : Json(nullptr); }

class WindowPlugin : public SimplePlugin {
 public:
  WindowPlugin() : SimplePlugin("window") {
    using W = Window;
    // The helper registers a command that resolves the target window first and answers with what
    // fn returns. fn is captured by value because the stored command outlives this constructor.
    auto query = [this](const char* name, std::function<Json(W&)> fn) {
      add(name, [fn](App& app, W& caller, const Json& a) { return fn(target(app, caller, a)); });
    };
    // The counterpart for actions: fn returns nothing, so the page gets null once it has run. An
    // unknown label rejects before fn is called.
    auto change = [this](const char* name, std::function<void(W&)> fn) {
      add(name, [fn](App& app, W& caller, const Json& a) {
        fn(target(app, caller, a));
        return Json(nullptr);
      });
    };
    query("current_monitor", [](W& w) { return monitor_or_null(w.current_monitor()); });
    add("primary_monitor", [](App&, W&, const Json&) { return monitor_or_null(Window::primary_monitor()); });
    add("available_monitors", [](App&, W&, const Json&) {
      Json out = Json::array();
      for (auto& m : Window::monitors()) out.push_back(to_json(m));
      return out;
    });
    add("monitor_from_point", [](App&, W&, const Json& a) {
      double x = arg_number(a, "x"), y = arg_number(a, "y");
      // The far edges are exclusive, so a point on the border of two adjoining monitors matches
      // just one. With a monitor at x 0 and 1920 wide, x = 1919 is inside, while x = 1920 belongs
      // to a neighbour starting there.
      for (auto& m : Window::monitors())
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width && y < m.position.y + m.size.height)
          return to_json(m);
      // A point outside the monitors, such as one in a gap between them, answers null and is not
      // an error.
      return Json(nullptr);
    });
    add("cursor_position", [](App&, W& w, const Json&) {
      GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
      int x = 0, y = 0;
      gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      // GDK gives the pointer in its own scaled units, so the calling window's factor converts it:
      // at a factor of 2, (100, 50) answers (200, 100).
      double s = w.scale_factor();
      return Json{{"x", x * s}, {"y", y * s}};
    });
    add("get_all_windows", [](App& app, W&, const Json&) {
      Json out = Json::array();
      for (auto* w : app.windows()) out.push_back(w->label());
      return out;
    });
    query("inner_position", [](W& w) { return pos_json(w.inner_position()); });
    query("outer_position", [](W& w) { return pos_json(w.outer_position()); });
    query("inner_size", [](W& w) { return size_json(w.inner_size()); });
    query("outer_size", [](W& w) { return size_json(w.outer_size()); });
    query("scale_factor", [](W& w) { return Json(w.scale_factor()); });
    query("theme", [](W& w) { return Json(w.theme()); });
    query("title", [](W& w) { return Json(w.title()); });
    // The answer is fixed, yet query still resolves the label, so an unknown window is rejected
    // here too.
    query("activity_name", [](W&) { return Json(nullptr); });
    query("scene_identifier", [](W&) { return Json(nullptr); });
    query("is_always_on_top", [](W& w) { return Json(w.is_always_on_top()); });
    query("is_closable", [](W& w) { return Json(bool(gtk_window_get_deletable(w.gtk_window()))); });
    query("is_decorated", [](W& w) { return Json(w.is_decorated()); });
    query("is_enabled", [](W& w) { return Json(bool(gtk_widget_get_sensitive(GTK_WIDGET(w.gtk_window())))); });
    query("is_focused", [](W& w) { return Json(w.is_focused()); });
    query("is_fullscreen", [](W& w) { return Json(w.is_fullscreen()); });
    // Follows resizability, the same condition internal_toggle_maximize checks before it acts.
    query("is_maximizable", [](W& w) { return Json(w.is_resizable()); });
    query("is_maximized", [](W& w) { return Json(w.is_maximized()); });
    query("is_minimizable", [](W&) { return Json(true); });
    query("is_minimized", [](W& w) { return Json(w.is_minimized()); });
    query("is_resizable", [](W& w) { return Json(w.is_resizable()); });
    query("is_visible", [](W& w) { return Json(w.is_visible()); });
    // Closing is deferred so the call is answered before its window goes.
    add("close", [](App& app, W& caller, const Json& a) {
      // The target is resolved now, so a bad label still rejects the call. Only a weak pointer
      // goes into the queued task: the window may be gone by the time it runs, and then lock()
      // yields null and nothing is closed.
      std::weak_ptr<Window> weak = target(app, caller, a).weak_from_this();
      app.runtime().run_on_main([weak] {
        if (auto w = weak.lock()) w->close();
      });
      return Json(nullptr);
    });
    change("hide", [](W& w) { w.hide(); });
    change("show", [](W& w) { w.show(); });
    change("minimize", [](W& w) { w.minimize(); });
    change("unminimize", [](W& w) { w.unminimize(); });
    change("unmaximize", [](W& w) { w.unmaximize(); });
    change("toggle_maximize", [](W& w) { w.toggle_maximize(); });
    // On a window that is not resizable this does nothing and still answers null, whereas
    // toggle_maximize passes the request on unconditionally.
    change("internal_toggle_maximize", [](W& w) {
      if (w.is_resizable()) w.toggle_maximize();
    });
    change("set_focus", [](W& w) { w.set_focus(); });
    change("start_dragging", [](W& w) { w.start_dragging(); });
    // Known to the shell, though the grant keeps it from the pages (they get the grant's refusal).
    add("set_title", [](App& app, W& caller, const Json& a) {
      gtk_window_set_title(target(app, caller, a).gtk_window(), arg_string(a, "value").c_str());
      return Json(nullptr);
    });
    add("set_always_on_top", [](App& app, W& caller, const Json& a) {
      target(app, caller, a).set_always_on_top(arg_bool(a, "value"));
      return Json(nullptr);
    });
    // Window materials have no counterpart here; the page draws its own translucency.
    add("set_effects", [](App& app, W& caller, const Json& a) {
      // The result is dropped; the call stays for its check, so an unknown label rejects as it
      // does in the other setters.
      target(app, caller, a);
      return Json(nullptr);
    });
    add("set_size", [](App& app, W& caller, const Json& a) {
      double w = arg_number(a, "width"), h = arg_number(a, "height");
      // Checked before the target is looked up, so a zero or negative size leaves the window
      // untouched.
      if (w <= 0 || h <= 0) throw CommandError("invalid args: a size must be positive");
      target(app, caller, a).set_size(w, h, physical_unit(a));
      return Json(nullptr);
    });
    add("set_position", [](App& app, W& caller, const Json& a) {
      // Negative coordinates are accepted, unlike sizes. The arguments are all evaluated before
      // set_position is entered, so a missing `y` or a bad unit rejects without moving the window.
      target(app, caller, a).set_position(arg_number(a, "x"), arg_number(a, "y"), physical_unit(a));
      return Json(nullptr);
    });
  }
};

// Presents each window as holding one webview that fills it: the webview shares the window's
// label, sits at 0,0 and has the window's inner size. The position and size commands ignore a
// `label` argument, and the size is that of the calling window.
class WebviewPlugin : public SimplePlugin {
 public:
  WebviewPlugin() : SimplePlugin("webview") {
    add("get_all_webviews", [](App& app, Window&, const Json&) {
      Json out = Json::array();
      for (auto* w : app.windows()) out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
      return out;
    });
    add("webview_position", [](App&, Window&, const Json&) { return Json{{"x", 0}, {"y", 0}}; });
    add("webview_size", [](App&, Window& w, const Json&) { return size_json(w.inner_size()); });
    add("internal_toggle_devtools", [](App&, Window&, const Json&) { return Json(nullptr); });
  }
};

// Accepts 1 to 256 bytes of letters, digits and the four listed signs. "drop:file_1" passes, while
// "a b" fails at the space.
bool valid_event_name(const std::string& s) {
  if (s.empty() || s.size() > 256) return false;
  // Read as unsigned char because std::isalnum is undefined for negative values, which bytes above
  // 127 would have where char is signed.
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

// The event commands take their name through here, so listening and emitting follow the same rule,
// and a bad name throws before a window or the app is touched.
std::string event_name(const Json& a) {
  auto e = arg_string(a, "event");
  if (!valid_event_name(e))
    throw CommandError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return e;
}

class EventPlugin : public SimplePlugin {
 public:
  EventPlugin() : SimplePlugin("event") {
    add("listen", [](App&, Window& w, const Json& a) {
      auto e = event_name(a);
      // The page's own handler value is returned as the answer, or null if it sent none; nothing
      // here interprets it.
      const auto& h = arg(a, "handler");
      w.page_listen(e, +1);
      return h;
    });
    add("unlisten", [](App&, Window& w, const Json& a) {
      // Undoes one listen for the same name on the calling window, which passes +1 where this
      // passes -1.
      w.page_listen(event_name(a), -1);
      return Json(nullptr);
    });
    add("emit", [](App& app, Window&, const Json& a) {
      app.emit(event_name(a), arg(a, "payload"));
      return Json(nullptr);
    });
    add("emit_to", [](App& app, Window&, const Json& a) {
      const auto& t = arg(a, "target");
      // The target may be a plain string or an object with a string `label`: "main" and {"label":
      // "main"} address the same window. The target is checked before the event name, so its error
      // comes first when both are bad.
      std::string label;
      if (t.is_string())
        label = t.get<std::string>();
      else if (t.is_object() && t.contains("label") && t["label"].is_string())
        label = t["label"].get<std::string>();
      else
        throw CommandError("invalid args `target`: expected a window label");
      app.emit_to(label, event_name(a), arg(a, "payload"));
      return Json(nullptr);
    });
  }
};

// Answers from the configuration and package data in the app's context. The two listener commands
// accept the call and do nothing, so a page that makes them gets null and not a "not found"
// rejection.
class AppPlugin : public SimplePlugin {
 public:
  AppPlugin() : SimplePlugin("app") {
    add("name", [](App& app, Window&, const Json&) { return Json(std::string(app.context().config.product_name)); });
    add("identifier", [](App& app, Window&, const Json&) { return Json(std::string(app.context().config.identifier)); });
    add("version", [](App& app, Window&, const Json&) { return Json(std::string(app.context().package.version_text)); });
    add("bundle_type", [](App&, Window&, const Json&) { return Json(nullptr); });
    add("shell_version", [](App&, Window&, const Json&) { return Json("1.0.0"); });
    add("supports_multiple_windows", [](App&, Window&, const Json&) { return Json(true); });
    add("register_listener", [](App&, Window&, const Json&) { return Json(nullptr); });
    add("remove_listener", [](App&, Window&, const Json&) { return Json(nullptr); });
  }
};

// Registers each given name, so has_command reports it as known, with a body that throws. The name
// is captured by value because the vector is only borrowed during construction, while the message
// is built at each call.
class StubPlugin : public SimplePlugin {
 public:
  StubPlugin(std::string name, const std::vector<std::string>& commands) : SimplePlugin(std::move(name)) {
    for (const auto& c : commands)
      add(c, [c](App&, Window&, const Json&) -> Json { throw CommandError("Command " + c + " is not available"); });
  }
};

}  // namespace

std::unique_ptr<Plugin> window_plugin() { return std::make_unique<WindowPlugin>(); }
std::unique_ptr<Plugin> webview_plugin() { return std::make_unique<WebviewPlugin>(); }
std::unique_ptr<Plugin> event_plugin() { return std::make_unique<EventPlugin>(); }
std::unique_ptr<Plugin> app_plugin() { return std::make_unique<AppPlugin>(); }
std::unique_ptr<Plugin> stub_plugin(std::string name, std::vector<std::string> commands) {
  return std::make_unique<StubPlugin>(std::move(name), commands);
}

}  // namespace shell

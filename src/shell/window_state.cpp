// Window-state persistence: size, position, maximized, visible, decorations and full screen per label.
#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "shell/app.hpp"
#include "shell/plugins.hpp"
#include "shell/window.hpp"

namespace shell {

namespace {

// These defaults carry meaning. An entry made by capture without geometry keeps a zero width and
// height, which restore takes as "no size known" and leaves the window's own size alone.
struct Saved {
  int width = 0, height = 0, x = 0, y = 0;  // logical: inner size, frame position
  bool has_position = false;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;
};

Json to_json(const Saved& s) {
  return Json{{"width", s.width},         {"height", s.height},   {"x", s.x},
              {"y", s.y},                 {"maximized", s.maximized}, {"visible", s.visible},
              {"decorated", s.decorated}, {"fullscreen", s.fullscreen}};
}

// One bad field rejects the whole entry: value() throws when a key exists with the wrong type, so
// a width of "800" (a string) gives nullopt. A missing key isn't an error and takes the default
// passed here.
std::optional<Saved> from_json(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  Saved s;
  try {
    s.width = j.value("width", 0);
    s.height = j.value("height", 0);
    // A position counts only as a pair. With x or y missing, has_position stays false and restore
    // doesn't move the window.
    if (j.contains("x") && j.contains("y")) {
      s.x = j["x"].get<int>();
      s.y = j["y"].get<int>();
      s.has_position = true;
    }
    s.maximized = j.value("maximized", false);
    s.visible = j.value("visible", true);
    s.decorated = j.value("decorated", true);
    s.fullscreen = j.value("fullscreen", false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return s;
}

// The overlap must be reached on a single monitor; parts on two monitors aren't added up. On a
// monitor at 0,0 of 1920 by 1080, an 800 by 600 window at x 1880, y 100 overlaps by 40 columns and
// fails, while at x 1870 it overlaps by 50 and passes. Without overlap a difference is zero or
// negative, so it fails too.
bool on_some_monitor(int x, int y, int w, int h) {
  GdkDisplay* d = gdk_display_get_default();
  for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i) {
    GdkRectangle g;
    gdk_monitor_get_geometry(gdk_display_get_monitor(d, i), &g);
    // Enough of the window must be on the monitor to grab it again.
    int ix = std::max(x, g.x), iy = std::max(y, g.y);
    int ax = std::min(x + w, g.x + g.width), ay = std::min(y + h, g.y + g.height);
    if (ax - ix >= 50 && ay - iy >= 30) return true;
  }
  return false;
}

class WindowStatePlugin : public SimplePlugin {
 public:
  explicit WindowStatePlugin(WindowStateOptions o) : SimplePlugin("window-state"), opts_(std::move(o)) {
    add("filename", [this](App&, Window&, const Json&) { return Json(opts_.filename); });
    add("save_window_state", [this](App& app, Window&, const Json&) {
      for (auto* w : app.windows()) capture(*w, true);
      save(app);
      return Json(nullptr);
    });
    add("restore_state", [this](App& app, Window& caller, const Json& a) {
      Window* w = &caller;
      // Without a string label the command acts on the calling window. An unknown label gives
      // null, which must be caught before restore dereferences it.
      if (a.contains("label") && a["label"].is_string()) w = app.get_window(a["label"].get<std::string>());
      if (!w) throw CommandError("window not found");
      restore(app, *w, false);
      return Json(nullptr);
    });
  }

  void initialize(App& app) override { load(app); }

  void window_created(App& app, Window& w) override { restore(app, w, true); }

  void window_event(App& app, Window& w, WindowEvent ev) override {
    if (denied(w.label())) return;
    // The last size and position from earlier events are kept when a window goes away; only the
    // flags are refreshed. The save is immediate, while resizes and moves arrive in bursts and
    // share one delayed save.
    if (ev == WindowEvent::Destroyed) {
      capture(w, false);
      save(app);
    } else if (ev == WindowEvent::Resized || ev == WindowEvent::Moved) {
      capture(w, true);
      schedule_save(app);
    }
  }

  void exiting(App& app) override {
    for (auto* w : app.windows()) capture(*w, true);
    save(app);
  }

  ~WindowStatePlugin() override {
    // The timer callback holds a raw pointer to this plugin, so a pending one must be removed
    // before the object goes.
    if (timer_) g_source_remove(timer_);
  }

 private:
  bool denied(const std::string& label) const {
    return std::find(opts_.denylist.begin(), opts_.denylist.end(), label) != opts_.denylist.end();
  }
  std::filesystem::path file(App& app) const { return app.config_dir() / opts_.filename; }

  void load(App& app) {
    std::ifstream in(file(app));
    if (!in) return;
    // With exceptions turned off, broken JSON parses to a discarded value. That isn't an object,
    // so a damaged file is treated like a missing one and the map stays empty.
    Json j = Json::parse(in, nullptr, false);
    if (!j.is_object()) return;
    for (auto& [label, v] : j.items())
      if (!denied(label))
        if (auto s = from_json(v)) saved_[label] = *s;
  }

  // Size and position are applied before maximizing or full screen, so the window has its normal
  // geometry to return to. A denied label or one with no saved entry leaves the window untouched.
  void restore(App&, Window& w, bool creating) {
    if (denied(w.label())) return;
    auto it = saved_.find(w.label());
    if (it == saved_.end()) return;
    const Saved& s = it->second;
    GtkWindow* g = w.gtk_window();
    gtk_window_set_decorated(g, s.decorated);
    if (s.width > 0 && s.height > 0) {
      if (creating) gtk_window_set_default_size(g, s.width, s.height);
      gtk_window_resize(g, s.width, s.height);
    }
    if (s.has_position && on_some_monitor(s.x, s.y, std::max(s.width, 1), std::max(s.height, 1))) {
      gtk_window_set_position(g, GTK_WIN_POS_NONE);
      gtk_window_move(g, s.x, s.y);
    }
    if (s.maximized) gtk_window_maximize(g);
    if (s.fullscreen) gtk_window_fullscreen(g);
    // Visibility is applied only at creation, through the flag; the restore_state command neither
    // shows nor hides a live window.
    if (creating) w.start_hidden = !s.visible;
  }

  // `geometry`: the size and position are taken too (not while maximized or full screen, so the normal
  // geometry survives).
  void capture(Window& w, bool geometry) {
    // An unrealized window is skipped before the map is touched, so its earlier entry survives.
    if (denied(w.label()) || !gtk_widget_get_realized(GTK_WIDGET(w.gtk_window()))) return;
    Saved& s = saved_[w.label()];
    GtkWindow* g = w.gtk_window();
    s.maximized = w.is_maximized();
    s.fullscreen = w.is_fullscreen();
    s.decorated = w.is_decorated();
    s.visible = w.is_visible();
    if (geometry && !s.maximized && !s.fullscreen && !w.is_minimized()) {
      gtk_window_get_size(g, &s.width, &s.height);
      gtk_window_get_position(g, &s.x, &s.y);
      s.has_position = true;
    }
  }

  void schedule_save(App& app) {
    // The first event starts the 500 ms wait and later ones don't extend it. Moves at 0, 200 and
    // 400 ms lead to one save at about 500 ms, which writes the newest captured values.
    if (timer_) return;
    app_ = &app;
    timer_ = g_timeout_add(
        500,
        +[](gpointer d) -> gboolean {
          auto* self = static_cast<WindowStatePlugin*>(d);
          // Cleared before saving, because returning G_SOURCE_REMOVE ends this source; a stale id
          // would block later saves and be removed a second time in the destructor.
          self->timer_ = 0;
          self->save(*self->app_);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void save(App& app) {
    Json j = Json::object();
    for (auto& [label, s] : saved_)
      if (!denied(label)) j[label] = to_json(s);
    std::error_code ec;
    std::filesystem::create_directories(app.config_dir(), ec);
    auto path = file(app);
    // The text goes to a neighbouring file that is then renamed over the real one, so a failed
    // open leaves the previous state in place. The inner block closes the stream before the
    // rename, which flushes the buffered text first.
    auto tmp = path;
    tmp += ".tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      if (!out) return;
      out << j.dump(2);
      if (!out) return;
    }
    std::filesystem::rename(tmp, path, ec);
  }

  WindowStateOptions opts_;
  std::map<std::string, Saved> saved_;
  guint timer_ = 0;
  App* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> window_state_plugin(WindowStateOptions options) {
  return std::make_unique<WindowStatePlugin>(std::move(options));
}

}  // namespace shell

// The tray on libayatana-appindicator, and the program's side of the tray handlers and of window privacy.
#include "app/tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/lifecycle.hpp"
#include "app/shell_windows.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

#include "audio/capture_session.hpp"

namespace velto {

// ---- The tray's handlers on the application.

namespace {

class AppTrayTarget : public TrayTarget {
 public:
  explicit AppTrayTarget(shell::App& app) : app_(app) {}
  void show_main_window() override { velto::show_main_window(app_); }
  std::optional<std::string> emit_tray_action(std::string_view id) override {
    return velto::emit_tray_action(app_, id);
  }
  std::optional<std::string> emit_confirm_quit() override { return velto::emit_confirm_quit(app_); }
  void exit(int code) override { app_.exit(code); }
  bool capture_in_progress() override { return velto::capture_in_progress(app_); }
  Instant now() override { return MonotonicClock::now(); }
  ManagedQuitRequest& quit_request() override {
    if (auto* q = app_.states().try_get<QuitRequest>()) return *q;
    static ManagedQuitRequest unregistered;
    return unregistered;
  }

 private:
  shell::App& app_;
};

std::optional<std::string> emit_main(shell::App& app, std::string_view event, const shell::Json& payload) {
  try {
    app.emit_to("main", event, payload);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace

void handle_tray_menu_event(shell::App& app, std::string_view id) {
  AppTrayTarget target(app);
  handle_tray_menu_event(target, id);
}

void handle_tray_icon_event(shell::App& app, const TrayIconEvent& event) {
  AppTrayTarget target(app);
  handle_tray_icon_event(target, event);
}

std::optional<std::string> emit_tray_action(shell::App& app, std::string_view id) {
  return emit_main(app, kTrayEvent, shell::Json(std::string(id)));
}

std::optional<std::string> emit_confirm_quit(shell::App& app) { return emit_main(app, kConfirmQuitEvent, nullptr); }

bool capture_in_progress(shell::App& app) {
  auto* state = app.states().try_get<audio::CaptureState>();
  if (!state) return false;
  return capture_slot_taken(
      *state, [](const audio::CaptureState& s) { return !std::holds_alternative<std::monostate>(s.capture_slot); });
}

// An application built without the privacy state (some tools and tests) has the defaults: nothing hidden.
ManagedWindowPrivacy& privacy_of(shell::App& app) {
  if (auto* p = app.states().try_get<WindowPrivacy>()) return *p;
  static ManagedWindowPrivacy defaults;
  return defaults;
}

void show_main_window(shell::App& app) {
  if (!app.runtime().is_main_thread()) {
    // Window work belongs to the main thread; nothing is waited for.
    app.runtime().run_on_main([&app] { show_main_window(app); });
    return;
  }
  ShellWindowSet set(app);
  show_main_window(privacy_of(app), set);
}

// ---- Window privacy on the application (main thread, except the refresh loop).

void apply_window_privacy(shell::App& app, shell::Window& window) {
  ShellWindowSet set(app);
  if (AppWindow* w = set.of(window)) apply_window_privacy(privacy_of(app), set, *w);
}

std::optional<std::string> set_capture_protection(shell::App&, shell::Window& window, bool on) {
  ShellWindow w(window);
  return set_capture_protection(w, on);
}

void apply_privacy_to_all_windows(shell::App& app) {
  ShellWindowSet set(app);
  apply_privacy_to_all_windows(privacy_of(app), set);
}

namespace {

struct RefreshStop {
  std::mutex mu;
  std::condition_variable cv;
  bool stopped = false;
};
RefreshStop& refresh_stop() {
  static RefreshStop s;
  return s;
}

}  // namespace

void privacy_refresh_loop(shell::App& app) {
  privacy_refresh_loop(RefreshHooks{
      [](std::chrono::milliseconds d) {
        auto& s = refresh_stop();
        std::unique_lock lk(s.mu);
        return !s.cv.wait_for(lk, d, [&] { return s.stopped; });
      },
      [&app] { app.runtime().run_on_main_and_wait([&app] { apply_privacy_to_all_windows(app); }); },
  });
}

// ---- The tray icon.

namespace {

struct TrayIcon {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::filesystem::path icon_dir;
};
TrayIcon& tray_icon() {
  static TrayIcon t;
  return t;
}

// Where the picture goes: a private directory under $XDG_RUNTIME_DIR, else under the temporary directory.
std::optional<std::filesystem::path> write_icon(const shell::Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < size_t(icon.width) * size_t(icon.height) * 4)
    return std::nullopt;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime && g_file_test(runtime, G_FILE_TEST_IS_DIR) ? runtime : g_get_tmp_dir();
  std::string templ = base + "/velto-tray-XXXXXX";
  if (!g_mkdtemp_full(templ.data(), 0700)) return std::nullopt;
  std::filesystem::path dir = templ;
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                           icon.width * 4, nullptr, nullptr);
  bool ok = pb && gdk_pixbuf_save(pb, (dir / "velto-tray.png").c_str(), "png", nullptr, nullptr);
  if (pb) g_object_unref(pb);
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return std::nullopt;
  }
  return dir;
}

// An indicator whose stand-in status icon (used where no indicator host runs but an X tray does) shows
// the main window on a left click instead of opening the menu.
struct VeltoIndicator {
  AppIndicator parent;
};
struct VeltoIndicatorClass {
  AppIndicatorClass parent_class;
};

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
G_DEFINE_TYPE(VeltoIndicator, velto_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* (*parent_fallback)(AppIndicator*) = nullptr;

GtkStatusIcon* indicator_fallback(AppIndicator* self) {
  GtkStatusIcon* icon = parent_fallback ? parent_fallback(self) : nullptr;
  if (!icon) return icon;
  g_signal_handlers_disconnect_matched(icon, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                       g_signal_lookup("activate", GTK_TYPE_STATUS_ICON), 0, nullptr, nullptr, self);
  g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer data) {
                     if (auto* app = static_cast<shell::App*>(g_object_get_data(G_OBJECT(data), "velto-app")))
                       handle_tray_icon_event(*app, TrayIconEvent{});
                   }),
                   self);
  return icon;
}
G_GNUC_END_IGNORE_DEPRECATIONS

void velto_indicator_init(VeltoIndicator*) {}
void velto_indicator_class_init(VeltoIndicatorClass* klass) {
  auto* k = APP_INDICATOR_CLASS(klass);
  parent_fallback = k->fallback;
  k->fallback = indicator_fallback;
}

}  // namespace

std::optional<std::string> setup_tray(shell::App& app) {
  auto& t = tray_icon();
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : tray_menu_items(app.context().config.version)) {
    GtkWidget* w = item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.text.c_str());
    if (!w) return std::string("the tray menu item could not be created");
    if (!item.separator) {
      gtk_widget_set_sensitive(w, item.enabled);
      g_object_set_data_full(G_OBJECT(w), "velto-id", g_strdup(item.id.c_str()), g_free);
      g_object_set_data(G_OBJECT(w), "velto-app", &app);
      g_signal_connect(w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer) {
                         auto* a = static_cast<shell::App*>(g_object_get_data(G_OBJECT(mi), "velto-app"));
                         auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "velto-id"));
                         if (a && id) handle_tray_menu_event(*a, id);
                       }),
                       nullptr);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);

  // Without a picture the icon is shown without one; a picture that cannot be written is no reason to stop.
  auto dir = write_icon(app.context().default_icon);
  std::string id(kTrayId), tooltip(kTrayTooltip);
  auto* indicator = static_cast<AppIndicator*>(g_object_new(velto_indicator_get_type(), "id", id.c_str(), "category",
                                                            "ApplicationStatus", "icon-name", dir ? "velto-tray" : "",
                                                            "icon-theme-path", dir ? dir->c_str() : nullptr, nullptr));
  if (!indicator) {
    g_object_ref_sink(menu);
    g_object_unref(menu);
    return std::string("the tray icon could not be created");
  }
  g_object_set_data(G_OBJECT(indicator), "velto-app", &app);
  app_indicator_set_title(indicator, tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  t.indicator = indicator;
  t.menu = menu;
  t.icon_dir = dir.value_or(std::filesystem::path());
  return std::nullopt;
}

void tray_and_privacy_exiting() {
  {
    auto& s = refresh_stop();
    std::lock_guard lk(s.mu);
    s.stopped = true;
  }
  refresh_stop().cv.notify_all();
  auto& t = tray_icon();
  if (!t.icon_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(t.icon_dir, ec);
    t.icon_dir.clear();
  }
}

}  // namespace velto

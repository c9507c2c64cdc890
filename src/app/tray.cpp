// The tray (a StatusNotifierItem, or an XEmbed icon where no host shows it), and the program's side of
// the tray handlers and of window privacy.
#include "app/tray.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/lifecycle.hpp"
#include "app/shell_windows.hpp"
#include "app/status_notifier.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"

#include "audio/capture_session.hpp"

namespace velto {

// ---- The tray's handlers on the application.

namespace {

// Adapts the application to TrayTarget, so the handlers in tray_menu.cpp need no shell types. A
// new one is built on the stack for each event, so state that must last from one event to the next
// cannot live in it.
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
    // The reference has to outlive this short-lived target. Without a registered QuitRequest the
    // static stands in, so a later event still finds the same object.
    if (auto* q = app_.states().try_get<QuitRequest>()) return *q;
    static ManagedQuitRequest unregistered;
    return unregistered;
  }

 private:
  shell::App& app_;
};

// Turns a std::exception from the emit into a returned text, so a failed emit does not unwind
// through the tray callback that caused it.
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
  // The slot counts as taken as soon as its variant holds something other than monostate. With no
  // CaptureState registered the answer above is already false.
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
  // Off the main thread the call queues itself and returns; the queued run passes this test and
  // does the work. The lambda holds only a reference, so app must outlive it.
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
  // A window that the set does not know is left alone.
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

// Shared by the refresh loop's wait and tray_and_privacy_exiting. mu guards stopped, which is
// never reset, so a wait begun after the exit returns at once.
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
        // wait_for returns the predicate's value, so the hook gives true after the full delay and
        // false once stopped. The predicate also absorbs spurious wakeups.
        return !s.cv.wait_for(lk, d, [&] { return s.stopped; });
      },
      [&app] { app.runtime().run_on_main_and_wait([&app] { apply_privacy_to_all_windows(app); }); },
  });
}

// ---- The tray icon.

namespace {

// icon_dir is set only after the icon has started with a picture; empty means there is nothing to
// delete at exit.
struct TrayIcon {
  std::filesystem::path icon_dir;
};
TrayIcon& tray_icon() {
  static TrayIcon t;
  return t;
}

// Where the picture goes: a private directory under $XDG_RUNTIME_DIR, else under the temporary directory.
std::optional<std::filesystem::path> write_icon(const shell::Icon& icon) {
  // The pixbuf below reads width * height * 4 bytes without checking, so a short buffer must be
  // refused here: 32 by 32 needs 4096 bytes. Widening before multiplying keeps the product out of
  // int overflow.
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() < size_t(icon.width) * size_t(icon.height) * 4)
    return std::nullopt;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime && g_file_test(runtime, G_FILE_TEST_IS_DIR) ? runtime : g_get_tmp_dir();
  std::string templ = base + "/velto-tray-XXXXXX";
  // Replaces the XXXXXX in templ in place, so templ names the real directory only after this call.
  // Mode 0700 limits it to the user.
  if (!g_mkdtemp_full(templ.data(), 0700)) return std::nullopt;
  std::filesystem::path dir = templ;
  // The pixbuf borrows the pixels without copying or freeing them, so icon must stay alive until
  // the unref. Rows are taken as tightly packed, 128 bytes for a width of 32.
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                           icon.width * 4, nullptr, nullptr);
  bool ok = pb && gdk_pixbuf_save(pb, (dir / "velto-tray.png").c_str(), "png", nullptr, nullptr);
  if (pb) g_object_unref(pb);
  // The caller gets no path on failure, so the directory has to be removed here.
  if (!ok) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return std::nullopt;
  }
  return dir;
}

}  // namespace

std::optional<std::string> setup_tray(shell::App& app) {
  auto& t = tray_icon();
  StatusNotifierSpec spec;
  spec.id = kTrayId;
  spec.title = kTrayTooltip;
  spec.tooltip = kTrayTooltip;
  for (auto& item : tray_menu_items(app.context().config.version))
    spec.menu.push_back({item.separator, std::move(item.id), std::move(item.text), item.enabled});
  // Without a picture the icon is shown without one; a picture that cannot be written is no reason to stop.
  const auto& icon = app.context().default_icon;
  auto dir = write_icon(icon);
  if (dir) {
    // Must match the file name that write_icon saves, without its .png ending.
    spec.icon_name = "velto-tray";
    spec.icon_theme_path = dir->string();
    spec.icon_width = icon.width;
    spec.icon_height = icon.height;
    spec.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
  }
  // A default TrayIconEvent is a released left click, exactly what the handler accepts. Both
  // callbacks keep app by reference, so it must live until stop_status_notifier.
  spec.activate = [&app] { handle_tray_icon_event(app, TrayIconEvent{}); };
  spec.chosen = [&app](const std::string& id) { handle_tray_menu_event(app, id); };
  if (auto err = start_status_notifier(std::move(spec))) {
    // icon_dir is not recorded yet, so the exit cleanup would not find this directory.
    if (dir) {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    }
    return err;
  }
  t.icon_dir = dir.value_or(std::filesystem::path());
  return std::nullopt;
}

// A second call does no harm: the flag is already set, no icon runs and icon_dir is empty.
void tray_and_privacy_exiting() {
  {
    auto& s = refresh_stop();
    std::lock_guard lk(s.mu);
    // Set under the lock, so a waiter between its check and its sleep cannot miss the notify.
    s.stopped = true;
  }
  refresh_stop().cv.notify_all();
  // The icon goes before its picture, which a host may still be reading.
  stop_status_notifier();
  auto& t = tray_icon();
  if (!t.icon_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(t.icon_dir, ec);
    t.icon_dir.clear();
  }
}

}  // namespace velto

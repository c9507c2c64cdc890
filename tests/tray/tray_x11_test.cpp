// The tray and window privacy in the real shell under X with a window manager (openbox): the program
// starts without a tray host, the skip-taskbar hint follows hideFromTaskbar, and Quit ends the loop.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/dispatch.hpp"
#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "app/tray.hpp"
#include "context/app_context.hpp"
#include "shell/app.hpp"
#include "shell/window.hpp"
#include "tests/shell/x11_harness.hpp"

// Xlib last: its macros clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

using shell::Json;

namespace {

using shell_test::pump_until;

// Calls an app command as a page would; answers "ok <json>" or "error <text>".
std::string call(shell::App& app, const std::string& command, Json args) {
  std::string answer;
  shell::Invocation inv;
  inv.command = command;
  inv.args = std::move(args);
  inv.window_label = "main";
  inv.webview_label = "main";
  inv.app = &app;
  inv.responder = std::make_shared<shell::Responder>(
      [&](bool ok, std::string json) { answer = ok ? "ok " + json : "error " + Json::parse(json).get<std::string>(); });
  EXPECT_TRUE(velto::dispatch_app_command(inv));
  return answer;
}

bool has_state(shell::Window& w, const char* atom_name) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
  if (!gw) return false;
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gw));
  Atom prop = XInternAtom(d, "_NET_WM_STATE", False), want = XInternAtom(d, atom_name, False);
  Atom type;
  int format;
  unsigned long n = 0, rest = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d, gdk_x11_window_get_xid(gw), prop, 0, 64, False, XA_ATOM, &type, &format, &n, &rest,
                         &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) found = found || atoms[i] == want;
    XFree(data);
  }
  return found;
}

std::unique_ptr<shell::App> build_app() {
  shell::Builder b;
  b.manage<velto::QuitRequest>().manage<velto::WindowPrivacy>();
  b.on_window_event(velto::handle_window_event).setup(velto::setup_app).invoke_handler(velto::dispatch_app_command);
  return b.build(velto::app_context(velto::embedded_assets()));
}

TEST(TrayX11, StartsWithoutATrayHostAndHideFromTaskbarSetsTheHint) {
  auto app = build_app();
  bool ran = false;
  std::chrono::steady_clock::time_point deadline;
  struct Check {
    shell::App* app;
    std::chrono::steady_clock::time_point* deadline;
    bool shown = false;
  } check{app.get(), &deadline};
  int code = app->run([&](shell::App& a, shell::RunEvent ev) {
    if (ev != shell::RunEvent::Ready) {
      velto::tray_and_privacy_exiting();
      return;
    }
    ran = true;
    shell::Window* w = a.get_window("main");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->gtk_window())); }));

    EXPECT_EQ(
        call(a, "window_privacy_status", Json::object()),
        R"(ok {"platform":"linux","temporaryCapture":false,"windows":[{"label":"main","requested":false,"mode":"off","error":null}]})");

    EXPECT_EQ(
        call(a, "set_window_privacy", {{"shield", true}, {"hideFromTaskbar", true}}),
        R"(ok {"platform":"linux","temporaryCapture":false,"windows":[{"label":"main","requested":true,"mode":"excluded","error":null}]})");
    EXPECT_TRUE(pump_until([&] { return has_state(*w, "_NET_WM_STATE_SKIP_TASKBAR"); }));
    EXPECT_TRUE(pump_until([&] { return has_state(*w, "_NET_WM_STATE_SKIP_PAGER"); }));

    EXPECT_EQ(call(a, "set_window_privacy", {{"shield", false}, {"hideFromTaskbar", false}}).substr(0, 3), "ok ");
    EXPECT_TRUE(pump_until([&] { return !has_state(*w, "_NET_WM_STATE_SKIP_TASKBAR"); }));
    EXPECT_TRUE(pump_until([&] { return !has_state(*w, "_NET_WM_STATE_SKIP_PAGER"); }));
    EXPECT_FALSE(w->is_content_protected());

    // From another thread: the window comes back, the work done by the main thread once this callback
    // (itself queued main-thread work) has returned.
    w->hide();
    ASSERT_TRUE(pump_until([&] { return !w->is_visible(); }));
    std::thread([&a] { velto::show_main_window(a); }).join();
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    g_timeout_add(
        20,
        +[](gpointer p) -> gboolean {
          auto* t = static_cast<Check*>(p);
          shell::Window* main = t->app->get_window("main");
          if (main && main->is_visible()) {
            t->shown = true;
            // Quit with no capture: the loop ends with code 0.
            velto::handle_tray_menu_event(*t->app, "quit");
            return G_SOURCE_REMOVE;
          }
          if (std::chrono::steady_clock::now() > *t->deadline) {
            t->app->exit(1);
            return G_SOURCE_REMOVE;
          }
          return G_SOURCE_CONTINUE;
        },
        &check);
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(check.shown);
  EXPECT_EQ(code, 0);
}

}  // namespace

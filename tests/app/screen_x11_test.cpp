// The screen commands wired into the running program: a real App with the program's dispatcher and
// window-event handler, under X. Each test runs this binary again in a child on an X server of its own,
// with the environment (scale) set before GTK starts: a process initialises GTK once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../screen/png_util.hpp"
#include "../shell/x11_harness.hpp"
#include "app/dispatch.hpp"
#include "app/lifecycle.hpp"
#include "app/managed_state.hpp"
#include "app/start.hpp"

using shell::Json;
using shell_test::page_eval;
using shell_test::pump_until;
using namespace std::chrono_literals;

extern char** environ;

namespace {

constexpr char kChildFlag[] = "VELTO_SCREEN_CHILD";

// ---- A window of known pixels at a known place of the root, drawn with plain xcb.

constexpr int32_t kX = 100, kY = 60;
constexpr uint32_t kW = 64, kH = 48;

uint8_t red(uint32_t x, uint32_t y) { return uint8_t(x * 4 + y); }
uint8_t green(uint32_t x, uint32_t y) { return uint8_t(y * 5 + (x & 1)); }
uint8_t blue(uint32_t x, uint32_t y) { return uint8_t((x + y) * 3); }

// Override-redirect, so no window manager moves it; its background pixmap holds the pixels.
class KnownPixels {
 public:
  KnownPixels() {
    c_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_w_ = s->width_in_pixels;
    root_h_ = s->height_in_pixels;
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, s->root_depth, pixmap_, s->root, kW, kH);
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, pixmap_, 0, nullptr);
    std::vector<uint8_t> data(kW * kH * 4);  // B, G, R, pad
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        uint8_t* px = &data[(y * kW + x) * 4];
        px[0] = blue(x, y), px[1] = green(x, y), px[2] = red(x, y), px[3] = 0;
      }
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, kW, kH, 0, 0, 0, s->root_depth, data.size(),
                  data.data());
    window_ = xcb_generate_id(c_);
    const uint32_t values[] = {pixmap_, 1};
    xcb_create_window(c_, s->root_depth, window_, s->root, kX, kY, kW, kH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window_);
    raise();
  }
  ~KnownPixels() {
    xcb_destroy_window(c_, window_);
    xcb_free_pixmap(c_, pixmap_);
    xcb_free_gc(c_, gc_);
    xcb_disconnect(c_);
  }
  void raise() {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip
  }
  uint32_t root_width() const { return root_w_; }
  uint32_t root_height() const { return root_h_; }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
  uint32_t root_w_ = 0, root_h_ = 0;
};

screen::Picture expected_pixels() {
  screen::Picture p{kW, kH, std::vector<uint8_t>(kW * kH * 4)};
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* px = p.row(y) + x * 4;
      px[0] = red(x, y), px[1] = green(x, y), px[2] = blue(x, y), px[3] = 255;
    }
  return p;
}

// ---- The program's App, in-process.

struct Answer {
  bool ok = false;
  Json value;
};

class ScreenApp {
 public:
  ScreenApp() {
    shell::Builder b;
    velto::manage_state(b);
    b.on_window_event(velto::handle_window_event).invoke_handler(velto::dispatch_app_command);
    app = b.build(velto::app_context(velto::embedded_assets()));
  }

  void run(const std::function<void(shell::Window& main)>& body) { shell_test::run_with_main_page(*app, body); }

  // A call as the window `label` would make it, answered while the loop runs (main thread).
  Answer call(const std::string& label, const std::string& name, Json args = Json::object()) {
    auto box = std::make_shared<std::optional<Answer>>();
    auto mu = std::make_shared<std::mutex>();
    shell::Invocation inv;
    inv.command = name;
    inv.args = std::move(args);
    inv.window_label = label;
    inv.webview_label = label;
    inv.app = app.get();
    inv.channel_reader = [](const Json&) -> shell::ChannelPtr { throw std::invalid_argument("no channels here"); };
    inv.responder = std::make_shared<shell::Responder>([box, mu](bool ok, std::string json) {
      std::lock_guard lk(*mu);
      *box = Answer{ok, Json::parse(json)};
    });
    app->call(label, std::move(inv));
    bool answered = pump_until([&] {
      std::lock_guard lk(*mu);
      return box->has_value();
    });
    EXPECT_TRUE(answered) << name << " was never answered";
    std::lock_guard lk(*mu);
    return box->value_or(Answer{false, "no answer"});
  }

  std::unique_ptr<shell::App> app;
};

// ---- Child runs: this binary again, one test, with extra environment; bounded.

class ChildRun {
 public:
  ~ChildRun() { stop_xvfb(); }

  // A private Xvfb with one screen of this size that takes a connection; false when none does in three
  // tries (on a loaded machine a child once could not open a fresh server's display).
  bool start_xvfb(const std::string& size) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (spawn_xvfb(size) && accepts_clients()) return true;
      stop_xvfb();
    }
    return false;
  }

  // Runs the named test in a child with the extra environment; its exit status, or nothing on timeout.
  std::optional<int> run(const std::string& test, std::vector<std::string> env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.starts_with("GDK_SCALE=") || v.starts_with("GTEST_") || (!display_.empty() && v.starts_with("DISPLAY=")))
        continue;
      vars.push_back(v);
    }
    if (!display_.empty()) vars.push_back("DISPLAY=" + display_);
    vars.push_back(std::string(kChildFlag) + "=1");
    for (auto& v : env) vars.push_back(v);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return std::nullopt;
    auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }

 private:
  bool accepts_clients() const {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    const bool ok = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
  }

  bool spawn_xvfb(const std::string& size) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    std::string screen = size + "x24";
    const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",      nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&xvfb_, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      xvfb_ = 0;
      return false;
    }
    std::string number;
    char ch;
    // Xvfb writes its display number once it listens; bounded by its own start-up or exit.
    auto end = std::chrono::steady_clock::now() + 10s;
    fd_set set;
    while (std::chrono::steady_clock::now() < end) {
      FD_ZERO(&set);
      FD_SET(fds[0], &set);
      timeval tv{0, 100000};
      if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
      number += ch;
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  void stop_xvfb() {
    if (!xvfb_) return;
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
    xvfb_ = 0;
  }
  pid_t xvfb_ = 0;
  std::string display_;
};

bool in_child() { return std::getenv(kChildFlag) != nullptr; }

// ---- The bodies, run in the process that owns GTK.

// The selector page hides its window before a capture; the test window lies above anything else.
void capture_region_is_byte_exact() {
  ScreenApp s;
  s.run([&](shell::Window&) {
    KnownPixels pixels;
    auto opened = s.call("main", "open_region_selector");
    ASSERT_TRUE(opened.ok) << opened.value;
    shell::Window* region = s.app->get_window("region");
    ASSERT_NE(region, nullptr);
    // Its content starts at the monitor's origin (0, 0) here, so the test window's root pixels divided
    // by the scale are the logical region.
    pump_until([&] { return region->inner_position().x == 0 && region->inner_position().y == 0; }, 3s);
    region->hide();
    pixels.raise();
    const double scale = region->scale_factor();
    if (const char* want = std::getenv("GDK_SCALE")) {
      EXPECT_EQ(scale, std::atof(want));
    }
    auto r = s.call("region", "capture_region",
                    {{"x", kX / scale}, {"y", kY / scale}, {"width", kW / scale}, {"height", kH / scale}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["width"], kW);
    EXPECT_EQ(r.value["height"], kH);
    screen::Picture got = testpng::decode(testpng::from_base64(r.value["pngBase64"].get<std::string>()));
    screen::Picture want = expected_pixels();
    EXPECT_EQ(got.width, kW);
    EXPECT_EQ(got.height, kH);
    EXPECT_TRUE(got.rgba == want.rgba) << "the captured pixels differ at scale " << scale;

    auto screen = s.call("region", "capture_screen");
    ASSERT_TRUE(screen.ok) << screen.value;
    EXPECT_EQ(screen.value["width"], pixels.root_width());
    EXPECT_EQ(screen.value["height"], pixels.root_height());
    screen::Picture whole = testpng::decode(testpng::from_base64(screen.value["pngBase64"].get<std::string>()));
    EXPECT_EQ(whole.width, pixels.root_width());
    EXPECT_EQ(whole.height, pixels.root_height());

    // The page's errors come through unchanged.
    auto empty = s.call("region", "capture_region", {{"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 300}});
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.value, "Selection is empty");
    region->close();
    pump_until([&] { return s.app->get_window("region") == nullptr; }, 3s);
    auto closed = s.call("region", "capture_region", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.value, "The selection window was closed");
  });
}

}  // namespace

// Each run has an X server of its own: the selector covers the whole screen, above everything, and
// would spoil the pictures of other tests on the shared display.
static void run_on_own_display(const std::string& test, const std::string& size, std::vector<std::string> env) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-services.sh)";
  ChildRun child;
  ASSERT_TRUE(child.start_xvfb(size)) << "no Xvfb of our own";
  EXPECT_EQ(child.run(test, std::move(env)), 0) << test;
}

TEST(ScreenWire, CaptureRegionIsByteExactAtScale1) {
  run_on_own_display("ScreenWireChild.CaptureRegionIsByteExact", "1280x800", {"GDK_SCALE=1"});
}

TEST(ScreenWire, CaptureRegionIsByteExactAtScale2) {
  run_on_own_display("ScreenWireChild.CaptureRegionIsByteExact", "1280x800", {"GDK_SCALE=2"});
}

TEST(ScreenWire, SelectorCoversAHiDpiMonitorOnce) {
  run_on_own_display("ScreenWireChild.SelectorCoversTheMonitorOnce", "3024x1964", {"GDK_SCALE=2"});
}

TEST(ScreenWire, ClosingTheSelectorAnnouncesThePendingRequestOnce) {
  run_on_own_display("ScreenWireChild.ClosingTheSelectorAnnouncesThePendingRequestOnce", "1280x800", {});
}

TEST(ScreenWire, WithoutACompositorTheSelectorShowsTheScreenAsItWas) {
  for (const char* scale : {"GDK_SCALE=1", "GDK_SCALE=2"}) {
    SCOPED_TRACE(scale);
    run_on_own_display("ScreenWireChild.SelectorShowsTheScreenAsItWas", "1280x800", {scale});
  }
}

TEST(ScreenWire, ScrollingCaptureGivesTheVisibleAreaAndShowsTheWindowsAgain) {
  run_on_own_display("ScreenWireChild.ScrollingCaptureGivesTheVisibleAreaAndShowsTheWindowsAgain", "1280x800", {});
}

TEST(ScreenWireChild, CaptureRegionIsByteExact) {
  if (!in_child()) GTEST_SKIP() << "run by ScreenWire.CaptureRegionIsByteExactAtScale*";
  capture_region_is_byte_exact();
}

TEST(ScreenWireChild, SelectorCoversTheMonitorOnce) {
  if (!in_child()) GTEST_SKIP() << "run by ScreenWire.SelectorCoversAHiDpiMonitorOnce";
  ScreenApp s;
  s.run([&](shell::Window&) {
    auto first = s.call("main", "open_region_selector");
    ASSERT_TRUE(first.ok) << first.value;
    shell::Window* region = s.app->get_window("region");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->scale_factor(), 2);
    int w = 0, h = 0;
    ASSERT_TRUE(pump_until(
        [&] {
          gtk_window_get_size(region->gtk_window(), &w, &h);
          return w == 1512 && h == 982 && region->is_visible();
        },
        5s))
        << "logical size " << w << "x" << h;
    int x = -1, y = -1;
    gtk_window_get_position(region->gtk_window(), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(region->inner_position().x, 0);
    EXPECT_EQ(region->inner_position().y, 0);
    EXPECT_EQ(region->title(), "Velto — select area");
    EXPECT_FALSE(region->is_decorated());
    EXPECT_FALSE(region->is_resizable());
    EXPECT_TRUE(region->is_always_on_top());
    EXPECT_TRUE(region->is_content_protected());
    EXPECT_FALSE(gtk_window_get_accept_focus(region->gtk_window()));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(region->gtk_window()));
    ASSERT_NE(native, nullptr);

    auto second = s.call("main", "open_region_selector");
    ASSERT_TRUE(second.ok) << second.value;
    EXPECT_EQ(s.app->get_window("region"), region);
    EXPECT_EQ(gtk_widget_get_window(GTK_WIDGET(region->gtk_window())), native);  // the same X window
    int n = 0;
    for (shell::Window* win : s.app->windows()) n += win->label() == "region";
    EXPECT_EQ(n, 1);
    gtk_window_get_position(region->gtk_window(), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // Revealing with the keyboard makes it focusable; without, not.
    auto keyed = s.call("region", "reveal_region_selector", {{"keyboard", true}});
    ASSERT_TRUE(keyed.ok) << keyed.value;
    EXPECT_TRUE(gtk_window_get_accept_focus(region->gtk_window()));
    auto plain = s.call("region", "reveal_region_selector", Json::object());
    ASSERT_TRUE(plain.ok) << plain.value;
    EXPECT_FALSE(gtk_window_get_accept_focus(region->gtk_window()));
  });
}

TEST(ScreenWireChild, ClosingTheSelectorAnnouncesThePendingRequestOnce) {
  if (!in_child()) GTEST_SKIP() << "run by ScreenWire.ClosingTheSelectorAnnouncesThePendingRequestOnce";
  ScreenApp s;
  s.run([&](shell::Window& main) {
    auto listening = page_eval(
        main,
        "(async () => { window.__closed = [];"
        " await window.__VELTO__.event.listen('region-selector-closed', e => window.__closed.push(e.payload));"
        " return true; })()");
    ASSERT_EQ(listening.value("ok", false), true) << listening;
    const Json request = {{"sessionId", "3f2b8c1e-4d5a-4b6c-9e7f-0a1b2c3d4e5f"}, {"requestId", "req-1"}};
    auto begun = s.call("main", "begin_region_request", {{"request", request}});
    ASSERT_TRUE(begun.ok) << begun.value;
    auto opened = s.call("main", "open_region_selector");
    ASSERT_TRUE(opened.ok) << opened.value;
    // The real window now exists, so a second request is refused.
    auto again = s.call("main", "begin_region_request", {{"request", request}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.value, "Close the existing screenshot selector before starting another request.");
    auto current = s.call("region", "current_region_request");
    ASSERT_TRUE(current.ok) << current.value;
    EXPECT_EQ(current.value, request);
    auto checked = s.call("region", "check_region_request", {{"request", request}});
    EXPECT_TRUE(checked.ok) << checked.value;

    s.app->get_window("region")->close();
    auto closed = [&] { return page_eval(main, "window.__closed").value("value", Json()); };
    ASSERT_TRUE(pump_until([&] { return closed().size() == 1; }, 5s)) << closed();
    // A little longer: no second event follows.
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(closed(), Json::array({request}));
    auto after = s.call("region", "current_region_request");
    EXPECT_TRUE(after.ok);
    EXPECT_EQ(after.value, nullptr);

    // Nothing pending: closing announces nothing.
    ASSERT_TRUE(s.call("main", "open_region_selector").ok);
    s.app->get_window("region")->close();
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(closed().size(), 1u);
  });
}

// The test servers run no compositor, so the selector page gets the picture of the screen taken just
// before its window opened: the known pixels are in it although they left the screen since.
TEST(ScreenWireChild, SelectorShowsTheScreenAsItWas) {
  if (!in_child()) GTEST_SKIP() << "run by ScreenWire.WithoutACompositorTheSelectorShowsTheScreenAsItWas";
  ScreenApp s;
  s.run([&](shell::Window&) {
    auto pixels = std::make_unique<KnownPixels>();
    const uint32_t root_w = pixels->root_width(), root_h = pixels->root_height();
    ASSERT_TRUE(s.call("main", "open_region_selector").ok);
    pixels.reset();

    auto refused = s.call("main", "region_selector_backdrop");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "The screen picture is only for the selector window.");
    auto r = s.call("region", "region_selector_backdrop");
    ASSERT_TRUE(r.ok) << r.value;
    ASSERT_TRUE(r.value.is_object()) << "no picture on a screen without a compositor: " << r.value;
    EXPECT_EQ(r.value["width"], root_w);
    EXPECT_EQ(r.value["height"], root_h);
    const screen::Picture whole = testpng::decode(testpng::from_base64(r.value["pngBase64"].get<std::string>()));
    ASSERT_EQ(whole.width, root_w);
    const screen::Picture want = expected_pixels();
    for (uint32_t y = 0; y < kH; ++y) {
      const uint8_t* got = whole.row(kY + y) + kX * 4;
      ASSERT_TRUE(std::equal(got, got + kW * 4, want.row(y))) << "row " << y << " of the known pixels";
    }

    // The picture goes with the window.
    s.app->get_window("region")->close();
    ASSERT_TRUE(pump_until([&] { return s.app->get_window("region") == nullptr; }, 3s));
    auto after = s.call("region", "region_selector_backdrop");
    EXPECT_TRUE(after.ok);
    EXPECT_EQ(after.value, nullptr);
  });
}

// The scrolling capture over a window of no process: the visible area, with the program's windows
// hidden on the main thread for the capture and the main window shown again afterwards.
TEST(ScreenWireChild, ScrollingCaptureGivesTheVisibleAreaAndShowsTheWindowsAgain) {
  if (!in_child()) GTEST_SKIP() << "run by ScreenWire.ScrollingCaptureGivesTheVisibleAreaAndShowsTheWindowsAgain";
  ScreenApp s;
  s.run([&](shell::Window& main) {
    KnownPixels pixels;
    ASSERT_TRUE(s.call("main", "open_region_selector").ok);
    shell::Window* region = s.app->get_window("region");
    ASSERT_NE(region, nullptr);
    pump_until([&] { return region->inner_position().x == 0 && region->inner_position().y == 0; }, 3s);
    pixels.raise();
    ASSERT_TRUE(main.is_visible());
    auto r = s.call("region", "capture_scrolling", {{"x", kX}, {"y", kY}, {"width", kW}, {"height", kH}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["width"], kW);
    EXPECT_EQ(r.value["height"], kH);
    EXPECT_EQ(r.value["screens"], 1);
    EXPECT_EQ(r.value["stop"], "blocked");
    screen::Picture got = testpng::decode(testpng::from_base64(r.value["pngBase64"].get<std::string>()));
    EXPECT_TRUE(got.rgba == expected_pixels().rgba);
    EXPECT_TRUE(main.is_visible());
    EXPECT_FALSE(region->is_visible()) << "the selector page shows its window again itself";
  });
}

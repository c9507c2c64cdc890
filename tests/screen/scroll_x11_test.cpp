// Under Xvfb: the scrolling capture against the scrollpage fixture (its own process), byte for byte,
// and the ways the user or the session can stop it. The tests move the pointer of the shared display,
// so they run alone (RUN_SERIAL); with the test services, openbox reparents the fixture.
#include "screen/scroll_capture.hpp"
#include "screen/x11/scroll_platform.hpp"
#include "screen/x11/xcb_display.hpp"

#include "frame_kit.hpp"
#include "png_util.hpp"
#include "screen/encode.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using screen::Picture;

// The page content area is 470 x 320: the width without the bar and the height without the header.
constexpr uint32_t kW = 480, kH = 360, kHeader = 40, kBar = 10;

// A child process with its stdout on a pipe; killed and reaped on destruction.
struct Child {
  pid_t pid = -1;
  int out = -1;
  Child(std::vector<std::string> argv, const std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = fork();
    // In the child. Standard output becomes the pipe, DISPLAY is replaced if one was given, and
    // the argument list ends with the null pointer that execv needs. If execv returns, _exit
    // leaves at once, without running the test program's exit handlers or flushing its copied
    // output buffers a second time.
    if (pid == 0) {
      dup2(fds[1], 1);
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    // The parent must drop its copy of the write end. Otherwise a fixture that dies would not
    // produce an end of file, and line() would sit out its timeout.
    close(fds[1]);
    out = fds[0];
  }
  // One line of output, waiting at most 10 s.
  std::string line() {
    // Bytes are read one at a time so that nothing after the line break is taken from the pipe. A
    // timeout or a closed pipe returns what came so far, possibly an empty string, so callers
    // check for the expected prefix.
    std::string text;
    char ch;
    pollfd p{out, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(out, &ch, 1) == 1 && ch != '\n') text += ch;
    return text;
  }
  ~Child() {
    // After a failed fork pid is -1, and kill with -1 would signal every process this user may
    // signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Gives the child 100 * 20 ms = 2 s to leave by itself before it is killed.
      for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, WNOHANG);
    }
    if (out >= 0) close(out);
  }
};

// A private Xvfb, stopped by process id on destruction.
struct Server {
  pid_t pid = -1;
  std::string display;
  explicit Server(const std::vector<std::string>& extra) {
    // Servers starting at the same moment can pick the same display number: start one at a time.
    const int lock = open("/tmp/velto-test-xvfb.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // Tries for up to 600 * 50 ms = 30 s.
    for (int i = 0; i < 600 && flock(lock, LOCK_EX | LOCK_NB) != 0; ++i) usleep(50000);
    // Holds the lock until the constructor returns, when the display number has been read and is
    // taken. The lock belongs to the open file, which the forked child shares, so O_CLOEXEC
    // matters: without it the running Xvfb would keep the lock for its whole life.
    struct Unlock {
      int fd;
      ~Unlock() { close(fd); }
    } unlock{lock};
    int fds[2];
    // An early return leaves display empty, and callers test for that. The destructor does nothing
    // as long as pid is -1.
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      // Descriptor 9 matches the -displayfd argument below. Xvfb picks a free display number
      // itself and writes it there, followed by a line break, once it accepts connections.
      dup2(fds[1], 9);
      // -noreset keeps the server from resetting when its last client disconnects, so a pause
      // between two connections does no harm.
      std::vector<std::string> argv = {"Xvfb", "-displayfd", "9", "-nolisten", "tcp", "-screen", "0", "1920x1080x24", "-noreset"};
      argv.insert(argv.end(), extra.begin(), extra.end());
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      // Searches PATH, while Child uses execv and needs the full path of its program.
      execvp("Xvfb", args.data());
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    // Xvfb is missing, exited early or gave no number in time.
    if (number.empty()) return;
    display = ":" + number;
  }
  ~Server() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(20000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);
  }
};

// A test's own connection: reads the fixture and plays the user.
struct Conn {
  xcb_connection_t* c;
  xcb_window_t root;
  explicit Conn(const std::string& display) : c(xcb_connect(display.c_str(), nullptr)) {
    // xcb_connect returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(c)) throw std::runtime_error("no X display " + display);
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  }
  ~Conn() { xcb_disconnect(c); }
  // A round trip. The server handles the requests of a connection in order, so once this reply is
  // here, the earlier ones have been carried out and other connections can see their effect.
  void sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  // Reads the scroll offset that the fixture publishes as a window property. A missing property,
  // or one that is not a single 32-bit value, gives ~0u, which cannot be mistaken for "back at the
  // top".
  uint32_t offset(xcb_window_t w) {
    const char* name = "_VELTO_TEST_OFFSET";
    auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, a->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const uint32_t v = r && xcb_get_property_value_length(r) == 4 ? *static_cast<uint32_t*>(xcb_get_property_value(r)) : ~0u;
    // XCB replies are allocated with malloc and freed by the caller. The value lies inside the
    // reply, so it is copied out first.
    std::free(r);
    std::free(a);
    return v;
  }
  std::pair<int32_t, int32_t> origin(xcb_window_t w) {
    // Asks where the window's own corner is on the root. Its plain geometry would be relative to
    // its parent, which is a frame window once a window manager has reparented it.
    auto* r = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr);
    std::pair<int32_t, int32_t> p{r->dst_x, r->dst_y};
    std::free(r);
    return p;
  }
  std::pair<int32_t, int32_t> pointer() {
    auto* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    std::pair<int32_t, int32_t> p{r->root_x, r->root_y};
    std::free(r);
    return p;
  }
  void warp(int16_t x, int16_t y) {
    xcb_warp_pointer(c, XCB_WINDOW_NONE, root, 0, 0, 0, 0, x, y);
    sync();
  }
  xcb_keycode_t shift_keycode() {
    // The reply is a table with one row of keysyms_per_keycode entries per key, starting at
    // min_keycode. With a min_keycode of 8, row 42 is keycode 50. The first key with the wanted
    // keysym in any column is taken, and 0 means there is none.
    const xcb_setup_t* s = xcb_get_setup(c);
    auto* r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, s->min_keycode, uint8_t(s->max_keycode - s->min_keycode + 1)), nullptr);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    xcb_keycode_t code = 0;
    for (int k = 0; k <= s->max_keycode - s->min_keycode && !code; ++k)
      for (int j = 0; j < r->keysyms_per_keycode; ++j)
        if (syms[k * r->keysyms_per_keycode + j] == 0xffe1) code = xcb_keycode_t(s->min_keycode + k);
    std::free(r);
    return code;
  }
};

// The fixture on a display, shown and painted.
struct Fixture {
  Child child;
  xcb_window_t window = 0;
  int32_t x = 0, y = 0;
  // The same page the fixture draws, rendered in this process. Its parameters have to match those
  // of the fixture program, or the byte comparison fails. view keeps a pointer to this member, so
  // a Fixture must not be copied or moved, and page has to be declared before view.
  kit::Page page;
  kit::Viewport view;
  Fixture(const std::string& display, uint32_t rows, uint32_t length)
      : child({SCROLLPAGE_PATH, "--rows", std::to_string(rows), "--width", std::to_string(kW), "--height", std::to_string(kH),
               "--header", std::to_string(kHeader), "--bar", std::to_string(kBar), "--length", std::to_string(length)},
              display),
        page{kW - kBar, length, 1, 5},
        view{&page, kW, kH, kHeader, 0, 0, kBar, kW - kBar} {
    // Waits for "ready <window id>". Six characters are cut off to get the decimal id. An empty
    // line means that the program did not start or took too long.
    const std::string ready = child.line();
    if (ready.rfind("ready ", 0) != 0) throw std::runtime_error("the fixture did not start on " + display + ": " + ready);
    window = static_cast<xcb_window_t>(std::stoul(ready.substr(6)));
  }
};

Picture opaque(Picture p) {
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

// Header of the first frame and page rows [0, last offset + content), scroll bar cut.
Picture expected_page(const kit::Viewport& vp) {
  // Same layout as the stitched result: the header once, then each page row once down to the
  // bottom. The bar is dropped because it changes with every step and would not join.
  Picture want;
  want.width = vp.width - vp.bar;
  const size_t rb = size_t(want.width) * 4;
  const Picture first = vp.render(0);
  for (uint32_t y = 0; y < vp.header; ++y) want.rgba.insert(want.rgba.end(), first.row(y), first.row(y) + rb);
  std::vector<uint8_t> row(rb);
  for (uint32_t p = 0; p < vp.max_offset() + vp.content(); ++p) {
    vp.content_row(p, 0, want.width, row.data());
    want.rgba.insert(want.rgba.end(), row.begin(), row.end());
  }
  want.height = uint32_t(want.rgba.size() / rb);
  return opaque(want);
}

// The session on a fresh thread (its own X connection to the display in DISPLAY), with the shell's
// windows faked. Waits first until the fixture is on the screen.
shell::Json scroll_capture(const screen::CaptureRegion& region, const Picture* painted = nullptr) {
  auto run = std::async(std::launch::async, [&] {
    // Polls for about 5 s until the screen shows the expected first frame. If it never does, the
    // capture runs anyway and the comparisons in the test report the difference.
    if (painted)
      for (int i = 0; i < 100; ++i) {
        if (opaque(screen::x11::capture_root(int32_t(region.x), int32_t(region.y), uint32_t(region.width), uint32_t(region.height))) == *painted)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    // No application windows exist here, so hiding reports an empty list and restoring reports
    // success.
    screen::x11::XcbScrollPlatform platform([] { return screen::HideOutcome{}; },
                                            [](std::vector<screen::HiddenWindow>&) { return std::optional<std::string>(); });
    const screen::MonitorFrame root = screen::x11::root_frame();
    // A placement at the origin with scale 1 makes the region's numbers plain root pixels, so
    // tests can pass the window origin directly.
    return screen::capture_scrolling(region, [root] { return std::optional<screen::WindowPlacement>({0, 0, 1.0, root}); }, platform);
  });
  // A failed assertion would not help here: the destructor of a std::async future waits for its
  // thread, so returning early would hang just the same.
  if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) std::abort();  // never hang
  return run.get();
}

Picture decoded(const shell::Json& r) { return testpng::decode(testpng::from_base64(r["pngBase64"].get<std::string>())); }

// Building a std::string from a null pointer is undefined, hence the empty string when the
// variable is not set.
std::string display() { return std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""; }

TEST(ScrollX11, StitchesThePageByteForByteAndGivesItBack) {
  // A notch of 63 rows moves the page much further per wheel line than one of 7, so the joins are
  // tried with small and large steps.
  for (uint32_t rows : {7u, 40u, 63u}) {
    SCOPED_TRACE("rows per notch " + std::to_string(rows));
    Conn conn(display());
    Fixture f(display(), rows, 1200);
    const auto [x, y] = conn.origin(f.window);
    // Parks the pointer far from the fixture. The position serves later as the proof that the
    // capture put the pointer back.
    conn.warp(1900, 1060);
    const Picture first = opaque(f.view.render(0));
    const shell::Json r = scroll_capture({double(x), double(y), double(kW), double(kH)}, &first);
    EXPECT_EQ(r["stop"], "end") << r["detail"];
    const Picture got = decoded(r);
    const Picture want = expected_page(f.view);
    // The sizes are asserted first, so a page with missing rows is reported as such and not just
    // as a difference.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height) << r["detail"];
    EXPECT_TRUE(got == want);
    // The fixture may still be working through the wheel lines of the scroll-back.
    for (int i = 0; i < 200 && conn.offset(f.window) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(conn.offset(f.window), 0u) << "scrolled back";
    EXPECT_EQ(conn.pointer(), std::make_pair(1900, 1060)) << "pointer returned";
  }
}

// The user takes the mouse or a key back while the capture scrolls.
TEST(ScrollX11, InterferenceStopsWithMouse) {
  struct Case {
    const char* name;
    std::function<void(Conn&)> act, undo;
  };
  // Filled in for each case once a connection exists. The lambdas hold it by reference and read
  // the value when they run.
  xcb_keycode_t shift = 0;
  const std::vector<Case> cases = {
      {"pointer moved", [](Conn& c) { xcb_test_fake_input(c.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, c.root, 1, 1, 0); }, nullptr},
      {"shift pressed", [&](Conn& c) { xcb_test_fake_input(c.c, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0); },
       [&](Conn& c) { xcb_test_fake_input(c.c, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conn conn(display());
    shift = conn.shift_keycode();
    Fixture f(display(), 40, 20000);
    const auto [x, y] = conn.origin(f.window);
    conn.warp(1900, 1060);
    const Picture first = opaque(f.view.render(0));
    std::atomic<bool> acted{false};
    // Plays the user on a connection of its own, as scroll_capture blocks this thread. It waits up
    // to 2000 * 5 ms = 10 s for the offset to leave 0, so the action falls into the scrolling and
    // not before it.
    std::thread user([&] {
      Conn mine(display());
      for (int i = 0; i < 2000 && mine.offset(f.window) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      c.act(mine);
      mine.sync();
      acted = true;
    });
    const shell::Json r = scroll_capture({double(x), double(y), double(kW), double(kH)}, &first);
    user.join();
    if (c.undo) {
      c.undo(conn);
      conn.sync();
    }
    EXPECT_TRUE(acted);
    EXPECT_EQ(r["stop"], "mouse") << r["detail"];
    // The session ended because someone else took control. Scrolling back or warping the pointer
    // would work against that person, so both must stay where they are.
    EXPECT_NE(conn.offset(f.window), 0u) << "not scrolled back";
    EXPECT_NE(conn.pointer(), std::make_pair(1900, 1060)) << "pointer not warped back";
  }
}

TEST(ScrollX11, BareRootGivesTheNoWindowNote) {
  Conn conn(display());
  conn.warp(10, 1060);
  // The area holds nothing but the root window. No picture is passed, as there is no fixture to
  // wait for.
  const shell::Json r = scroll_capture({1500, 700, 200, 200});
  EXPECT_EQ(r["stop"], "blocked");
  EXPECT_EQ(r["detail"], "no window to scroll under the area");
  EXPECT_EQ(r["screens"], 1);
  EXPECT_EQ(conn.pointer(), std::make_pair(10, 1060));
}

TEST(ScrollX11, WithoutXtestTheVisibleAreaIsCaptured) {
  // Declared first so that it is destroyed last, after the connection and the fixture that depend
  // on this server.
  Server server({"-extension", "XTEST"});
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  const std::string second = server.display;

  Conn conn(second);
  Fixture f(second, 40, 1200);
  const auto [x, y] = conn.origin(f.window);
  const std::string saved = display();
  // The capture finds its display through this variable. scroll_capture does not return before its
  // thread has finished, so the old value can be put back right after it, ahead of the checks.
  setenv("DISPLAY", second.c_str(), 1);
  const Picture first = opaque(f.view.render(0));
  const shell::Json r = scroll_capture({double(x), double(y), double(kW), double(kH)}, &first);
  setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(r["stop"], "blocked");
  EXPECT_EQ(r["detail"], screen::kNoInputNote);
  EXPECT_EQ(r["screens"], 1);
  // Compared with the full frame, bar included, because nothing was joined.
  EXPECT_TRUE(decoded(r) == first);
  EXPECT_EQ(conn.offset(f.window), 0u) << "the fixture did not move";
}

}  // namespace

namespace {

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_NE needs a function returning void, and it leaves just this function: the calling test
  // goes on.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// ImageMagick's count of differing pixels, or -1.
long differing_pixels(const std::string& a, const std::string& b) {
  // compare prints the count on standard error, so that is redirected into the pipe. The null:
  // output discards the difference image.
  FILE* p = popen(("compare -metric AE '" + a + "' '" + b + "' null: 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[128] = {};
  // One byte less than the zeroed buffer, so the text stays terminated for strtol.
  const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  return n ? std::strtol(buf, nullptr, 10) : -1;
}

// A GTK scrolled window animates each wheel notch: the driver settles on the end of each animation.
TEST(ScrollX11, GtkScrolledWindowWithinTolerance) {
  constexpr uint32_t kLength = 3000, kPageWidth = 460;
  Conn conn(display());
  Child child({GTKSCROLL_PATH, "--width", std::to_string(kW), "--height", std::to_string(kH), "--length", std::to_string(kLength),
               "--page-width", std::to_string(kPageWidth)},
              display());
  const std::string ready = child.line();
  // Checked before the id is parsed, because stoul would throw on an empty or different line.
  ASSERT_EQ(ready.rfind("ready ", 0), 0u) << "the GTK fixture did not start";
  const auto [x, y] = conn.origin(static_cast<xcb_window_t>(std::stoul(ready.substr(6))));
  conn.warp(1900, 1060);
  const shell::Json r = scroll_capture({double(x), double(y), double(kW), double(kH)});
  EXPECT_EQ(r["stop"], "end") << r["detail"];
  EXPECT_GT(r["screens"].get<int>(), 5);
  const Picture got = decoded(r);

  // The page's own pixels over the columns and rows both pictures have.
  const uint32_t cols = std::min<uint32_t>(got.width, kPageWidth - 20), rows = std::min(got.height, kLength);
  const kit::Page page{kPageWidth, kLength, 3, 9};
  Picture want{cols, rows, std::vector<uint8_t>(size_t(cols) * rows * 4)};
  Picture cut{cols, rows, std::vector<uint8_t>(size_t(cols) * rows * 4)};
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t c = 0; c < cols; ++c) page.pixel(row, c, want.row(row) + c * 4);
    std::copy_n(got.row(row), size_t(cols) * 4, cut.row(row));
  }
  const std::string dir = std::getenv("VELTO_TEST_RUNTIME") ? std::getenv("VELTO_TEST_RUNTIME") : "/tmp";
  // The process id keeps two runs that share the directory from overwriting each other's files.
  const std::string a = dir + "/gtk-stitched-" + std::to_string(getpid()) + ".png", b = dir + "/gtk-page-" + std::to_string(getpid()) + ".png";
  write_file(a, screen::encode_png(cut, screen::PngColour::rgb));
  write_file(b, screen::encode_png(want, screen::PngColour::rgb));
  const long differ = differing_pixels(a, b);
  std::remove(a.c_str());
  std::remove(b.c_str());
  EXPECT_GE(differ, 0);
  // One pixel in 200 may differ. For 440 x 3000 that is fewer than 6,600. The check above catches
  // the -1 of a comparison that gave no result.
  EXPECT_LT(differ, long(cols) * rows / 200) << "more than 0.5% of the pixels differ; stitched " << got.width << "x" << got.height;
  EXPECT_EQ(conn.pointer(), std::make_pair(1900, 1060)) << "pointer returned";
}

}  // namespace

namespace {

// A plain window of this process (not one of the hidden webview windows) over the whole selection.
TEST(ScrollX11, OwnWindowOverTheAreaGivesTheOwnWindowNote) {
  Conn conn(display());
  const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(conn.c)).data;
  const xcb_window_t w = xcb_generate_id(conn.c);
  // The values follow the order of the mask bits, background first. Override-redirect keeps a
  // window manager from framing or moving the window, so it stays exactly where it is created.
  const uint32_t values[] = {s->white_pixel, 1};
  xcb_create_window(conn.c, s->root_depth, w, conn.root, 1300, 500, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  const char* name = "_NET_WM_PID";
  auto* a = xcb_intern_atom_reply(conn.c, xcb_intern_atom(conn.c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const uint32_t pid = uint32_t(getpid());
  // The process id on the window is what marks it as belonging to this process.
  xcb_change_property(conn.c, XCB_PROP_MODE_REPLACE, w, a->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(a);
  xcb_map_window(conn.c, w);
  // The capture uses another connection, so the window has to be mapped before it starts.
  conn.sync();
  conn.warp(10, 1060);
  // The selection spans 1320 to 1520 by 520 to 640, well inside the window's 1300 to 1600 by 500
  // to 700, so a probe anywhere in it meets the own window.
  const shell::Json r = scroll_capture({1320, 520, 200, 120});
  xcb_destroy_window(conn.c, w);
  conn.sync();
  EXPECT_EQ(r["stop"], "blocked");
  EXPECT_EQ(r["detail"], "a Velto window covers the area");
  EXPECT_EQ(conn.pointer(), std::make_pair(10, 1060));
}

}  // namespace

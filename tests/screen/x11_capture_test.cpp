// Under Xvfb: pictures of a window of known pixels, drawn with plain xcb, come back byte for byte.
#include "screen/capture.hpp"
#include "screen/x11/xcb_display.hpp"

#include "png_util.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// The window lies inside the root, away from its edges, so a capture that mixes up root and window
// coordinates reads other pixels.
constexpr int32_t kX = 100, kY = 120;
constexpr uint32_t kW = 64, kH = 48;

// Each channel has its own formula, so swapped channels or a picture shifted by a pixel or a row
// show up as wrong bytes. The casts wrap modulo 256: at (63, 47) red is 299 and is stored as 43,
// blue is 330 and is stored as 74, while green stays at 236.
uint8_t red(uint32_t x, uint32_t y) { return uint8_t(x * 4 + y); }
uint8_t green(uint32_t x, uint32_t y) { return uint8_t(y * 5 + (x & 1)); }
uint8_t blue(uint32_t x, uint32_t y) { return uint8_t((x + y) * 3); }

// An override-redirect window (no window manager moves or frames it) whose background is a pixmap of
// known pixels, so the server paints it without any client drawing.
class TestWindow {
 public:
  TestWindow() {
    c_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for before
    // the setup data is read.
    if (xcb_connection_has_error(c_)) throw std::runtime_error("no X display");
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, s->root_depth, pixmap_, s->root, kW, kH);
    gc_ = xcb_generate_id(c_);
    xcb_create_gc(c_, gc_, pixmap_, 0, nullptr);
    std::vector<uint8_t> data(kW * kH * 4);  // 32 bits per pixel, LSB first: B, G, R, pad
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        uint8_t* px = &data[(y * kW + x) * 4];
        px[0] = blue(x, y), px[1] = green(x, y), px[2] = red(x, y), px[3] = 0;
      }
    // The pixels take 64 * 48 * 4 = 12288 bytes, which fits in one core request, so the image
    // needs no splitting.
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, kW, kH, 0, 0, 0, s->root_depth, data.size(), data.data());
    window_ = xcb_generate_id(c_);
    // The server reads the values in the order of the mask bits, lowest first: the background
    // pixmap, then override-redirect.
    const uint32_t values[] = {pixmap_, 1};
    xcb_create_window(c_, s->root_depth, window_, s->root, kX, kY, kW, kH, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, window_);
    // The captures run on other connections. Waiting for a reply sends everything queued here, and
    // the server has handled it by the time the reply arrives. The reply is allocated with malloc
    // and freed here.
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // round trip: mapped and painted
  }
  ~TestWindow() {
    xcb_destroy_window(c_, window_);
    xcb_free_pixmap(c_, pixmap_);
    xcb_free_gc(c_, gc_);
    xcb_disconnect(c_);
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
};

// Builds the wanted capture of a rectangle given in window coordinates. Pictures hold R, G, B, A
// with an opaque alpha, whereas the pixmap was filled as B, G, R, pad.
screen::Picture expected(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  screen::Picture p{w, h, std::vector<uint8_t>(w * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.row(y) + x * 4;
      px[0] = red(x0 + x, y0 + y), px[1] = green(x0 + x, y0 + y), px[2] = blue(x0 + x, y0 + y), px[3] = 255;
    }
  return p;
}

class X11Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets a null window_.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/with-services.sh)";
    window_ = std::make_unique<TestWindow>();
  }
  std::unique_ptr<TestWindow> window_;
};

}  // namespace

TEST_F(X11Capture, RootRectangleIsByteExactWithAndWithoutSharedMemory) {
  EXPECT_TRUE(screen::x11::shared_memory_in_use());  // a local Xvfb offers MIT-SHM
  for (bool shm : {true, false}) {
    EXPECT_TRUE(screen::x11::capture_root(kX, kY, kW, kH, shm) == expected(0, 0, kW, kH)) << shm;
    // A smaller rectangle inside the window, from root (110, 127), catches errors in the offset or
    // the row length that a full-window capture could hide.
    EXPECT_TRUE(screen::x11::capture_root(kX + 10, kY + 7, 20, 9, shm) == expected(10, 7, 20, 9)) << shm;
  }
}

TEST_F(X11Capture, MonitorsCoverTheRoot) {
  auto list = screen::x11::monitors();
  ASSERT_FALSE(list.empty());
  const auto root = screen::x11::root_frame();
  // Expects the first monitor to span the whole root, as on a display with a single screen.
  EXPECT_EQ(list[0].frame, root);
  screen::x11::XcbDisplaySource src;
  EXPECT_EQ(src.display_at(int32_t(root.width / 2), int32_t(root.height / 2)).id, list[0].id);
  EXPECT_THROW(src.display_at(-5, 0), std::runtime_error);
}

TEST_F(X11Capture, CaptureRegionAtScale1And2) {
  screen::x11::XcbDisplaySource src;
  const auto root = screen::x11::root_frame();
  for (double scale : {1.0, 2.0}) {
    // the selector covers the monitor: its content starts at the monitor's origin
    auto selector = [&]() -> std::optional<screen::WindowPlacement> { return screen::WindowPlacement{0, 0, scale, root}; };
    // The region is in the selector's units, which the scale turns into pixels. At scale 2 it is
    // (54, 62) with size 20 x 15, which gives (108, 124) and 40 x 30 again, so both scales must
    // return the same pixels.
    const screen::CaptureRegion region{(kX + 8) / scale, (kY + 4) / scale, 40 / scale, 30 / scale};
    auto result = screen::capture_region(region, selector, src);
    EXPECT_EQ(result.at("width"), 40) << scale;
    EXPECT_EQ(result.at("height"), 30) << scale;
    auto picture = testpng::decode(testpng::from_base64(result.at("pngBase64").get<std::string>()));
    EXPECT_TRUE(picture == expected(8, 4, 40, 30)) << scale;
  }
}

TEST_F(X11Capture, CaptureScreenIsTheScreensSize) {
  screen::x11::XcbDisplaySource src;
  const auto root = screen::x11::root_frame();
  auto main_window = [&]() -> std::optional<screen::WindowPlacement> { return screen::WindowPlacement{kX, kY, 1, root}; };
  auto result = screen::capture_screen(main_window, src);
  EXPECT_EQ(result.at("width"), root.width);
  EXPECT_EQ(result.at("height"), root.height);
  auto picture = testpng::decode(testpng::from_base64(result.at("pngBase64").get<std::string>()));
  ASSERT_EQ(picture.width, root.width);
  // Compares one row of the window, 256 bytes, at its place in the full picture: row 120, from
  // byte 400. The width is asserted first because the offset relies on it.
  EXPECT_EQ(0, std::memcmp(picture.row(kY) + kX * 4, expected(0, 0, kW, 1).row(0), kW * 4));
}

TEST_F(X11Capture, OffTheRootIsAnErrorValueNotAnExit) {
  const auto root = screen::x11::root_frame();
  for (bool shm : {true, false}) {
    try {
      // Starts 10 pixels before the right edge and asks for 100, so 90 columns lie outside the
      // root.
      screen::x11::capture_root(int32_t(root.width) - 10, 0, 100, 10, shm);
      ADD_FAILURE() << "captured beyond the root";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("BadMatch"), std::string::npos) << e.what();
    }
  }
  // the thread's connection still works afterwards
  EXPECT_TRUE(screen::x11::capture_root(kX, kY, kW, kH) == expected(0, 0, kW, kH));
}

TEST_F(X11Capture, EachThreadHasItsOwnConnection) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      try {
        // A matching capture adds 1, so four threads with five captures each must reach 20. An
        // exception leaving a thread would end the process; caught, it just leaves the count
        // short.
        for (int k = 0; k < 5; ++k) good += screen::x11::capture_root(kX, kY, kW, kH) == expected(0, 0, kW, kH);
      } catch (...) {
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 20);
}

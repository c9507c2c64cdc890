/*
 * Checks how a selection or a whole monitor becomes a PNG result, and which error text each
 * failing step gives. FakeSource plays the displays and records what it is asked for, while Query
 * plays the lookup of the app's window. Each test passes both to the capture functions and then
 * compares the result and the recorded calls. Pixels are checked by decoding the PNG and comparing
 * it with a crop computed separately from the same numbered picture.
 */
#include "screen/capture.hpp"

#include "png_util.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using screen::CaptureRegion;
using screen::MonitorFrame;
using screen::WindowPlacement;

namespace {

// Two monitors side by side, the second left of the first, each picture filled with numbered pixels.
struct FakeSource : screen::DisplaySource {
  // Monitor 7 covers x from 0 to 1919 and monitor 9 covers x from -1280 to -1, so negative desktop
  // coordinates are exercised too.
  std::vector<screen::Display> displays{{7, {0, 0, 1920, 1080}}, {9, {-1280, 0, 1280, 720}}};
  double picture_factor = 1;  // picture width / monitor width
  std::string lookup_error, capture_error;
  std::vector<std::pair<int32_t, int32_t>> lookups;
  std::vector<uint32_t> captures;
  std::vector<screen::PixelRect> parts;

  // The call is recorded before any error is thrown, so failed lookups are counted as well.
  screen::Display display_at(int32_t x, int32_t y) override {
    lookups.emplace_back(x, y);
    if (!lookup_error.empty()) throw std::runtime_error(lookup_error);
    // Right and bottom edges are exclusive. Without the widening to int64_t the sums would be
    // unsigned, and a negative x would compare as a huge number and never match monitor 9.
    for (const auto& d : displays)
      if (x >= d.frame.x && y >= d.frame.y && x < d.frame.x + int64_t(d.frame.width) && y < d.frame.y + int64_t(d.frame.height)) return d;
    throw std::runtime_error("no monitor at that point");
  }
  // Bounds are in pixels of the picture and start at 0,0 whatever the monitor's place on the
  // desktop. With a factor of 0.5, monitor 7 reports 960 x 540.
  MonitorFrame display_bounds(uint32_t id) override {
    for (const auto& d : displays)
      if (d.id == id) return {0, 0, uint32_t(d.frame.width * picture_factor), uint32_t(d.frame.height * picture_factor)};
    throw std::runtime_error("gone");
  }
  screen::PixelRows capture_part(uint32_t id, const screen::PixelRect& r) override {
    captures.push_back(id);
    parts.push_back(r);
    if (!capture_error.empty()) throw std::runtime_error(capture_error);
    const MonitorFrame b = display_bounds(id);
    // A rectangle beyond the picture is an error and is not trimmed, so the code under test has to
    // clip the selection itself.
    if (r.left + r.width > b.width || r.top + r.height > b.height) throw std::runtime_error("outside the display");
    const auto whole = picture(id, b.width, b.height);
    auto part = std::make_shared<screen::Picture>(screen::Picture{r.width, r.height, {}});
    for (uint32_t y = 0; y < r.height; ++y)
      part->rgba.insert(part->rgba.end(), whole.row(r.top + y) + r.left * 4, whole.row(r.top + y) + (r.left + r.width) * 4);
    return screen::rows_of(std::move(part));
  }
  // Each pixel encodes its position and monitor, so a shifted crop or a wrong monitor shows up. On
  // monitor 7, the pixel at x 300, y 20 is 44, 20, 113: 300 modulo 256, the row, and 7 * 16 + 1.
  // Alpha is 0 on purpose, because results must be opaque.
  static screen::Picture picture(uint32_t id, uint32_t w, uint32_t h) {
    screen::Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* px = p.row(y) + x * 4;
        px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(id * 16 + (x >> 8)), px[3] = 0;
      }
    return p;
  }
};

// The function from fn() refers back to this object, so the Query must outlive it; changes to
// answer or error take effect at the next call. A set error wins over the answer.
struct Query {
  std::optional<WindowPlacement> answer;
  std::string error;
  int calls = 0;
  screen::WindowQuery fn() {
    return [this]() -> std::optional<WindowPlacement> {
      ++calls;
      if (!error.empty()) throw shell::CommandError(error);
      return answer;
    };
  }
};

// Only CommandError is turned into text; any other exception escapes and fails the test, which
// shows that errors of the source must be wrapped.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const shell::CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

screen::Picture decoded(const shell::Json& result) {
  return testpng::decode(testpng::from_base64(result.at("pngBase64").get<std::string>()));
}

screen::Picture expected_crop(uint32_t id, uint32_t W, uint32_t H, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  auto full = FakeSource::picture(id, W, H);
  screen::Picture p{w, h, {}};
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* r = full.row(y0 + y) + x0 * 4;
    p.rgba.insert(p.rgba.end(), r, r + w * 4);
  }
  // The source has alpha 0, but the PNG is expected to be fully opaque.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

const WindowPlacement kOnFirst{0, 0, 1, MonitorFrame{0, 0, 1920, 1080}};
const WindowPlacement kOnSecond{-1280, 0, 1, MonitorFrame{-1280, 0, 1280, 720}};

}  // namespace

TEST(CaptureRegion, Failures) {
  FakeSource src;
  Query q;
  q.answer = kOnFirst;
  // an empty selection is refused before the window is looked up
  EXPECT_EQ(failure([&] { screen::capture_region({0, 0, 0.5, 300}, q.fn(), src); }), "Selection is empty");
  EXPECT_EQ(failure([&] { screen::capture_region({0, 0, 300, 0.99}, q.fn(), src); }), "Selection is empty");
  EXPECT_EQ(q.calls, 0);

  // Every case starts from a working source and placement, and setup breaks at most one thing.
  // Errors from the query pass through unchanged, while errors from the source get a prefix naming
  // the step that failed.
  struct Case {
    const char* name;
    std::function<void(FakeSource&, Query&)> setup;
    CaptureRegion region;
    std::string want;
  } cases[] = {
      {"no selector", [](FakeSource&, Query& q) { q.answer.reset(); }, {0, 0, 10, 10}, "The selection window was closed"},
      {"query fails", [](FakeSource&, Query& q) { q.error = "Window is gone"; }, {0, 0, 10, 10}, "Window is gone"},
      {"on no monitor", [](FakeSource&, Query& q) { q.answer->monitor.reset(); }, {0, 0, 10, 10}, "No monitor found for the Velto window"},
      {"lookup fails", [](FakeSource& s, Query&) { s.lookup_error = "RandR missing"; }, {0, 0, 10, 10}, "Screen capture unavailable: RandR missing"},
      {"capture fails", [](FakeSource& s, Query&) { s.capture_error = "BadMatch"; }, {0, 0, 10, 10}, "Screenshot failed: BadMatch"},
      {"outside", [](FakeSource&, Query&) {}, {1930, 0, 10, 10}, "The selection is outside the screen"},
  };
  for (const auto& c : cases) {
    FakeSource s;
    Query qq;
    qq.answer = kOnFirst;
    c.setup(s, qq);
    EXPECT_EQ(failure([&] { screen::capture_region(c.region, qq.fn(), s); }), c.want) << c.name;
  }
}

TEST(CaptureRegion, CropsTheSelectorsMonitor) {
  // The region is given in window units and the last four numbers in picture pixels. At scale 2, x
  // 10 becomes 20; with a picture half the monitor's width, x 100 becomes 50.
  struct Case {
    const char* name;
    WindowPlacement window;
    double factor;
    CaptureRegion region;
    uint32_t id, x0, y0, w, h;
  } cases[] = {
      {"first monitor", kOnFirst, 1, {10, 20, 30, 40}, 7, 10, 20, 30, 40},
      {"scale 2", {0, 0, 2, MonitorFrame{0, 0, 1920, 1080}}, 1, {10, 20, 30, 40}, 7, 20, 40, 60, 80},
      {"second monitor at -1280", kOnSecond, 1, {100, 50, 16, 8}, 9, 100, 50, 16, 8},
      {"picture half the monitor width", kOnFirst, 0.5, {100, 50, 40, 20}, 7, 50, 25, 20, 10},
  };
  for (const auto& c : cases) {
    FakeSource src;
    src.picture_factor = c.factor;
    Query q;
    q.answer = c.window;
    auto result = screen::capture_region(c.region, q.fn(), src);
    // Exactly one capture, of the expected monitor; this also guarantees that the right frame is
    // picked below.
    ASSERT_EQ(src.captures, std::vector<uint32_t>{c.id}) << c.name;
    // Only the selection is taken, not the whole monitor.
    EXPECT_EQ(src.parts, (std::vector<screen::PixelRect>{{c.x0, c.y0, c.w, c.h}})) << c.name;
    EXPECT_EQ(result.at("width"), c.w) << c.name;
    EXPECT_EQ(result.at("height"), c.h) << c.name;
    const auto& d = src.displays[c.id == 7 ? 0 : 1].frame;
    EXPECT_TRUE(decoded(result) == expected_crop(c.id, uint32_t(d.width * c.factor), uint32_t(d.height * c.factor), c.x0, c.y0, c.w, c.h)) << c.name;
  }
}

TEST(MonitorForWindow, AsksForTheMiddleOfTheShellsFrame) {
  FakeSource src;
  auto m = screen::monitor_for_window(MonitorFrame{-1280, 0, 1281, 721}, src);
  EXPECT_EQ(m.display_id, 9u);
  // The frame passed in is returned as it was, not replaced by the display's own 1280 x 720.
  EXPECT_EQ(m.frame, (MonitorFrame{-1280, 0, 1281, 721}));
  ASSERT_EQ(src.lookups.size(), 1u);
  EXPECT_EQ(src.lookups[0], std::make_pair(-1280 + 640, 360));  // halves by integer division
  // The middle of this frame is 5050, 50, to the right of both monitors.
  EXPECT_EQ(failure([&] { screen::monitor_for_window(MonitorFrame{5000, 0, 100, 100}, src); }),
            "Screen capture unavailable: no monitor at that point");
}

TEST(CaptureScreen, WholeMonitorOfTheMainWindow) {
  FakeSource src;
  Query q;
  // The query has no answer yet, and the text differs from the one capture_region gives for a
  // missing selector.
  EXPECT_EQ(failure([&] { screen::capture_screen(q.fn(), src); }), "Velto window not found");
  q.answer = kOnSecond;
  auto result = screen::capture_screen(q.fn(), src);
  EXPECT_EQ(result.at("width"), 1280);
  EXPECT_EQ(result.at("height"), 720);
  EXPECT_TRUE(decoded(result) == expected_crop(9, 1280, 720, 0, 0, 1280, 720));
  // Width, height and pngBase64, and nothing else.
  EXPECT_EQ(result.size(), 3u);
  src.capture_error = "no picture";
  EXPECT_EQ(failure([&] { screen::capture_screen(q.fn(), src); }), "Screenshot failed: no picture");
}

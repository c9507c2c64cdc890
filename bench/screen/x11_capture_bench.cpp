// capture_region of a 1920 x 1080 area on X11 against the MIT-SHM grab alone, with the root window
// showing a desktop-like picture so the encoder has real work. Needs an X display:
// bench/screen-x11-capture.sh runs it under the test services and prints the figures and ratios.
#include "pictures.hpp"
#include "screen/capture.hpp"
#include "screen/encode.hpp"
#include "screen/x11/xcb_display.hpp"

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Sets the picture as the root window's background, so every grab of the root sees it.
bool paint_root(const screen::Picture& p) {
  static bool painted = false;
  if (painted) return true;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return false;
  xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (s->root_depth != 24) return false;
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, s->root_depth, pixmap, s->root, uint16_t(p.width), uint16_t(p.height));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  std::vector<uint8_t> strip;
  for (uint32_t y0 = 0; y0 < p.height; y0 += 32) {  // strips within the request size limit
    const uint32_t rows = std::min<uint32_t>(32, p.height - y0);
    strip.resize(size_t(p.width) * rows * 4);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t x = 0; x < p.width; ++x) {
        const uint8_t* in = p.row(y0 + r) + x * 4;
        uint8_t* out = &strip[(size_t(r) * p.width + x) * 4];
        out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 0;  // B G R X
      }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(p.width), uint16_t(rows), 0, int16_t(y0), 0,
                  s->root_depth, uint32_t(strip.size()), strip.data());
  }
  xcb_change_window_attributes(c, s->root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, s->root, 0, 0, 0, 0);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: painted
  xcb_disconnect(c);  // the root keeps its own copy of the background
  return painted = true;
}

// `desktop`: the root shows the desktop picture from then on; until then, the bare test screen.
bool ready(benchmark::State& state, bool desktop) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs an X display");
    return false;
  }
  const auto root = screen::x11::root_frame();
  if (root.width < 1920 || root.height < 1080 || (desktop && !paint_root(benchpic::desktop(1920, 1080)))) {
    state.SkipWithError("needs a 1920 x 1080 screen of depth 24");
    return false;
  }
  return true;
}

void BM_ShmGrab1080p(benchmark::State& state) {
  if (!ready(state, false)) return;
  for (auto _ : state) benchmark::DoNotOptimize(screen::x11::grab_root(0, 0, 1920, 1080));
}
BENCHMARK(BM_ShmGrab1080p)->Unit(benchmark::kMillisecond);

void BM_CaptureRegion1080p(benchmark::State& state) {
  const bool desktop = state.range(0) != 0;
  if (!ready(state, desktop)) return;
  state.SetLabel(desktop ? "desktop picture" : "test screen");
  screen::x11::XcbDisplaySource source;
  const auto root = screen::x11::root_frame();
  auto selector = [&]() -> std::optional<screen::WindowPlacement> { return screen::WindowPlacement{0, 0, 1, root}; };
  size_t png = 0;
  for (auto _ : state) {
    auto result = screen::capture_region({0, 0, 1920, 1080}, selector, source);
    const auto& text = result.at("pngBase64").get_ref<const std::string&>();
    png = text.size() / 4 * 3 - std::count(text.end() - std::min<size_t>(2, text.size()), text.end(), '=');
    benchmark::DoNotOptimize(result);
  }
  const auto picture = screen::x11::capture_root(0, 0, 1920, 1080);
  state.counters["png_bytes"] = double(png);
  state.counters["former_png_bytes"] = double(benchpic::reference_png_size(picture));
}
// The bare test screen first (painting the desktop cannot be undone).
BENCHMARK(BM_CaptureRegion1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

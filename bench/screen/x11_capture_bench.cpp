// capture_region of a 1920 x 1080 area on X11: the capture and the PNG + Base64 encoding, each alone
// and together. Needs an X display: bench/screen-x11-capture.sh runs it under the test services.
#include "screen/capture.hpp"
#include "screen/encode.hpp"
#include "screen/x11/xcb_display.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

bool have_display(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("needs an X display");
  return false;
}

void BM_CaptureRoot1080p(benchmark::State& state) {
  if (!have_display(state)) return;
  const bool shm = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(screen::x11::capture_root(0, 0, 1920, 1080, shm));
  state.SetLabel(shm ? "MIT-SHM" : "GetImage");
}
BENCHMARK(BM_CaptureRoot1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EncodeCaptured1080p(benchmark::State& state) {
  if (!have_display(state)) return;
  const auto picture = screen::x11::capture_root(0, 0, 1920, 1080);
  for (auto _ : state) benchmark::DoNotOptimize(screen::encode_png_base64(picture));
}
BENCHMARK(BM_EncodeCaptured1080p)->Unit(benchmark::kMillisecond);

void BM_CaptureRegion1080p(benchmark::State& state) {
  if (!have_display(state)) return;
  screen::x11::XcbDisplaySource source;
  const auto root = screen::x11::root_frame();
  auto selector = [&]() -> std::optional<screen::WindowPlacement> { return screen::WindowPlacement{0, 0, 1, root}; };
  for (auto _ : state) benchmark::DoNotOptimize(screen::capture_region({0, 0, 1920, 1080}, selector, source));
}
BENCHMARK(BM_CaptureRegion1080p)->Unit(benchmark::kMillisecond);

}  // namespace

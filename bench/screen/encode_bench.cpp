// PNG (RGBA) and Base64 of a 1920 x 1080 desktop picture: the encoding half of capture_region, and the
// size of its output against the encoder the program used before.
#include "pictures.hpp"
#include "screen/encode.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_EncodePngBase64_1080p(benchmark::State& state) {
  const screen::Picture pic = benchpic::desktop(1920, 1080);
  size_t png = screen::encode_png(pic).size();
  for (auto _ : state) benchmark::DoNotOptimize(screen::encode_png_base64(pic));
  state.counters["png_bytes"] = static_cast<double>(png);
  state.counters["former_png_bytes"] = static_cast<double>(benchpic::reference_png_size(pic));
}
BENCHMARK(BM_EncodePngBase64_1080p)->Unit(benchmark::kMillisecond);

}  // namespace

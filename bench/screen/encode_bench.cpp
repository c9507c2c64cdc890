// PNG (RGBA) and Base64 of a 1920 x 1080 screen picture: the encoding half of capture_region.
#include "screen/encode.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Something like a screen: flat backgrounds, text-like runs and a gradient.
screen::Picture screenlike(uint32_t w, uint32_t h) {
  screen::Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  uint64_t s = 88172645463325252ull;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = p.row(y) + x * 4;
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      const bool text = (y / 18) % 3 != 2 && x > 200 && x < 1500 && (s & 3) == 0;
      const uint8_t base = x < 200 ? 40 : 250;
      px[0] = text ? 20 : base;
      px[1] = text ? 20 : static_cast<uint8_t>(base - (y * 20) / h);
      px[2] = text ? 30 : base;
      px[3] = 0;
    }
  return p;
}

void BM_EncodePngBase64_1080p(benchmark::State& state) {
  const screen::Picture pic = screenlike(1920, 1080);
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = screen::encode_png_base64(pic);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["base64_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngBase64_1080p)->Unit(benchmark::kMillisecond);

}  // namespace

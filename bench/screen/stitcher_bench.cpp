// One stitcher offer at 1920 x 1080 in the worst case: the layout is known and no overlap is found, so
// the whole shift range is searched.
#include "screen/stitcher.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

screen::Picture noise(uint32_t w, uint32_t h, uint64_t seed, uint32_t first_row) {
  screen::Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y) {
    uint64_t x = seed ^ ((static_cast<uint64_t>(y) + first_row) * 0x9e3779b97f4a7c15ull);
    uint8_t* row = p.row(y);
    for (uint32_t i = 0; i < w * 4; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      row[i] = static_cast<uint8_t>(x);
    }
  }
  return p;
}

void BM_OfferNoOverlap1080p(benchmark::State& state) {
  const uint32_t w = 1920, h = 1080;
  screen::Stitcher st(noise(w, h, 1, 0));
  if (st.offer(noise(w, h, 1, 200), 1).outcome != screen::Stitcher::Outcome::joined) {
    state.SkipWithError("setup join failed");
    return;
  }
  const screen::Picture unrelated = noise(w, h, 99, 0);
  for (auto _ : state) {
    auto offer = st.offer(unrelated, 1);
    benchmark::DoNotOptimize(offer);
  }
}
BENCHMARK(BM_OfferNoOverlap1080p)->Unit(benchmark::kMillisecond);

void BM_RowSignatures1080p(benchmark::State& state) {
  const screen::Picture f = noise(1920, 1080, 5, 0);
  for (auto _ : state) benchmark::DoNotOptimize(screen::row_signatures(f));
}
BENCHMARK(BM_RowSignatures1080p)->Unit(benchmark::kMillisecond);

}  // namespace

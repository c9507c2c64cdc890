// One stitcher offer of a 1920 x 1080 frame (target ≤ 10 ms): the worst case, where the layout is known
// and no overlap is found so the whole shift range is searched, and a page of text that scrolls.
#include "pictures.hpp"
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
  screen::Picture unrelated = noise(w, h, 99, 0);
  screen::Signatures sigs;
  for (auto _ : state) {
    screen::row_signatures(unrelated, sigs);
    benchmark::DoNotOptimize(st.offer(unrelated, sigs, 1));
  }
}
BENCHMARK(BM_OfferNoOverlap1080p)->Unit(benchmark::kMillisecond);

// A page of text scrolled 200 rows a step: the first join (which also studies the layout), then a
// later one with the layout known, as most of a capture's frames are. The room for the joined picture,
// with the first frame in it, is taken before the first join: BM_Start1080p times that.
void BM_OfferTextScrolled1080p(benchmark::State& state) {
  const bool later = state.range(0) != 0;
  std::vector<screen::Picture> frames;
  for (uint32_t i = 0; i < 3; ++i) frames.push_back(benchpic::desktop(1920, 1080, 200 * i));
  screen::Signatures sigs;
  for (auto _ : state) {
    state.PauseTiming();
    screen::Stitcher st(frames[0]);
    st.reserve_rows(6250 + 1080);  // as the scrolling capture does at this width
    if (later && st.offer(frames[1], 4).outcome != screen::Stitcher::Outcome::joined) state.SkipWithError("no join");
    screen::Picture frame = frames[later ? 2 : 1];
    state.ResumeTiming();
    // What the scrolling capture pays per frame: the frame's signatures, then the offer.
    screen::row_signatures(frame, sigs);
    if (st.offer(frame, sigs, 4).outcome != screen::Stitcher::Outcome::joined) state.SkipWithError("no join");
  }
  state.SetLabel(later ? "layout known" : "first join");
}
BENCHMARK(BM_OfferTextScrolled1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What the scrolling capture pays before its first join, while the first scroll settles: the stitcher
// made from the first frame, and the joined picture's room taken with that frame copied in.
void BM_Start1080p(benchmark::State& state) {
  const screen::Picture first = benchpic::desktop(1920, 1080);
  for (auto _ : state) {
    screen::Stitcher st(first);
    st.reserve_rows(6250 + 1080);
    benchmark::DoNotOptimize(st.rows_so_far());
  }
}
BENCHMARK(BM_Start1080p)->Unit(benchmark::kMillisecond);

void BM_RowSignatures1080p(benchmark::State& state) {
  const screen::Picture f = noise(1920, 1080, 5, 0);
  screen::Signatures sigs;
  for (auto _ : state) {
    screen::row_signatures(f, sigs);
    benchmark::DoNotOptimize(sigs.data());
  }
}
BENCHMARK(BM_RowSignatures1080p)->Unit(benchmark::kMillisecond);

}  // namespace

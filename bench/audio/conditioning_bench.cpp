// Conditioning throughput: 48 kHz stereo float input in 10 ms buffers, frames and their events
// included. The figure to read is `x_realtime`: seconds of audio conditioned per second of CPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/conditioning.hpp"

namespace {

class DiscardChannel : public shell::Channel {
 public:
  bool send_text(std::string json_text) override {
    benchmark::DoNotOptimize(json_text.data());
    return true;
  }
};

void BM_Condition48kStereo(benchmark::State& state) {
  constexpr uint32_t rate = 48000;
  std::vector<float> second(2 * rate);
  for (uint32_t i = 0; i < rate; ++i) {
    const float v = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate));
    second[2 * i] = v;
    second[2 * i + 1] = -0.5f * v;
  }
  audio::Resampler r(rate, 0, std::make_shared<DiscardChannel>(), 2);
  double seconds = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < second.size(); at += 2 * rate / 100) r.push_interleaved(second.data() + at, 2 * rate / 100);
    seconds += 1.0;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Condition48kStereo)->Unit(benchmark::kMillisecond);

void BM_MakeFrameEvent(benchmark::State& state) {
  std::vector<int16_t> frame(audio::kFrameSamples);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<int16_t>(i * 37);
  for (auto _ : state) benchmark::DoNotOptimize(audio::make_frame_event(0, frame));
}
BENCHMARK(BM_MakeFrameEvent);

}  // namespace

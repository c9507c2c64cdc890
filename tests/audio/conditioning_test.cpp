/*
 * Checks the path from device samples to the JSON events sent on a channel. A Resampler mixes its
 * input to mono, low-passes it where needed, converts it to 16 kHz 16-bit samples and sends them
 * in frames of 800, each with its RMS level. What doesn't fill a frame stays in pending(), so the
 * tests can see outputs that were never sent. The remaining tests call the sample conversion,
 * level, event and Base64 functions directly.
 */
#include "audio/conditioning.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "tests/audio/collecting_channel.hpp"

namespace audio {
namespace {

using audio_test::CollectingChannel;

// Starts at phase zero and returns n mono samples, the i-th taken at time i / rate.
std::vector<float> sine(uint32_t rate, double freq, double amplitude, std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  return v;
}

// Expects frame events only: at() throws on a message without an rms field, which fails the test.
std::vector<float> frame_rms_values(const CollectingChannel& ch) {
  std::vector<float> out;
  for (const auto& m : ch.messages()) out.push_back(nlohmann::json::parse(m).at("rms").get<float>());
  return out;
}

// Alpha falls as the rate rises. A rate of 0 counts as 1, so it still gives a defined value.
TEST(Conditioning, AlphaUsesTheClampedRate) {
  EXPECT_FLOAT_EQ(lowpass_alpha(48000), 0.61033887f);
  EXPECT_FLOAT_EQ(lowpass_alpha(44100), 0.6414998f);
  EXPECT_FLOAT_EQ(lowpass_alpha(16000), 0.9408355f);
  EXPECT_EQ(lowpass_alpha(0), lowpass_alpha(1));
}

// Negative values scale by 32768 and the others by 32767, then the fraction is cut towards zero:
// 0.5 gives 16383.5 and so 16383, while -0.5 gives exactly -16384. Out-of-range input, infinity
// included, is clamped first, and NaN becomes 0.
TEST(Conditioning, ConvertsEmittedSamples) {
  const struct {
    float in;
    int16_t out;
  } cases[] = {{-1.0f, -32768}, {1.0f, 32767},   {2.0f, 32767},   {-2.0f, -32768}, {0.5f, 16383},
               {-0.5f, -16384}, {-0.0f, 0},      {1e-9f, 0},      {-1e-9f, 0},     {0.99999f, 32766},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 32767}};
  for (const auto& c : cases) EXPECT_EQ(convert_sample(c.in), c.out) << c.in;
}

// Each case: what the Resampler holds after one buffer (fewer than 800 outputs, so nothing is sent).
TEST(Conditioning, ResamplesMixesAndDelays) {
  struct Case {
    const char* name;
    uint32_t rate;
    uint32_t channels;
    std::vector<float> f32;
    std::vector<int16_t> i16;
    std::vector<int16_t> expected;
  };
  // The newest input is held back until its successor arrives, so nine samples at 16 kHz give
  // eight outputs. At 8 kHz a midpoint is added between neighbours: 0 and 0.5 give 0 and 8191, the
  // latter from 0.25. At 48 kHz the filter starts from zero, so the first output is 0.61 of 0.5,
  // or 9999. A short last stereo chunk still counts as a sample; without it the 0.2 would be held
  // back and 6553 would be missing.
  const std::vector<Case> cases = {
      {"48 kHz low-pass from zero", 48000, 1, std::vector<float>(30, 0.5f), {},
       {9999, 16005, 16361, 16382, 16383, 16383, 16383, 16383, 16383, 16383}},
      {"16 kHz: one-sample delay, no filter", 16000, 1, {}, {1000, -1000, 32767, -32768, 1, -1, 0, 2, 100},
       {999, -1000, 32766, -32768, 0, -1, 0, 1}},
      {"8 kHz: two outputs per input", 8000, 1, {0.0f, 0.5f, -0.5f, 0.25f}, {}, {0, 8191, 16383, 0, -16384, -4096}},
      {"stereo with a short last chunk", 16000, 2, {0.5f, 0.5f, 0.2f, 0.2f, 0.3f}, {}, {16383, 6553}},
      {"stereo x and -x is silence", 8000, 2, {0.5f, -0.5f, 0.25f, -0.25f, -1.0f, 1.0f}, {}, {0, 0, 0, 0}},
      {"an empty buffer is ignored", 16000, 1, {}, {}, {}},
  };
  for (const auto& c : cases) {
    auto ch = std::make_shared<CollectingChannel>();
    Resampler r(c.rate, 0, ch, c.channels);
    // A row fills one of the two input vectors, which picks the overload under test. The empty row
    // goes through the float one with a size of 0.
    if (!c.i16.empty()) r.push_interleaved(c.i16.data(), c.i16.size());
    else r.push_interleaved(c.f32.data(), c.f32.size());
    EXPECT_EQ(r.pending(), c.expected) << c.name;
    EXPECT_EQ(ch->size(), 0u) << c.name;
  }
}

// Outputs are counted as sent frames plus the pending rest. At 16 kHz the last sample is held
// back, leaving 15999, and at 8 kHz the 7999 gaps between samples give two outputs each, so 15998:
// 19 frames and 798 pending.
TEST(Conditioning, OneSecondGivesWholeFramesAtEveryRate) {
  const struct {
    uint32_t rate;
    std::size_t seconds;
    std::size_t outputs;
  } cases[] = {{8000, 1, 15998},  {16000, 1, 15999}, {22050, 1, 16000}, {24000, 1, 16000}, {32000, 1, 16000},
               {44100, 1, 16000}, {48000, 1, 16000}, {96000, 1, 16000}, {44100, 2, 32000}};
  for (const auto& c : cases) {
    const auto input = sine(c.rate, 440.0, 0.3, c.rate * c.seconds);
    auto whole = std::make_shared<CollectingChannel>();
    Resampler one(c.rate, 0, whole);
    one.push_interleaved(input.data(), input.size());
    EXPECT_EQ(whole->size() * kFrameSamples + one.pending().size(), c.outputs) << c.rate;

    // The same input in 10 ms buffers gives the very same frames.
    auto pieces = std::make_shared<CollectingChannel>();
    Resampler split(c.rate, 0, pieces);
    // At 22050 Hz the step is 220, so the last piece holds only 50 samples. Filter state, position
    // and the held-back sample must all carry over between calls for the results to match.
    const std::size_t step = std::max<std::size_t>(c.rate / 100, 1);
    for (std::size_t at = 0; at < input.size(); at += step)
      split.push_interleaved(input.data() + at, std::min(step, input.size() - at));
    EXPECT_EQ(pieces->messages(), whole->messages()) << c.rate;
    EXPECT_EQ(split.pending(), one.pending()) << c.rate;
  }
}

// 1701 inputs give 1700 outputs because of the one-sample delay: two frames of 800 go out in the
// same call and 100 samples stay pending.
TEST(Conditioning, FramesAreCutAfterEachBuffer) {
  auto ch = std::make_shared<CollectingChannel>();
  Resampler r(16000, 0, ch);
  std::vector<int16_t> in(1701, 100);
  r.push_interleaved(in.data(), in.size());
  EXPECT_EQ(ch->size(), 2u);
  EXPECT_EQ(r.pending().size(), 100u);
}

// 0.5·|H(1 kHz)|/√2 with H the one-pole low-pass at 48 kHz.
TEST(Conditioning, SineLevelMatchesTheFilterResponse) {
  const double alpha = lowpass_alpha(48000);
  const double w = 2.0 * std::numbers::pi * 1000.0 / 48000.0;
  // The magnitude of alpha / (1 - (1 - alpha)z^-1) at 1 kHz, about 0.99, so the expected level is
  // near 0.350.
  const double h = alpha / std::abs(1.0 - (1.0 - alpha) * std::exp(std::complex<double>(0.0, -w)));
  const double expected = 0.5 * h / std::sqrt(2.0);

  const auto input = sine(48000, 1000.0, 0.5, 48000);
  for (bool planar : {false, true}) {
    auto ch = std::make_shared<CollectingChannel>();
    Resampler r(48000, planar ? 1 : 0, ch);
    if (planar) {
      // Both planes carry the same signal, so the level matches the mono case only if they are
      // averaged and not summed.
      const float* bufs[2] = {input.data(), input.data()};
      r.push_planar_samples(bufs, input.size());
    } else {
      r.push_interleaved(input.data(), input.size());
    }
    const auto levels = frame_rms_values(*ch);
    ASSERT_EQ(levels.size(), 20u);
    // Frame 0 is skipped because it contains the filter's rise from zero.
    for (std::size_t i = 1; i < levels.size(); ++i) EXPECT_NEAR(levels[i], expected, 1e-3) << "frame " << i;
  }
}

// The filter feeds its own output back, so a single NaN or infinity let in would spoil every later
// sample. The last frame is checked for that reason: it must be back near the normal level of
// 0.35.
TEST(Conditioning, NonFiniteSamplesCountAsZero) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    auto ch = std::make_shared<CollectingChannel>();
    Resampler r(48000, 0, ch);
    auto input = sine(48000, 1000.0, 0.5, 48000);
    input[10] = bad;
    r.push_interleaved(input.data(), input.size());
    const auto levels = frame_rms_values(*ch);
    ASSERT_EQ(levels.size(), 20u);
    EXPECT_GT(levels.back(), 0.3f);

    auto planar = std::make_shared<CollectingChannel>();
    Resampler p(48000, 1, planar);
    const float* bufs[1] = {input.data()};
    p.push_planar_samples(bufs, input.size());
    EXPECT_EQ(planar->messages().size(), 20u);
    EXPECT_GT(frame_rms_values(*planar).back(), 0.3f);
  }
}

TEST(Conditioning, PlanarSendsNothingOnceStopped) {
  auto ch = std::make_shared<CollectingChannel>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  Resampler r(48000, 1, ch, 1, stop);
  const auto input = sine(48000, 1000.0, 0.5, 4800);
  const float* bufs[1] = {input.data()};
  r.push_planar_samples(bufs, input.size());
  // 4800 samples at 48 kHz make 1600 outputs, exactly two frames, so nothing is pending when the
  // stop flag is set.
  EXPECT_EQ(ch->size(), 2u);
  stop->store(true);
  r.push_planar_samples(bufs, input.size());
  EXPECT_EQ(ch->size(), 2u);
  // Input after the stop is dropped and not kept for later: had it been converted and held,
  // pending() would have grown.
  EXPECT_EQ(r.pending().size(), 0u);
  r.push_planar_samples({}, 100);
  EXPECT_EQ(ch->size(), 2u);
}

// The level is the RMS of the samples divided by 32768, so -32768 gives exactly 1 and 32767
// slightly less. A single 1 among 800 samples gives 1 / (32768 · √800), about 1.08e-6. Whole
// values are written without a decimal point.
TEST(Conditioning, FrameLevels) {
  const struct {
    std::vector<int16_t> samples;
    const char* text;
  } cases[] = {{std::vector<int16_t>(800, 0), "0"},
               {std::vector<int16_t>(800, -32768), "1"},
               {std::vector<int16_t>(800, 32767), "0.9999695"},
               {std::vector<int16_t>(800, 16384), "0.5"},
               {[] {
                  std::vector<int16_t> v(800, 0);
                  v[0] = 1;
                  return v;
                }(),
                "1.0789593e-06"}};
  for (const auto& c : cases) EXPECT_EQ(format_rms(frame_rms(c.samples)), c.text);
}

TEST(Conditioning, FrameEventsAreExact) {
  const std::vector<int16_t> zeros(800, 0);
  // 800 samples are 1600 bytes, or 533 groups of three and one byte over. That makes 533 · 4 + 2 =
  // 2134 characters and two padding signs.
  const std::string zero_pcm = std::string(2134, 'A') + "==";
  EXPECT_EQ(make_frame_event(0, zeros), R"({"kind":"frame","channel":0,"pcm":")" + zero_pcm + R"(","rms":0})");

  const std::vector<int16_t> lows(800, -32768);
  const auto low = nlohmann::json::parse(make_frame_event(1, lows));
  const std::string pcm = low.at("pcm");
  EXPECT_EQ(pcm.size(), 2136u);
  // -32768 is stored low byte first as 00 80, and these characters are that pair repeated. With
  // the high byte first the text would start differently.
  EXPECT_TRUE(pcm.starts_with("AIAAgACA"));
  EXPECT_TRUE(pcm.ends_with("AIAAgA=="));
  EXPECT_EQ(low.at("channel"), 1);
  EXPECT_EQ(low.at("rms"), 1.0);

  // Compared as text, so the order of the keys matters as well as their values.
  EXPECT_EQ(make_status_event(1, "active", "System audio"),
            R"({"kind":"status","channel":1,"state":"active","device":"System audio"})");
  EXPECT_EQ(make_error_event(0, "He said \"no\"\nthen\x01 \\ left"),
            R"({"kind":"error","channel":0,"message":"He said \"no\"\nthen\u0001 \\ left"})");
}

TEST(Conditioning, Base64PadsShortTails) {
  const uint8_t data[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  const char* expected[] = {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"};
  // Lengths 0 to 6 meet every remainder modulo 3: one byte over gives two padding signs, two bytes
  // give one, and a full group none.
  for (std::size_t n = 0; n <= 6; ++n) EXPECT_EQ(base64_encode(data, n), expected[n]);
}

}  // namespace
}  // namespace audio

// Conditioning of captured audio into 50 ms frames, and the events a capture session sends.
//
// Each source feeds one Resampler: mix to mono, low-pass (only when resampling down), linear resampling
// to 16 kHz, conversion to signed 16-bit, and 800-sample frames sent on the session's event sink.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel.hpp"

namespace audio {

using EventSink = shell::ChannelPtr;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr uint32_t kOutputRate = 16000;
inline constexpr std::size_t kFrameSamples = 800;

enum class SampleFormat { f32, i16 };

// 1 - e^(-2π·7200/rate), computed in double and kept as float; the rate is taken as at least 1.
float lowpass_alpha(uint32_t input_rate);
// One emitted sample to 16 bits: clamp, scale by 32768 below zero and 32767 otherwise, truncate.
int16_t convert_sample(float y);

class Resampler {
 public:
  // `channels` is the number of interleaved channels per input frame (microphone); `stop` is the
  // session's stop flag (system audio), checked by push_planar_samples.
  Resampler(uint32_t input_rate, uint8_t channel, EventSink sink, uint32_t channels = 1,
            StopFlag stop = nullptr);

  // Interleaved samples of `channels()` channels; a short last chunk is mixed over its own length.
  void push_interleaved(const float* samples, std::size_t count);
  void push_interleaved(const int16_t* samples, std::size_t count);
  // One buffer per channel (at most 8 are used), `frames` samples from each.
  void push_planar_samples(std::span<const float* const> buffers, std::size_t frames);

  uint8_t channel() const { return channel_; }
  uint32_t channels() const { return channels_; }
  double ratio() const { return ratio_; }
  float alpha() const { return alpha_; }
  // Converted samples waiting to fill a frame.
  const std::vector<int16_t>& pending() const { return output_; }

 private:
  template <class T>
  void push_interleaved_impl(const T* samples, std::size_t count);
  void condition(float x);
  void send_frames();

  std::vector<int16_t> output_;
  double ratio_;
  double phase_ = 0.0;
  float previous_ = 0.0f;
  float alpha_;
  float lowpass_ = 0.0f;
  bool primed_ = false;
  EventSink sink_;
  uint8_t channel_;
  uint32_t channels_;
  StopFlag stop_;
};

// Standard padded Base64.
std::string base64_encode(const uint8_t* data, std::size_t size);
// Shortest decimal text that reads back as the same 32-bit float.
std::string format_rms(float rms);
// sqrt(Σ(s·2^-15)² / n) in 32-bit floats, n taken as at least 1.
float frame_rms(std::span<const int16_t> samples);

// The three AudioEvent forms, as JSON text with their keys in order.
std::string make_frame_event(uint8_t channel, std::span<const int16_t> samples);
std::string make_status_event(uint8_t channel, std::string_view state, std::string_view device);
std::string make_error_event(uint8_t channel, std::string_view message);
// Sends one event; a failed send is ignored.
void write_audio_event(const EventSink& sink, std::string event_json);

// Appends `text` as a JSON string literal (with quotes) to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace audio

// Built with -ffp-contract=off: the arithmetic below rounds after every step, so the frames do not
// depend on whether the compiler fuses a multiply and an add.
#include "audio/conditioning.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace audio {

namespace {

// One bad sample must not poison the filter state for the rest of the session.
inline float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

constexpr std::size_t kPlanarMax = 8;

}  // namespace

// At 48000 Hz the exponent is about -0.942 and the result about 0.61. The lower bound on the rate
// avoids a division by zero.
float lowpass_alpha(uint32_t input_rate) {
  const double rate = std::max<double>(input_rate, 1.0);
  return static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * 7200.0 / rate));
}

int16_t convert_sample(float y) {
  // Clamping lets NaN through, and converting NaN to an integer is undefined, so it is handled
  // first.
  if (std::isnan(y)) return 0;
  y = std::clamp(y, -1.0f, 1.0f);
  // The two scales make both ends reachable: 1.0 gives 32767 and -1.0 gives -32768. Truncation
  // goes toward zero, so 0.5 gives 16383.
  y = y < 0.0f ? y * 32768.0f : y * 32767.0f;
  y = std::clamp(y, -32768.0f, 32767.0f);
  return static_cast<int16_t>(y);
}

// ratio_ is the number of input samples per output sample: 3 for 48000 Hz, 0.5 for 8000 Hz. Rates
// and channel counts of zero are raised to 1, which keeps the divisions and the loop step valid.
Resampler::Resampler(uint32_t input_rate, uint8_t channel, EventSink sink, uint32_t channels, StopFlag stop)
    : ratio_(static_cast<double>(std::max<uint32_t>(input_rate, 1)) / kOutputRate),
      alpha_(lowpass_alpha(input_rate)),
      sink_(std::move(sink)),
      channel_(channel),
      channels_(std::max<uint32_t>(channels, 1)),
      stop_(std::move(stop)) {
  output_.reserve(2 * kFrameSamples);
}

// Takes one mono sample and appends the output samples that fall between it and the one before.
// All state lives in members, so splitting the same audio into different buffers at frame
// boundaries doesn't change the result.
void Resampler::condition(float x) {
  if (ratio_ > 1.0) {
    lowpass_ = (x - lowpass_) * alpha_ + lowpass_;
    x = lowpass_;
  }
  // The first sample only gives the left end of the first interval, so it produces no output.
  if (!primed_) {
    previous_ = x;
    primed_ = true;
    return;
  }
  // phase_ is the position of the next output between previous_ (0) and x (1). With a ratio of 3
  // it goes from 0 to 3, then 2, 1 and 0 over the next samples, giving one output per three
  // inputs. With 0.5, each interval gives outputs at 0 and 0.5.
  if (phase_ < 1.0) {
    const float d = x - previous_;
    do {
      const float y = static_cast<float>(phase_) * d + previous_;
      output_.push_back(convert_sample(y));
      phase_ += ratio_;
    } while (phase_ < 1.0);
  }
  phase_ -= 1.0;
  previous_ = x;
}

template <class T>
void Resampler::push_interleaved_impl(const T* samples, std::size_t count) {
  if (count == 0) return;
  for (std::size_t start = 0; start < count; start += channels_) {
    const std::size_t len = std::min<std::size_t>(channels_, count - start);
    // Negative zero is the neutral start for a float sum: beginning with +0.0 would turn an input
    // of -0.0 into +0.0.
    float sum = -0.0f;
    for (std::size_t c = 0; c < len; ++c) {
      float s;
      if constexpr (std::is_same_v<T, int16_t>) {
        // Maps 16-bit input to -1.0 up to just under 1.0. Integers are always finite, so only the
        // float branch needs the check.
        s = static_cast<float>(samples[start + c]) * (1.0f / 32768.0f);
      } else {
        s = finite_or_zero(samples[start + c]);
      }
      sum += s;
    }
    condition(sum / static_cast<float>(len));
  }
  send_frames();
}

void Resampler::push_interleaved(const float* samples, std::size_t count) { push_interleaved_impl(samples, count); }
void Resampler::push_interleaved(const int16_t* samples, std::size_t count) { push_interleaved_impl(samples, count); }

void Resampler::push_planar_samples(std::span<const float* const> buffers, std::size_t frames) {
  if (buffers.empty()) return;
  // Checked once per call, so a buffer already being processed is finished. The acquire load pairs
  // with the release store in the session teardown.
  if (stop_ && stop_->load(std::memory_order_acquire)) return;
  // Buffers beyond the limit are left out of both the sum and the divisor, so the result remains a
  // true mean of those used.
  const std::size_t n = std::min(buffers.size(), kPlanarMax);
  const float count = static_cast<float>(n);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = -0.0f;
    for (std::size_t b = 0; b < n; ++b) sum += finite_or_zero(buffers[b][i]);
    condition(sum / count);
  }
  send_frames();
}

// Sends whole frames and keeps the rest for the next push: 1700 waiting samples give two frames
// and leave 100. The sent part is erased once at the end, which avoids shifting the buffer for
// each frame.
void Resampler::send_frames() {
  std::size_t taken = 0;
  while (output_.size() - taken >= kFrameSamples) {
    write_audio_event(sink_, make_frame_event(channel_, std::span(output_).subspan(taken, kFrameSamples)));
    taken += kFrameSamples;
  }
  if (taken > 0) output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(taken));
}

std::string base64_encode(const uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact output length: each started group of three bytes takes four characters, so 4 bytes need
  // 8.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes form 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5
    // and 46, or "TWFu".
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  // One leftover byte gives two characters and "==", two give three characters and "=": "M" alone
  // becomes "TQ==".
  if (i < size) {
    uint32_t v = uint32_t{data[i]} << 16;
    if (i + 1 < size) v |= uint32_t{data[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < size ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string format_rms(float rms) {
  char buf[32];
  // to_chars ignores the locale, so the decimal separator is a point, as JSON requires.
  const auto r = std::to_chars(buf, buf + sizeof buf, rms);
  return std::string(buf, r.ptr);
}

float frame_rms(std::span<const int16_t> samples) {
  float s = 0.0f;
  for (int16_t v : samples) {
    const float x = static_cast<float>(v) * (1.0f / 32768.0f);
    s += x * x;
  }
  // An empty span divides by 1 and yields 0 instead of NaN. A frame of samples at ±16384 yields
  // 0.5.
  const float n = static_cast<float>(std::max<std::size_t>(samples.size(), 1));
  return std::sqrt(s / n);
}

std::string make_frame_event(uint8_t channel, std::span<const int16_t> samples) {
  uint8_t bytes[2 * kFrameSamples];
  // Samples past one frame are ignored, which keeps the fixed buffer in bounds; a shorter span is
  // encoded at its own length.
  const std::size_t n = std::min(samples.size(), kFrameSamples);
  for (std::size_t i = 0; i < n; ++i) {
    // Written low byte first whatever the host's byte order: -2 is 0xFFFE and becomes FE FF.
    const auto u = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(u & 0xff);
    bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
  }
  std::string out;
  // A full frame is 1600 bytes, or 2136 Base64 characters; the remainder holds the keys and
  // numbers without growing the string.
  out.reserve(2200);
  out += R"({"kind":"frame","channel":)";
  out += std::to_string(channel);
  out += R"(,"pcm":")";
  out += base64_encode(bytes, 2 * n);
  out += R"(","rms":)";
  out += format_rms(frame_rms(samples.first(n)));
  out += '}';
  return out;
}

std::string make_status_event(uint8_t channel, std::string_view state, std::string_view device) {
  std::string out = R"({"kind":"status","channel":)";
  out += std::to_string(channel);
  out += R"(,"state":)";
  append_json_string(out, state);
  out += R"(,"device":)";
  append_json_string(out, device);
  out += '}';
  return out;
}

std::string make_error_event(uint8_t channel, std::string_view message) {
  std::string out = R"({"kind":"error","channel":)";
  out += std::to_string(channel);
  out += R"(,"message":)";
  append_json_string(out, message);
  out += '}';
  return out;
}

void write_audio_event(const EventSink& sink, std::string event_json) {
  // An empty sink is allowed and discards the event.
  if (!sink) return;
  try {
    (void)sink->send_text(std::move(event_json));
  } catch (...) {
    // A failed send is ignored: the caller carries on.
  }
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the control character
    // test below. As unsigned values they are copied unchanged, which keeps UTF-8 text intact.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace audio

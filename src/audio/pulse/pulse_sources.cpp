/*
 * Implements microphone capture on a PulseAudio record stream and hands system audio to its own
 * module. Opening a microphone asks the server for its default and its sources, lets the
 * platform-neutral rules choose one, and builds a corked stream on it; audio flows after start().
 * From then on the loop thread reads fragments into the resampler, which was given the event sink.
 * Failures during opening come back as return values, while a stream that breaks after start() is
 * reported as an error event. Each stream shares ownership of its connection, so the connection
 * outlives it.
 */
#include "audio/pulse/pulse_sources.hpp"

#include "audio/pulse/system_audio.hpp"

#include <atomic>

namespace audio::pulse {

namespace {

// A record stream on one input source, feeding the microphone's Resampler (channel 0). Built corked;
// start() uncorks it. Destroying it disconnects the stream under the main loop lock, after which no
// callback can run.
class PulseMicStream final : public MicStream {
 public:
  PulseMicStream(std::shared_ptr<Connection> conn, EventSink sink) : conn_(std::move(conn)), sink_(std::move(sink)) {}

  ~PulseMicStream() override {
    // Also cleans up after a build that failed halfway: stream_ is null if creation never
    // succeeded, and otherwise needs releasing.
    if (!stream_) return;
    Connection::Lock lock(*conn_);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // Connects the stream to `source`; none on success, else the library's text.
  std::optional<std::string> build(const SourceInfo& source) {
    pa_sample_spec spec = source.spec;
    // F32 and S16 are read as they are; the server converts any other format to F32.
    format_ = spec.format == PA_SAMPLE_S16NE ? SampleFormat::i16 : SampleFormat::f32;
    spec.format = format_ == SampleFormat::i16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
    if (!pa_sample_spec_valid(&spec)) return "Audio format is not linear PCM";
    // Must exist before the read callback is installed, since on_read uses it without a check. It
    // takes the source's own rate and channel count, as only the sample format may have been
    // changed above.
    resampler_ = std::make_unique<Resampler>(spec.rate, 0, sink_, spec.channels);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    // Asks for fragments of about 20 ms; for 48000 Hz stereo F32 that is 960 frames of 8 bytes, or
    // 7680 bytes. The fields set to -1 leave the choice to the server.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
    // A map that is invalid or has another channel count would make stream creation fail, so null
    // is passed and the library uses its default layout.
    const pa_channel_map* map = pa_channel_map_valid(&source.map) && source.map.channels == spec.channels
                                    ? &source.map
                                    : nullptr;
    {
      Connection::Lock lock(*conn_);
      stream_ = pa_stream_new(conn_->context(), "Microphone", &spec, map);
      if (!stream_) return conn_->last_error();
      pa_stream_set_state_callback(stream_, &on_state, this);
      pa_stream_set_read_callback(stream_, &on_read, this);
      const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                                        PA_STREAM_DONT_MOVE);
      if (pa_stream_connect_record(stream_, source.name.c_str(), &attr, flags) < 0) return conn_->last_error();
    }
    const auto now = std::chrono::steady_clock::now();
    // The lock is released by now; holding it would keep the loop thread from delivering the state
    // change awaited here.
    const bool answered = conn_->wait(ready_, conn_->unresponsive() ? now : now + kServerWait);
    Connection::Lock lock(*conn_);
    // From here on on_state no longer wakes ready_ but may send error events. Switching under the
    // lock means each state change is handled in just one of these two ways.
    setup_done_ = true;
    if (!answered) {
      conn_->mark_unresponsive();
      return std::string(kNoAnswerText);
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) return conn_->last_error();
    return std::nullopt;
  }

  // Uncorks the stream and waits for the server's confirmation. The operation's data lives on this
  // stack frame, which is sound because await_operation cancels the request on a timeout.
  std::optional<std::string> start() override {
    struct CorkOp {
      Connection* conn;
      Connection::Pending pending;
      bool ok = false;
      std::string error;
    } op{conn_.get(), {}, false, {}};
    pa_operation* o;
    {
      Connection::Lock lock(*conn_);
      // Set before the request, so a stream that fails while being uncorked already counts as
      // started in on_state.
      started_ = true;
      o = pa_stream_cork(
          stream_, 0,
          [](pa_stream* s, int success, void* userdata) {
            auto* op = static_cast<CorkOp*>(userdata);
            op->ok = success != 0;
            if (!op->ok) op->error = pa_strerror(pa_context_errno(pa_stream_get_context(s)));
            op->conn->mark_done(op->pending);
          },
          &op);
      if (!o) return conn_->last_error();
    }
    if (!conn_->await_operation(o, op.pending)) return std::string(kNoAnswerText);
    if (!op.ok) return op.error;
    return std::nullopt;
  }

 private:
  static void on_state(pa_stream* s, void* userdata) {
    auto* self = static_cast<PulseMicStream*>(userdata);
    const pa_stream_state_t st = pa_stream_get_state(s);
    // Intermediate states such as creating are ignored; only ready or an end state settles the
    // setup.
    if (st != PA_STREAM_READY && st != PA_STREAM_FAILED && st != PA_STREAM_TERMINATED) return;
    if (!self->setup_done_) {
      self->conn_->mark_done(self->ready_);
      return;
    }
    // Only a failure of a started stream is an error: a normal stop clears the callbacks before
    // disconnecting.
    if (st == PA_STREAM_FAILED && self->started_ && !self->error_sent_) {
      self->error_sent_ = true;
      write_audio_event(self->sink_, make_error_event(0, pa_strerror(pa_context_errno(pa_stream_get_context(s)))));
    }
  }

  static void on_read(pa_stream* s, size_t, void* userdata) {
    auto* self = static_cast<PulseMicStream*>(userdata);
    // Drains everything queued, as one callback may cover several fragments. The size query
    // returns the largest size_t on error, which also enters the loop, and the failing peek then
    // leaves it.
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      if (data) {  // a null fragment is a hole: nothing to push
        if (self->format_ == SampleFormat::i16) {
          // The count is in samples over all channels, not frames: 3840 bytes of stereo S16 are
          // 1920 samples, or 960 frames.
          self->resampler_->push_interleaved(static_cast<const int16_t*>(data), bytes / sizeof(int16_t));
        } else {
          self->resampler_->push_interleaved(static_cast<const float*>(data), bytes / sizeof(float));
        }
      }
      // Needed for holes as well, or the next peek would return the same fragment again. An empty
      // buffer has nothing to drop and has already returned above.
      pa_stream_drop(s);
    }
  }

  std::shared_ptr<Connection> conn_;
  EventSink sink_;
  pa_stream* stream_ = nullptr;
  std::unique_ptr<Resampler> resampler_;
  SampleFormat format_ = SampleFormat::f32;
  Connection::Pending ready_;
  bool setup_done_ = false;  // under the main loop lock
  bool started_ = false;     // under the main loop lock
  bool error_sent_ = false;  // main loop thread only
};

class PulseSources final : public CaptureSources {
 public:
  std::shared_ptr<void> open_session() override { return std::make_shared<Connection>(); }

  SourceResult<MicStream> open_microphone(const std::optional<std::string>& mic_device_id, const EventSink& sink,
                                          const std::shared_ptr<void>& session) override {
    auto fail = [](std::string e) {
      return SourceResult<MicStream>{nullptr, microphone_failure_text(std::move(e))};
    };
    // No per-application microphone permission here: the probe always answers "not determined".
    if (auto denied = microphone_permission_text(MicPermission::not_determined)) return fail(*denied);

    // The untyped session pointer has to come from open_session, because the cast is unchecked.
    // Without a session the source gets a connection of its own.
    auto conn = session ? std::static_pointer_cast<Connection>(session) : std::make_shared<Connection>();
    auto info = conn->server_info();
    if (!info.value) return fail(info.error);
    auto sources = conn->sources();
    if (!sources.value) return fail(sources.error);

    std::vector<InputDevice> devices;
    devices.reserve(sources.value->size());
    // Keeps the order of the server's list, so the index chosen from devices also selects the
    // matching SourceInfo for build.
    for (const auto& s : *sources.value) devices.push_back({s.name, s.description, s.is_monitor});
    std::optional<std::string> default_name;
    // An empty name means the server has no default source. That fails only when no device id was
    // requested.
    if (!info.value->default_source.empty()) default_name = info.value->default_source;
    const auto choice = choose_input_device(devices, mic_device_id, default_name);
    if (!choice.index) return fail(choice.error);

    auto stream = std::make_unique<PulseMicStream>(conn, sink);
    // On failure the unique_ptr destroys the partly built stream before the error reaches the
    // caller.
    if (auto e = stream->build((*sources.value)[*choice.index])) return fail(*e);
    return {std::move(stream), {}};
  }

  SourceResult<SystemAudioKeeper> start_system_audio(const SystemAudioArgs& args, const EventSink& sink,
                                                     const StopFlag& stop,
                                                     const std::shared_ptr<void>& session) override {
    auto conn = session ? std::static_pointer_cast<Connection>(session) : std::make_shared<Connection>();
    return pulse::start_system_audio(conn, args, sink, stop);
  }
};

}  // namespace

std::shared_ptr<CaptureSources> make_pulse_sources() { return std::make_shared<PulseSources>(); }

// Uses a temporary connection that closes on return, so listing does not depend on a running
// session.
Answer<InputList> list_inputs() {
  Connection conn;
  auto info = conn.server_info();
  if (!info.value) return {std::nullopt, info.error};
  auto sources = conn.sources();
  if (!sources.value) return {std::nullopt, sources.error};
  InputList out;
  if (!info.value->default_source.empty()) out.default_name = info.value->default_source;
  for (const auto& s : *sources.value) out.devices.push_back({s.name, s.description, s.is_monitor});
  return {std::move(out), {}};
}

}  // namespace audio::pulse

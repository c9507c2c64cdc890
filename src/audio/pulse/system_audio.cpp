#include "audio/pulse/system_audio.hpp"

#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/app_icon.hpp"

namespace audio::pulse {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// While several streams of one application play, the mixer waits this long for the slower ones.
constexpr std::size_t kHoldFrames = kSystemRate / 25;  // 40 ms
constexpr uint32_t kFragmentUs = 20000;
// An application that delivered nothing for this long is padded with silence, up to the clock.
constexpr auto kPadAfter = 200ms;
// A stream whose audio starts this much later than the last audio resumes after a pause too short
// for the keeper: the gap is filled with silence before it.
constexpr auto kResumeGap = 100ms;
// At most this much silence at once (the keeper held up for long, the machine suspended); the rest of
// the gap is dropped rather than sent as a burst.
constexpr auto kMaxPad = 1s;
constexpr std::size_t kFrameBytes = 2 * sizeof(float);
// How often an application without a stream is checked for having quit.
constexpr auto kRunningCheck = 500ms;

std::optional<uint32_t> parse_u32(const char* s) {
  if (!s || !*s) return std::nullopt;
  uint32_t v = 0;
  const char* end = s + std::strlen(s);
  const auto r = std::from_chars(s, end, v);
  if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

PlaybackStream to_stream(const pa_sink_input_info* i) {
  PlaybackStream s;
  s.index = i->index;
  s.sink = i->sink;
  s.corked = i->corked != 0;
  if (i->proplist) {
    s.pid = parse_u32(pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID));
    if (const char* b = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_BINARY)) s.binary = b;
    if (const char* n = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_NAME)) s.name = n;
  }
  return s;
}

// The fields of /proc/<pid>/stat after the command name: state first, then the parent.
std::optional<std::string> proc_stat_tail(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line.substr(close + 2);
}

std::optional<uint32_t> parent_of(uint32_t pid) {
  const auto tail = proc_stat_tail(pid);
  if (!tail) return std::nullopt;
  const auto space = tail->find(' ');
  if (space == std::string::npos) return std::nullopt;
  const auto end = tail->find(' ', space + 1);
  return parse_u32(tail->substr(space + 1, end - space - 1).c_str());
}

std::optional<std::string> executable_name(uint32_t pid) {
  auto exe = process_executable(pid);
  return exe ? std::optional<std::string>(std::move(exe->name)) : std::nullopt;
}

SoundClient to_client(const pa_client_info* i) {
  SoundClient c;
  if (i->proplist) {
    c.pid = parse_u32(pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_ID));
    if (const char* b = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_PROCESS_BINARY)) c.binary = b;
    if (const char* n = pa_proplist_gets(i->proplist, PA_PROP_APPLICATION_NAME)) c.name = n;
  }
  return c;
}

// One listing of the server (sink inputs, clients), each entry converted as it arrives.
template <class Info, class T>
struct ListOp {
  Connection* conn;
  T (*convert)(const Info*);
  Connection::Pending pending{};
  std::vector<T> list{};
  std::string error{};
  bool failed = false;
};

template <class Info, class T>
void on_listed(pa_context* c, const Info* i, int eol, void* userdata) {
  auto* op = static_cast<ListOp<Info, T>*>(userdata);
  if (eol < 0) {
    op->failed = true;
    op->error = pa_strerror(pa_context_errno(c));
  } else if (eol == 0 && i) {
    op->list.push_back(op->convert(i));
    return;
  }
  op->conn->mark_done(op->pending);
}

template <class Info, class T>
using ListCallback = void (*)(pa_context*, const Info*, int, void*);

template <class Info, class T>
Answer<std::vector<T>> list_all(Connection& conn, pa_operation* (*request)(pa_context*, ListCallback<Info, T>, void*),
                                T (*convert)(const Info*)) {
  if (auto e = conn.ensure_ready()) return {std::nullopt, *e};
  ListOp<Info, T> op{&conn, convert};
  pa_operation* o;
  {
    Connection::Lock lock(conn);
    o = request(conn.context(), &on_listed<Info, T>, &op);
    if (!o) return {std::nullopt, conn.last_error()};
  }
  if (!conn.await_operation(o, op.pending)) return {std::nullopt, kNoAnswerText};
  if (op.failed) return {std::nullopt, op.error};
  return {std::move(op.list), {}};
}

Answer<std::vector<SoundClient>> sound_clients(Connection& conn) {
  return list_all<pa_client_info, SoundClient>(conn, &pa_context_get_client_info_list, &to_client);
}

struct Sinks {
  std::map<uint32_t, std::string> monitor_by_index;
  std::map<std::string, std::string> monitor_by_name;
};

struct SinkListOp {
  Connection* conn;
  Connection::Pending pending;
  Sinks sinks;
  std::string error;
  bool failed = false;
};

void on_sink_listed(pa_context* c, const pa_sink_info* i, int eol, void* userdata) {
  auto* op = static_cast<SinkListOp*>(userdata);
  if (eol < 0) {
    op->failed = true;
    op->error = pa_strerror(pa_context_errno(c));
  } else if (eol == 0 && i) {
    if (i->monitor_source_name) {
      op->sinks.monitor_by_index[i->index] = i->monitor_source_name;
      if (i->name) op->sinks.monitor_by_name[i->name] = i->monitor_source_name;
    }
    return;
  }
  op->conn->mark_done(op->pending);
}

Answer<Sinks> list_sinks(Connection& conn) {
  if (auto e = conn.ensure_ready()) return {std::nullopt, *e};
  SinkListOp op{&conn, {}, {}, {}, false};
  pa_operation* o;
  {
    Connection::Lock lock(conn);
    o = pa_context_get_sink_info_list(conn.context(), &on_sink_listed, &op);
    if (!o) return {std::nullopt, conn.last_error()};
  }
  if (!conn.await_operation(o, op.pending)) return {std::nullopt, kNoAnswerText};
  if (op.failed) return {std::nullopt, op.error};
  return {std::move(op.sinks), {}};
}

// Channel 1 of one session: the record streams it follows, the mixer they feed, and the rules for
// "lost". Every member is used under the main loop lock (callbacks hold it, other threads take it).
class SystemCapture {
 public:
  SystemCapture(std::shared_ptr<Connection> conn, EventSink sink, StopFlag stop, SystemTarget target, Sinks sinks)
      : conn_(std::move(conn)),
        sink_(std::move(sink)),
        stop_(std::move(stop)),
        target_(std::move(target)),
        sinks_(std::move(sinks)),
        resampler_(kSystemRate, kSystemChannel, sink_, 2, stop_),
        mixer_(resampler_, kHoldFrames) {}

  ~SystemCapture() { teardown(); }

  // Connects the first streams and waits (bounded) until each is ready or failed; on success sends
  // the "active" status and starts following new streams of the application. An application that
  // plays nothing yet starts too: its streams are followed as they come.
  std::optional<std::string> open(const std::vector<PlaybackStream>& streams, const std::string& monitor) {
    {
      Connection::Lock lock(*conn_);
      if (target_.all) {
        add_follow(PA_INVALID_INDEX, monitor.c_str());
      } else {
        for (const auto& s : streams) {
          if (target_.app.owns(s.pid, s.binary)) add_follow(s.index, monitor_of(s.sink));
        }
      }
      unsettled_ = follows_.size();
      if (unsettled_ == 0) conn_->mark_done(settled_);
    }
    const auto now = Clock::now();
    const bool answered = conn_->wait(settled_, conn_->unresponsive() ? now : now + kServerWait);
    std::optional<std::string> error;
    {
      Connection::Lock lock(*conn_);
      setup_done_ = true;
      if (!answered) {
        conn_->mark_unresponsive();
        error = kNotListeningText;
      } else if (follows_.empty() && (target_.all || !connect_error_.empty())) {
        // A stream of the application that ended during the start is no failure; one we could not
        // connect at all is.
        error = target_.all ? last_error_ : connect_error_;
      } else {
        write_audio_event(sink_, make_status_event(kSystemChannel, "active", target_.label));
        last_audio_ = Clock::now();
        if (!target_.all) follow_new_streams();
      }
    }
    if (error) teardown();
    return error;
  }

  // The keeper: polls the stop flag, reports the source lost once the server connection has ended,
  // gives silence while the application plays nothing, reports it lost once it has quit, then stops
  // and releases everything.
  void keep() {
    auto next_check = Clock::now();
    while (!stop_->load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(100ms);
      Connection::Lock lock(*conn_);
      if (lost_) continue;
      // The server went away (it restarted or crashed): every stream went with it, including those
      // the application would open later, so nothing would ever be heard again.
      if (connection_ended()) {
        report_lost(conn_->last_error());
        continue;
      }
      if (target_.all) continue;
      // An application whose streams are silent (corked, or between two streams) still gives frames,
      // as the other side's health on the page expects frames while the source runs.
      const auto now = Clock::now();
      if (now - last_audio_ >= kPadAfter) {
        pad_to(now);
        padded_ = true;
      }
      // Without a stream, whether it still runs: its process here, or else its client on the server.
      if (!follows_.empty() || clients_asked_ || now < next_check) continue;
      next_check = now + kRunningCheck;
      if (process_runs_target()) continue;
      client_seen_ = false;
      pa_operation* o = pa_context_get_client_info_list(conn_->context(), &on_client, this);
      clients_asked_ = o != nullptr;
      track(o);
    }
    teardown();
  }

  void teardown() {
    Connection::Lock lock(*conn_);
    if (torn_down_) return;
    torn_down_ = true;
    if (subscribed_) pa_context_set_subscribe_callback(conn_->context(), nullptr, nullptr);
    for (pa_operation* o : ops_) {
      if (pa_operation_get_state(o) == PA_OPERATION_RUNNING) pa_operation_cancel(o);
      pa_operation_unref(o);
    }
    ops_.clear();
    for (auto& f : follows_) release(*f);
    follows_.clear();
  }

 private:
  struct Follow {
    SystemCapture* owner;
    uint32_t sink_input;
    pa_stream* stream;
    int slot;
    bool settled = false;
  };

  const char* monitor_of(uint32_t sink) const {
    auto it = sinks_.monitor_by_index.find(sink);
    // Unknown sink (added since the start): the server takes the monitor of the stream's own sink.
    return it == sinks_.monitor_by_index.end() ? nullptr : it->second.c_str();
  }

  bool followed(uint32_t sink_input) const {
    for (const auto& f : follows_) {
      if (f->sink_input == sink_input) return true;
    }
    return false;
  }

  void add_follow(uint32_t sink_input, const char* source) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kSystemRate, 2};
    pa_stream* s =
        pa_stream_new(conn_->context(), target_.label.empty() ? "System audio" : target_.label.c_str(), &spec, nullptr);
    if (!s) {
      connect_error_ = last_error_ = conn_->last_error();
      return;
    }
    if (sink_input != PA_INVALID_INDEX && pa_stream_set_monitor_stream(s, sink_input) < 0) {
      connect_error_ = last_error_ = conn_->last_error();
      pa_stream_unref(s);
      return;
    }
    auto f = std::make_unique<Follow>(Follow{this, sink_input, s, -1});
    pa_stream_set_state_callback(s, &on_state, f.get());
    pa_stream_set_read_callback(s, &on_read, f.get());
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(-1);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUs, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(s, source, &attr, flags) < 0) {
      connect_error_ = last_error_ = conn_->last_error();
      release(*f);
      return;
    }
    f->slot = mixer_.add_stream();
    follows_.push_back(std::move(f));
  }

  void release(Follow& f) {
    pa_stream_set_state_callback(f.stream, nullptr, nullptr);
    pa_stream_set_read_callback(f.stream, nullptr, nullptr);
    pa_stream_disconnect(f.stream);
    pa_stream_unref(f.stream);
    f.stream = nullptr;
    if (f.slot >= 0) mixer_.remove_stream(f.slot);
  }

  void end_follow(Follow* f, std::string error) {
    last_error_ = std::move(error);
    for (auto it = follows_.begin(); it != follows_.end(); ++it) {
      if (it->get() != f) continue;
      release(*f);
      follows_.erase(it);
      break;
    }
    if (setup_done_ && (target_.all || connection_ended())) report_lost(last_error_);
  }

  bool connection_ended() const { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(conn_->context())); }

  // Channel 1 keeps time with the clock across a silence: it is filled up to where it should be at
  // `t`, counted from the last audio (or the "active" status), and never past it, so silence that a
  // stream delivered itself is not doubled.
  void pad_to(Clock::time_point t) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(t - last_audio_).count();
    const int64_t due = frames_at_last_audio_ + elapsed * static_cast<int64_t>(kSystemRate) / 1000000;
    const auto position = static_cast<int64_t>(mixer_.position());
    if (due <= position) return;
    int64_t missing = due - position;
    constexpr int64_t kMaxFrames = std::chrono::milliseconds(kMaxPad).count() * kSystemRate / 1000;
    if (missing > kMaxFrames) {
      frames_at_last_audio_ -= missing - kMaxFrames;
      missing = kMaxFrames;
    }
    mixer_.pad_silence(static_cast<std::size_t>(missing));
  }

  void report_lost(const std::string& error) {
    if (lost_ || stop_->load(std::memory_order_acquire)) return;
    lost_ = true;
    write_audio_event(sink_, make_status_event(kSystemChannel, "lost", target_.label));
    write_audio_event(sink_, make_error_event(kSystemChannel, error));
  }

  void track(pa_operation* o) {
    if (!o) return;
    std::erase_if(ops_, [](pa_operation* old) {
      if (pa_operation_get_state(old) == PA_OPERATION_RUNNING) return false;
      pa_operation_unref(old);
      return true;
    });
    ops_.push_back(o);
  }

  // New and changed (for instance moved) playback streams of the application are followed too; a
  // catch-up listing covers the ones that appeared during the start.
  void follow_new_streams() {
    pa_context* c = conn_->context();
    pa_context_set_subscribe_callback(c, &on_server_event, this);
    subscribed_ = true;
    track(pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    track(pa_context_get_sink_input_info_list(c, &on_candidate, this));
  }

  static void on_server_event(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* userdata) {
    auto* self = static_cast<SystemCapture*>(userdata);
    if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT) return;
    if ((t & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) return;
    if (self->lost_ || self->followed(idx)) return;
    self->track(pa_context_get_sink_input_info(c, idx, &on_candidate, self));
  }

  static void on_candidate(pa_context*, const pa_sink_input_info* i, int eol, void* userdata) {
    auto* self = static_cast<SystemCapture*>(userdata);
    if (eol != 0 || !i || self->lost_ || self->torn_down_ || self->stop_->load(std::memory_order_acquire)) return;
    const auto s = to_stream(i);
    if (self->target_.app.owns(s.pid, s.binary) && !self->followed(s.index))
      self->add_follow(s.index, self->monitor_of(s.sink));
  }

  bool process_runs_target() const {
    return host_process(target_.app, &executable_name).has_value();
  }

  // The server's clients, asked by the keeper while the application has no stream and no process of
  // this host runs it (a sandboxed one): none of them its own means it has quit.
  static void on_client(pa_context*, const pa_client_info* i, int eol, void* userdata) {
    auto* self = static_cast<SystemCapture*>(userdata);
    if (eol == 0 && i) {
      const auto c = to_client(i);
      if (self->target_.app.owns(c.pid, c.binary)) self->client_seen_ = true;
      return;
    }
    self->clients_asked_ = false;
    if (eol > 0 && !self->client_seen_ && self->follows_.empty() && !self->process_runs_target())
      self->report_lost(kAppQuitText);
  }

  static void on_state(pa_stream* s, void* userdata) {
    auto* f = static_cast<Follow*>(userdata);
    SystemCapture* self = f->owner;
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_READY) {
      if (!f->settled) {
        f->settled = true;
        if (!self->setup_done_ && --self->unsettled_ == 0) self->conn_->mark_done(self->settled_);
      }
      return;
    }
    if (st != PA_STREAM_FAILED && st != PA_STREAM_TERMINATED) return;
    const bool was_settled = f->settled;
    // Our own stops clear the callbacks first, so this is the server ending the stream.
    self->end_follow(f, pa_strerror(pa_context_errno(pa_stream_get_context(s))));
    if (!was_settled && !self->setup_done_ && --self->unsettled_ == 0) self->conn_->mark_done(self->settled_);
  }

  static void on_read(pa_stream* s, size_t, void* userdata) {
    auto* f = static_cast<Follow*>(userdata);
    SystemCapture* self = f->owner;
    // Audio after a pause: the silence between the last padding (or the last audio) and its first
    // sample is filled first, so a pause of any length costs channel 1 no time.
    if (!self->target_.all && !self->lost_ && !self->stop_->load(std::memory_order_acquire)) {
      const auto now = Clock::now();
      const size_t readable = pa_stream_readable_size(s);
      const auto queued = readable == static_cast<size_t>(-1) ? 0 : static_cast<int64_t>(readable / kFrameBytes);
      const auto starts = now - std::chrono::microseconds(queued * 1000000 / kSystemRate);
      if (self->padded_ || starts - self->last_audio_ >= kResumeGap) self->pad_to(starts);
      self->padded_ = false;
    }
    while (pa_stream_readable_size(s) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
      // Nothing is conditioned once the stop flag is set or the source is lost; holes carry no data.
      if (data && !self->lost_ && !self->stop_->load(std::memory_order_acquire)) {
        self->mixer_.push(f->slot, static_cast<const float*>(data), bytes / kFrameBytes);
        self->last_audio_ = Clock::now();
        self->frames_at_last_audio_ = static_cast<int64_t>(self->mixer_.position());
      }
      pa_stream_drop(s);
    }
  }

  std::shared_ptr<Connection> conn_;
  EventSink sink_;
  StopFlag stop_;
  SystemTarget target_;
  Sinks sinks_;
  Resampler resampler_;
  StreamMixer mixer_;
  std::list<std::unique_ptr<Follow>> follows_;
  std::vector<pa_operation*> ops_;
  Connection::Pending settled_;
  std::size_t unsettled_ = 0;
  bool setup_done_ = false;
  bool subscribed_ = false;
  bool lost_ = false;
  bool torn_down_ = false;
  bool clients_asked_ = false;
  bool client_seen_ = false;
  Clock::time_point last_audio_;     // the last audio a stream delivered, or the "active" status
  int64_t frames_at_last_audio_ = 0;  // channel 1's timeline then (less any gap pad_to dropped)
  bool padded_ = false;              // the keeper padded since the last audio
  std::string last_error_;
  std::string connect_error_;  // a stream we could not create or connect
};

class PulseKeeper final : public SystemAudioKeeper {
 public:
  explicit PulseKeeper(std::shared_ptr<SystemCapture> capture)
      : thread_([capture = std::move(capture)] {
          pthread_setname_np(pthread_self(), "velto-sck-audio");
          try {
            capture->keep();
          } catch (...) {
            try {
              capture->teardown();
            } catch (...) {
            }
          }
        }) {}
  ~PulseKeeper() override { join(); }
  void join() override {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace

Answer<std::vector<PlaybackStream>> playback_streams(Connection& conn) {
  return list_all<pa_sink_input_info, PlaybackStream>(conn, &pa_context_get_sink_input_info_list, &to_stream);
}

SourceResult<SystemAudioKeeper> start_system_audio(const std::shared_ptr<Connection>& conn, const SystemAudioArgs& args,
                                                   const EventSink& sink, const StopFlag& stop) {
  auto info = conn->server_info();
  if (!info.value) return {nullptr, info.error};
  auto streams = playback_streams(*conn);
  if (!streams.value) return {nullptr, streams.error};
  std::vector<SoundClient> clients;
  if (args.process_id) {
    auto listed = sound_clients(*conn);
    if (!listed.value) return {nullptr, listed.error};
    clients = std::move(*listed.value);
  }
  auto choice = resolve_system_target(args, *streams.value, clients, &executable_name);
  if (!choice.target) return {nullptr, choice.error};
  auto sinks = list_sinks(*conn);
  if (!sinks.value) return {nullptr, sinks.error};

  std::string monitor;
  if (choice.target->all) {
    const std::string& out = info.value->default_sink;
    if (out.empty()) return {nullptr, kNoOutputText};
    auto it = sinks.value->monitor_by_name.find(out);
    monitor = it != sinks.value->monitor_by_name.end() ? it->second : out + ".monitor";
  }
  auto capture = std::make_shared<SystemCapture>(conn, sink, stop, std::move(*choice.target), std::move(*sinks.value));
  if (auto e = capture->open(*streams.value, monitor)) return {nullptr, *e};
  try {
    return {std::make_unique<PulseKeeper>(capture), {}};
  } catch (const std::system_error& e) {
    capture->teardown();
    return {nullptr, e.code().message()};
  }
}

bool in_own_process_tree(uint32_t pid) {
  const auto self = static_cast<uint32_t>(getpid());
  std::optional<uint32_t> p = pid;
  for (int depth = 0; p && depth < 64; ++depth) {
    if (*p == self) return true;
    if (*p <= 1) return false;
    p = parent_of(*p);
  }
  return false;
}

Answer<shell::Json> list_audio_apps() {
  // The last listing: an application in it stays listed, quiet, while it runs without a stream.
  static std::mutex listed_mutex;
  static std::vector<ListedApp> listed;

  Connection conn;
  auto streams = playback_streams(conn);
  if (!streams.value) return {std::nullopt, streams.error};
  auto clients = sound_clients(conn);
  if (!clients.value) return {std::nullopt, clients.error};
  std::vector<ListedApp> earlier;
  {
    std::lock_guard lock(listed_mutex);
    earlier = listed;
  }
  auto apps = list_apps(*streams.value, earlier, &in_own_process_tree,
                        [&](const AppId& app) { return app_running(app, *clients.value, &executable_name); });
  auto json = audio_apps_json(apps);
  std::lock_guard lock(listed_mutex);
  listed = std::move(apps);
  return {std::move(json), {}};
}

}  // namespace audio::pulse

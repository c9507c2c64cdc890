/*
 * Runs each capture on a detached thread of its own and tracks it in a slot that is empty,
 * Starting or Running. start_capture claims the slot under the lock, waits without the lock for
 * the thread's one report, then locks again to store the stop sender, unless the slot was emptied
 * or claimed by another id meanwhile. The thread owns the streams and sleeps on its StopChannel
 * until a stop is sent or the sender is released, then tears everything down. The same lock guards
 * the update flag, which keeps a new capture and an update installation apart.
 */
#include "audio/capture_session.hpp"

#include <pthread.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace audio {

// One-way channel of stop messages: a message and the closing of the sender both end the session.
class StopChannel {
 public:
  // The flag stays set, so an end that comes before wait() isn't lost and a repeated one does no
  // harm.
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The condition is checked again on each wakeup, since a condition variable may wake without a
    // notification.
    cv_.wait(lock, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ended_ = false;
};

// Overwriting a sender first ends the session it controlled. The self-assignment test keeps a move
// onto itself from stopping a live session.
StopSender& StopSender::operator=(StopSender&& o) noexcept {
  if (this != &o) {
    release();
    ch_ = std::move(o.ch_);
  }
  return *this;
}

// Unlike release(), this keeps the channel. Both do nothing on an empty or moved-from sender.
void StopSender::send() {
  if (ch_) ch_->end();
}

void StopSender::release() {
  if (ch_) {
    ch_->end();
    ch_.reset();
  }
}

std::string CaptureStartResult::json_text() const {
  std::string out = R"({"mic":)";
  out += mic ? "true" : "false";
  out += R"(,"system":)";
  out += system ? "true" : "false";
  out += R"(,"micError":)";
  // Failure texts may hold quotes or line breaks, so they are escaped; an absent error is written
  // as null.
  if (micError) append_json_string(out, *micError); else out += "null";
  out += R"(,"systemError":)";
  if (systemError) append_json_string(out, *systemError); else out += "null";
  out += '}';
  return out;
}

shell::Json CaptureStartResult::json() const {
  shell::Json j = shell::Json::object();
  j["mic"] = mic;
  j["system"] = system;
  j["micError"] = micError ? shell::Json(*micError) : shell::Json(nullptr);
  j["systemError"] = systemError ? shell::Json(*systemError) : shell::Json(nullptr);
  return j;
}

namespace {

// The single message from the session thread to its starter. With error set no session is running;
// otherwise result may still carry the failure of one source.
struct Report {
  std::optional<std::string> error;
  CaptureStartResult result;
};

// Everything a session owns, released in the teardown order whatever way the session ends: the
// microphone first (its callbacks end), then the stop flag, then the keeper is joined (it stops the
// system stream), then the sink and the shared platform state.
struct Session {
  StopFlag flag = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<void> platform;
  std::unique_ptr<MicStream> mic;
  std::unique_ptr<SystemAudioKeeper> keeper;
  EventSink sink;

  ~Session() { teardown(); }
  // May run twice, early on a failed start and again from the destructor; the second pass finds
  // the pointers empty.
  void teardown() noexcept {
    mic.reset();
    // Has to come before join(): the keeper ends only once this flag is set, so the opposite order
    // would wait forever.
    flag->store(true, std::memory_order_release);
    if (keeper) {
      // An exception leaving this noexcept function would terminate the process, so a failed join
      // is swallowed and the release goes on.
      try {
        keeper->join();
      } catch (...) {
      }
      keeper.reset();
    }
    sink.reset();
    platform.reset();
  }
};

void run_capture_session(CaptureSources& sources, StartCaptureArgs args, std::promise<Report>& report,
                         StopChannel& stop) {
  Session s;
  s.sink = std::move(args.on_event);
  s.platform = sources.open_session();

  // One failed source doesn't fail the session: with system audio running, a missing microphone is
  // only noted in micError.
  CaptureStartResult r;
  {
    auto m = sources.open_microphone(args.mic_device_id, s.sink, s.platform);
    if (m.value) {
      s.mic = std::move(m.value);
      r.mic = true;
    } else {
      r.micError = std::move(m.error);
    }
  }
  if (args.system_audio) {
    auto k = sources.start_system_audio(args.system, s.sink, s.flag, s.platform);
    if (k.value) {
      s.keeper = std::move(k.value);
      r.system = true;
    } else {
      r.systemError = std::move(k.error);
    }
  }
  // The microphone starts last, once system audio is set up. A failure here ends the whole
  // session, even with the system stream already running.
  if (s.mic) {
    if (auto err = s.mic->start()) {
      // Torn down before the report, so no system frame follows a failed start.
      s.teardown();
      report.set_value(Report{"Couldn't start audio: " + *err, {}});
      return;
    }
  }
  // The microphone is attempted in every session, so micError is set whenever this is reached; a
  // system audio error is not passed on.
  if (!r.mic && !r.system) {
    s.teardown();
    report.set_value(Report{r.micError.value_or("Microphone unavailable: "), {}});
    return;
  }
  report.set_value(Report{std::nullopt, r});
  // The starter is already released by the report. This thread keeps the session alive here, and
  // the destructor of s tears it down after the stop.
  stop.wait();
}

struct WorkerOutcome {
  std::optional<std::string> error;
  CaptureStartResult result;
  StopSender stop;
};

WorkerOutcome start_capture_worker(StartCaptureArgs args, std::shared_ptr<CaptureSources> sources) {
  auto channel = std::make_shared<StopChannel>();
  WorkerOutcome out;
  out.stop = StopSender(channel);
  std::promise<Report> promise;
  // The future has to be taken before the promise moves into the thread.
  auto future = promise.get_future();
  try {
    std::thread thread([sources = std::move(sources), args = std::move(args), channel,
                        promise = std::move(promise)]() mutable {
      pthread_setname_np(pthread_self(), "velto-audio");
      try {
        run_capture_session(*sources, std::move(args), promise, *channel);
      } catch (...) {
        // The promise breaks when this thread ends: the start reports an unexpected exit.
      }
    });
    // Nobody joins this thread. Its closure owns the sources, arguments, channel and promise, so
    // it depends on nothing in this stack frame.
    thread.detach();
  } catch (const std::system_error& e) {
    out.error = e.code().message();
    return out;
  }
  try {
    // Blocks until the session reports. If the thread ends without reporting, the broken promise
    // throws future_error here, so the wait can't hang on a dead thread.
    Report report = future.get();
    if (report.error) {
      out.stop.release();
      out.error = std::move(report.error);
    } else {
      out.result = std::move(report.result);
    }
  } catch (const std::future_error&) {
    out.stop.release();
    out.error = kThreadExitedText;
  }
  return out;
}

}  // namespace

void stop_active_capture(ManagedCaptureState& state, std::optional<uint64_t> capture_id) {
  auto g = state.lock();
  if (std::holds_alternative<std::monostate>(g->capture_slot)) return;
  // A late stop for session 4 leaves session 5 alone. Without an id, whatever holds the slot is
  // stopped.
  if (capture_id && *capture_id != g->capture_id) return;
  // A session still Starting has no sender in the slot; emptying the slot is the signal, and
  // start_capture stops the new thread when it finds that.
  if (auto* running = std::get_if<CaptureState::Running>(&g->capture_slot)) running->stop.send();
  g->capture_slot = std::monostate{};
}

void stop_capture(ManagedCaptureState& state, std::optional<uint64_t> capture_id) {
  stop_active_capture(state, capture_id);
}

CaptureStartResult start_capture(ManagedCaptureState& state, StartCaptureArgs args,
                                 std::shared_ptr<CaptureSources> sources) {
  const uint64_t id = args.capture_id;
  bool refused = false;
  {
    auto g = state.lock();
    if (g->update_installing) {
      refused = true;
    } else {
      // A new start replaces the running session without waiting for its teardown, so the two
      // threads may overlap briefly.
      if (auto* running = std::get_if<CaptureState::Running>(&g->capture_slot)) running->stop.send();
      g->capture_slot = CaptureState::Starting{};  // a running session's sender is released here
      g->capture_id = id;
    }
  }
  if (refused) throw shell::CommandError(kUpdateInstallingText);

  WorkerOutcome out;
  try {
    // Runs without the lock, because opening devices can take time and a stop must get through
    // meanwhile.
    out = start_capture_worker(std::move(args), std::move(sources));
  } catch (const std::exception& e) {
    // Clears the slot by id, so a newer start that has claimed it keeps it.
    stop_active_capture(state, id);
    throw shell::CommandError(e.what());
  } catch (...) {
    stop_active_capture(state, id);
    throw shell::CommandError(kThreadExitedText);
  }
  if (out.error) {
    stop_active_capture(state, id);
    throw shell::CommandError(*out.error);
  }

  bool lost = false;
  {
    auto g = state.lock();
    // If start 8 claims the slot while start 7 waits, 7 finds id 8 here and gives way; an emptied
    // slot means it was stopped.
    if (std::holds_alternative<std::monostate>(g->capture_slot) || g->capture_id != id) {
      lost = true;
    } else {
      g->capture_slot = CaptureState::Running{std::move(out.stop)};
    }
  }
  if (lost) {
    // The sender was not moved into the slot on this path, so it still controls the new thread and
    // can end it.
    out.stop.send();
    out.stop.release();
    throw shell::CommandError(kStoppedBeforeStartText);
  }
  return out.result;
}

bool capture_in_progress(ManagedCaptureState& state) {
  auto g = state.lock();
  return !std::holds_alternative<std::monostate>(g->capture_slot);
}

// The test and the mark share one lock, so no start can slip in between them.
bool try_set_update_installing(ManagedCaptureState& state) {
  auto g = state.lock();
  if (!std::holds_alternative<std::monostate>(g->capture_slot)) return false;
  g->update_installing = true;
  return true;
}

void clear_update_installing(ManagedCaptureState& state) {
  auto g = state.lock();
  g->update_installing = false;
}

}  // namespace audio

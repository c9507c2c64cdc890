// One connection to the PulseAudio server (or PipeWire's pulse server) on its own threaded main loop.
// Every wait on the server is bounded; an operation that times out is cancelled, so a late answer
// touches nothing.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio::pulse {

inline constexpr std::chrono::seconds kServerWait{8};
inline constexpr const char* kNoAnswerText = "The sound server did not answer in time.";

struct ServerInfo {
  std::string default_source;
  std::string default_sink;
};

struct SourceInfo {
  std::string name;
  std::string description;
  bool is_monitor = false;
  pa_sample_spec spec{};
  pa_channel_map map{};
};

template <class T>
struct Answer {
  std::optional<T> value;
  std::string error;  // set when value is empty
};

class Connection {
 public:
  // Starts the main loop thread (`velto-pulse`); connects on the first ensure_ready.
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects once; later calls give the first outcome. None when ready, else the failure text.
  std::optional<std::string> ensure_ready();

  Answer<ServerInfo> server_info();
  Answer<std::vector<SourceInfo>> sources();

  // The main loop lock, held while touching any libpulse object of this connection.
  class Lock {
   public:
    explicit Lock(Connection& c) : ml_(c.mainloop_) { pa_threaded_mainloop_lock(ml_); }
    ~Lock() { pa_threaded_mainloop_unlock(ml_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* ml_;
  };

  pa_context* context() const { return context_; }
  // pa_strerror of the context's last error; call under the lock.
  std::string last_error() const;

  // A one-shot answer slot: callbacks mark it done, waiters wait (bounded) without the main loop lock.
  struct Pending {
    bool done = false;
  };
  void mark_done(Pending& p);
  bool wait(Pending& p, std::chrono::steady_clock::time_point deadline);
  // Waits for an operation begun under the lock; on timeout cancels it so its callback never runs.
  bool await_operation(pa_operation* op, Pending& p);
  // Once one wait has timed out the server counts as frozen: later waits fail at once, so a start
  // that needs several answers still ends within one wait.
  void mark_unresponsive() { unresponsive_.store(true); }
  bool unresponsive() const { return unresponsive_.load(); }

 private:
  static void on_context_state(pa_context* c, void* userdata);

  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  bool started_ = false;

  std::mutex signal_mutex_;
  std::condition_variable signal_cv_;
  Pending connected_;

  std::atomic<bool> unresponsive_{false};
  std::mutex connect_mutex_;
  bool connect_tried_ = false;
  std::optional<std::string> connect_error_;
};

}  // namespace audio::pulse

// Capture sources for lifecycle tests: they count what they build, can block on a gate the test opens,
// and record the teardown order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/capture_session.hpp"

namespace audio_test {

// A one-time gate with bounded waits.
class Gate {
 public:
  void open() {
    {
      std::lock_guard l(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, limit, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Polls `pred` for up to 5 s.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct Log {
  std::mutex m;
  std::vector<std::string> lines;
  void add(std::string s) {
    std::lock_guard l(m);
    lines.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard l(m);
    return lines;
  }
};

class FakeSources : public audio::CaptureSources {
 public:
  struct Counts {
    std::atomic<int> sessions{0};   // live session tokens
    std::atomic<int> mics{0};       // live microphone streams
    std::atomic<int> keepers{0};    // live keepers
    std::atomic<int> opens{0};      // open_microphone calls
  };

  // Settings (set before the start).
  std::string mic_error;           // non-empty: open_microphone fails with it
  std::string mic_start_error;     // non-empty: start() fails with it
  std::string system_error;        // non-empty: start_system_audio fails with it
  bool open_throws = false;
  std::atomic<Gate*> open_gate{nullptr};  // the next open waits for it (once)
  Gate open_entered;                      // opened when an open is waiting at the gate
  std::function<void()> jitter;           // runs inside each source call (stress)

  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  std::shared_ptr<Log> log = std::make_shared<Log>();

  std::shared_ptr<void> open_session() override {
    struct Token {
      std::shared_ptr<Counts> c;
      explicit Token(std::shared_ptr<Counts> c) : c(std::move(c)) { ++this->c->sessions; }
      ~Token() { --c->sessions; }
    };
    return std::make_shared<Token>(counts);
  }

  audio::SourceResult<audio::MicStream> open_microphone(const std::optional<std::string>&,
                                                        const audio::EventSink&,
                                                        const std::shared_ptr<void>&) override {
    ++counts->opens;
    if (Gate* g = open_gate.exchange(nullptr)) {
      open_entered.open();
      g->wait();
    }
    if (jitter) jitter();
    if (open_throws) throw std::runtime_error("fake open failed");
    if (!mic_error.empty()) return {nullptr, mic_error};
    auto mic = std::make_unique<Mic>(this);
    last_mic_ = mic.get();
    return {std::move(mic), {}};
  }

  audio::SourceResult<audio::SystemAudioKeeper> start_system_audio(const audio::SystemAudioArgs&,
                                                                   const audio::EventSink&,
                                                                   const audio::StopFlag& stop,
                                                                   const std::shared_ptr<void>&) override {
    if (jitter) jitter();
    if (last_mic_) last_mic_->flag = stop;
    last_mic_ = nullptr;
    if (!system_error.empty()) return {nullptr, system_error};
    return {std::make_unique<Keeper>(this, stop), {}};
  }

 private:
  struct Mic : audio::MicStream {
    explicit Mic(FakeSources* s) : counts(s->counts), log(s->log), start_error(s->mic_start_error) { ++counts->mics; }
    ~Mic() override {
      log->add(std::string("mic released, flag ") + (flag && flag->load() ? "set" : "clear"));
      --counts->mics;
    }
    std::optional<std::string> start() override {
      if (!start_error.empty()) return start_error;
      return std::nullopt;
    }
    std::shared_ptr<Counts> counts;
    std::shared_ptr<Log> log;
    std::string start_error;
    audio::StopFlag flag;
  };
  struct Keeper : audio::SystemAudioKeeper {
    Keeper(FakeSources* s, audio::StopFlag f) : counts(s->counts), log(s->log), flag(std::move(f)) { ++counts->keepers; }
    ~Keeper() override { --counts->keepers; }
    void join() override { log->add(std::string("keeper joined, flag ") + (flag->load() ? "set" : "clear")); }
    std::shared_ptr<Counts> counts;
    std::shared_ptr<Log> log;
    audio::StopFlag flag;
  };

  thread_local static inline Mic* last_mic_ = nullptr;
};

}  // namespace audio_test

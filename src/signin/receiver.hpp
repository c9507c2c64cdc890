// The one-shot HTTP receiver on the loopback interface that takes the browser's redirect at the end of
// a sign-in: an accept loop on the attempt's listener and one short-lived thread per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "signin/callback_request.hpp"

namespace signin {

// Owns one file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// An operating-system error; what() is the error's description.
struct OsError : std::runtime_error {
  explicit OsError(int err);
};

struct SignInOutcome {
  enum class Kind { Code, ProviderError, Cancelled, TimedOut, Failed };
  Kind kind;
  std::string text;  // the code, the provider code or the error's description

  friend bool operator==(const SignInOutcome&, const SignInOutcome&) = default;
};

struct ReceiverLimits {
  std::chrono::milliseconds deadline{std::chrono::seconds(300)};
  std::chrono::milliseconds poll{100};
  // Total time a connection gets to send its request head.
  std::chrono::milliseconds read_limit{std::chrono::seconds(5)};
  // Connection threads alive at once; further connections are answered "not found" at once.
  int max_connections = 32;
  // Starts a detached thread running the job; throws when no thread can be started.
  std::function<void(std::function<void()>)> start_thread;
};

// Where connection threads report; it outlives the loop as long as any thread holds it, and what is
// sent after the loop has ended is dropped.
class CallbackInbox {
 public:
  void send(CallbackOutcome outcome);
  // Waits up to `timeout` for a message; the oldest one, if any.
  std::optional<CallbackOutcome> receive(std::chrono::milliseconds timeout);
  void close();

  std::atomic<int> live_connections{0};

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<CallbackOutcome> queue_;
  bool closed_ = false;
};

struct LoopbackListener {
  UniqueFd fd;
  std::uint16_t port = 0;
};

// A close-on-exec TCP listener on 127.0.0.1 with a port chosen by the system. Throws OsError.
LoopbackListener open_loopback_listener();

// Runs until a callback arrives, `cancel` is set, the deadline passes or accepting fails; closes the
// listener on return. Throws when a connection thread cannot be started.
SignInOutcome run_callback_listener(UniqueFd listener, std::string expected_state, const std::atomic<bool>& cancel,
                                    const ReceiverLimits& limits = {});

// Reads one request, answers it, closes the connection and reports to `sender`.
void handle_callback_connection(UniqueFd connection, const std::string& expected_state,
                                const std::shared_ptr<CallbackInbox>& sender, std::chrono::milliseconds read_limit);

// Sends the head and then the body, in full; write errors end the writing silently.
void write_http_response(int connection, std::string_view status, std::string_view body);

}  // namespace signin

// Calls an app command as the main window would and collects its one answer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/app.hpp"

namespace apptest {

using shell::Json;

struct NullChannel : shell::Channel {
  bool send_text(std::string) override { return true; }
};

struct Answer {
  bool ok = false;
  Json value;
  std::thread::id thread;
};

class PendingCall {
 public:
  // The answer, once it came within `timeout`.
  std::optional<Answer> wait(std::chrono::milliseconds timeout) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, timeout, [&] { return answer_.has_value(); });
    return answer_;
  }
  void set(Answer a) {
    std::lock_guard lk(mu_);
    answer_ = std::move(a);
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Answer> answer_;
};

// Without `app`, a command answers as soon as its arguments are read ("… is not available in this build
// yet" for those that need the app's state).
inline std::shared_ptr<PendingCall> start_call(shell::App& app, const std::string& name, Json args,
                                               bool bytes = false, bool with_app = true) {
  auto pending = std::make_shared<PendingCall>();
  shell::Invocation inv;
  inv.command = name;
  inv.args = std::move(args);
  inv.bytes_payload = bytes;
  inv.window_label = "main";
  inv.app = with_app ? &app : nullptr;
  inv.channel_reader = [](const Json& v) -> shell::ChannelPtr {
    if (!v.is_string() || !v.get<std::string>().starts_with("__CHANNEL__:"))
      throw std::invalid_argument("invalid type: expected a channel");
    return std::make_shared<NullChannel>();
  };
  inv.responder = std::make_shared<shell::Responder>([pending](bool ok, std::string json) {
    pending->set(Answer{ok, Json::parse(json), std::this_thread::get_id()});
  });
  app.call("main", std::move(inv));
  return pending;
}

}  // namespace apptest

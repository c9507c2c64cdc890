// The channel implementation: send_text from any thread queues the message; the main thread delivers
// the queue in order, in batches, through a delivery function.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "shell/channel.hpp"
#include "shell/runtime.hpp"

namespace shell {

class QueuedChannel : public Channel, public std::enable_shared_from_this<QueuedChannel> {
 public:
  // `deliver` runs on the main thread with messages in send order; it returns false when the page is
  // gone, which closes the channel.
  using Deliver = std::function<bool(std::vector<std::string>& batch)>;
  QueuedChannel(Runtime& runtime, Deliver deliver) : runtime_(runtime), deliver_(std::move(deliver)) {}

  bool send_text(std::string json_text) override {
    bool schedule = false;
    {
      std::lock_guard lk(mu_);
      if (closed_) return false;
      queue_.push_back(std::move(json_text));
      if (!scheduled_) schedule = scheduled_ = true;
    }
    if (schedule) {
      // The flush keeps the channel alive: messages sent just before the sender lets go still arrive.
      runtime_.run_on_main([self = shared_from_this()] { self->flush(); });
    }
    return true;
  }

  bool closed() const {
    std::lock_guard lk(mu_);
    return closed_;
  }

 private:
  void flush() {
    std::vector<std::string> batch;
    {
      std::lock_guard lk(mu_);
      batch.swap(queue_);
      scheduled_ = false;
    }
    if (batch.empty()) return;
    if (!deliver_(batch)) {
      std::lock_guard lk(mu_);
      closed_ = true;
      queue_.clear();
    }
  }

  Runtime& runtime_;
  Deliver deliver_;
  mutable std::mutex mu_;
  std::vector<std::string> queue_;
  bool scheduled_ = false, closed_ = false;
};

}  // namespace shell

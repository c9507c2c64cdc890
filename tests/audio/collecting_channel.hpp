// A channel that keeps every message it is sent, for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/channel.hpp"

namespace audio_test {

// Its mutex lets a capture thread send while the test thread reads.
class CollectingChannel : public shell::Channel {
 public:
  explicit CollectingChannel(std::function<void()> on_destroy = {}) : on_destroy_(std::move(on_destroy)) {}
  // Runs the callback when the last owner lets go, which lets a test log the moment of release.
  ~CollectingChannel() override {
    if (on_destroy_) on_destroy_();
  }
  // Reports success every time, so a sender never sees a closed channel.
  bool send_text(std::string json_text) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(json_text));
    return true;
  }
  // Returns a copy, so the caller can walk it without the lock while more messages arrive.
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  std::function<void()> on_destroy_;
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

}  // namespace audio_test

// One call from a page: the command's name, its arguments, the calling window and webview, and the
// responder through which exactly one answer goes back.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "shell/channel.hpp"
#include "shell/command.hpp"

namespace shell {

class App;

// Thread-safe; the first answer wins, later ones are ignored. A responder dropped without an answer
// rejects the call, so a page's promise never waits forever.
class Responder {
 public:
  // Gets ok + the JSON text of the value (ok) or of the error string (not ok).
  using Sink = std::function<void(bool ok, std::string json)>;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  ~Responder() {
    if (!answered_.exchange(true) && sink_) sink_(false, Json("the command ended without an answer").dump());
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(const Json& value) {
    if (!answered_.exchange(true)) sink_(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  void reject(const std::string& text) {
    if (!answered_.exchange(true)) sink_(false, Json(text).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  bool answered() const { return answered_.load(); }

 private:
  Sink sink_;
  std::atomic<bool> answered_{false};
};

using ResponderPtr = std::shared_ptr<Responder>;

struct Invocation {
  std::string command;
  Json args = Json::object();
  bool bytes_payload = false;  // the page sent raw bytes instead of a JSON object
  std::string window_label;
  std::string webview_label;
  ResponderPtr responder;
  App* app = nullptr;
  // Turns a channel argument into a channel to the calling page; throws std::invalid_argument with the
  // reason when the value is not a channel.
  std::function<ChannelPtr(const Json&)> channel_reader;
};

}  // namespace shell

// A channel: an ordered stream of JSON messages from the native side to one page callback.
#pragma once

#include <memory>
#include <string>

#include "shell/command.hpp"

namespace shell {

class Channel {
 public:
  virtual ~Channel() = default;
  // Queues one message (JSON text) for delivery in order; false once the page or its window is gone.
  virtual bool send_text(std::string json_text) = 0;
  bool send(const Json& message) { return send_text(message.dump()); }
};

using ChannelPtr = std::shared_ptr<Channel>;

}  // namespace shell

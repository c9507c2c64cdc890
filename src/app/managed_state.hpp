// The six managed objects, registered in this order at start-up. Each module that owns one fills in
// its fields.
#pragma once

#include <optional>

#include "app/args.hpp"

namespace velto {

struct CaptureState {};
// The pending screenshot request, if any.
struct SelectorRequests {
  std::optional<SelectorRequest> pending;
};
struct PendingUpdate {};
struct QuitRequest {};
struct WindowPrivacy {};
struct GoogleAttempt {};

// The payload form of a request: {"sessionId", "requestId"}.
inline shell::Json to_json(const SelectorRequest& r) { return {{"sessionId", r.session_id}, {"requestId", r.request_id}}; }

}  // namespace velto

// The one-slot handshake between the main window, which asks for a screenshot for a live session, and
// the selector window, which reads, checks and clears that request. The caller's window label decides
// what each command may do.
#pragma once

#include "shell/command.hpp"
#include "shell/managed.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace screen {

struct SelectorRequest {
  std::string session_id;
  std::string request_id;
  bool operator==(const SelectorRequest&) const = default;
};

// Managed state, registered empty at start-up: at most one pending request.
struct SelectorRequests {
  std::optional<SelectorRequest> pending;
};
using SelectorRequestsState = shell::Managed<SelectorRequests>;

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kSelectorLabel = "region";

// Reads {sessionId, requestId} (both required texts; other keys ignored). Throws std::invalid_argument
// with a reason that names "struct SelectorRequest" for a value of another shape.
SelectorRequest selector_request_from_json(const shell::Json& value);
// {sessionId, requestId}
shell::Json to_json(const SelectorRequest& request);

// 1 to 36 ASCII letters, digits or "-".
bool valid_request_identity(std::string_view text);

// The commands: `caller` is the label of the window whose page invoked them. Failures throw
// shell::CommandError with the user-facing text and leave the slot unchanged.
void begin_region_request(SelectorRequestsState& state, std::string_view caller, bool selector_window_exists,
                          const SelectorRequest& request);
shell::Json current_region_request(SelectorRequestsState& state, std::string_view caller);  // the request or null
void check_region_request(SelectorRequestsState& state, std::string_view caller, const SelectorRequest& request);
void clear_region_request(SelectorRequestsState& state, std::string_view caller, const SelectorRequest& request);

// The window-destroyed path of the selector window: empties the slot and, when a request was pending,
// calls `emit_to_main` once with it (the payload of `region-selector-closed`) after the lock is released.
// A poisoned lock does nothing.
void on_selector_destroyed(SelectorRequestsState& state, const std::function<void(const shell::Json&)>& emit_to_main);

}  // namespace screen
